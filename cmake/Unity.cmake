# Compiling the files of one folder together parses each header and instantiates each template
# once per folder instead of once per file, which takes well over half off the compile time of the
# test command's builds (docs/architecture.md, "Measurements"). CMake's own unity files name their
# sources by absolute path, so a second checkout would miss the compiler cache; these name them
# relative to the source folder, which is on the include path.
#
# The files of a folder share one translation unit: the names in their anonymous namespaces must
# differ (definitions shared by several files belong in a header of the folder), and a file-scope
# using-directive is seen by the files after it. The group is the whole folder, so a new file never
# moves another into a different group.
option(DDD_UNITY "Compile the files of each folder as one (the test command turns it on)" OFF)

# The largest folders compile as two halves, the files whose names begin with A to L and those
# from M on: one unit of such a folder took a minute and a half to four minutes of one core, and at
# the end of a build on two cores it ran alone. A halving by name, not by count, so a new file never
# moves another into the other half.
set(DDD_UNITY_HALVES
  ddd/finder ddd/report/export ddd/report/model ddd/tacho
  tests/app/bindings tests/app/shell tests/finder tests/report/export tests/report/model tests/tacho
  bench)

# ddd_unity(<target> <sources...>): replaces the target's sources by one unity file per folder. Files
# with their own compile options or definitions stay alone.
function(ddd_unity target)
  if(NOT DDD_UNITY)
    return()
  endif()
  set(groups "")
  set(grouped "")
  foreach(src ${ARGN})
    get_source_file_property(options ${src} COMPILE_OPTIONS)
    get_source_file_property(definitions ${src} COMPILE_DEFINITIONS)
    if(options OR definitions)
      continue()
    endif()
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    get_filename_component(dir ${rel} DIRECTORY)
    string(MAKE_C_IDENTIFIER "${target}_${dir}" group)
    if(dir IN_LIST DDD_UNITY_HALVES)
      get_filename_component(name ${rel} NAME)
      string(SUBSTRING "${name}" 0 1 initial)
      string(TOUPPER "${initial}" initial)
      if(initial STRLESS "M")
        string(APPEND group "_a_l")
      else()
        string(APPEND group "_m_z")
      endif()
    endif()
    if(NOT DEFINED text_${group})
      list(APPEND groups ${group})
      set(text_${group} "")
    endif()
    string(APPEND text_${group} "#include \"${rel}\"\n")
    list(APPEND grouped ${src})
  endforeach()
  # The grouped files leave the target (not marked header-only: another target may compile one alone).
  get_target_property(sources ${target} SOURCES)
  list(REMOVE_ITEM sources ${grouped})
  set_property(TARGET ${target} PROPERTY SOURCES ${sources})
  foreach(group ${groups})
    set(unity ${CMAKE_BINARY_DIR}/unity/${group}.cpp)
    # Written only when its list changed, so a new configure rebuilds nothing.
    file(CONFIGURE OUTPUT ${unity} CONTENT "${text_${group}}")
    target_sources(${target} PRIVATE ${unity})
  endforeach()
endfunction()

# GCC warns when a class of a header holds a type of an anonymous namespace, because each file that
# includes the header would see a different type. A source file included into its folder's unity
# file looks like such a header to it, though it is compiled only there.
if(DDD_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-subobject-linkage)
endif()
