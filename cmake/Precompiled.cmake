# The builds of the test command precompile the headers that nearly every unit parses: the standard
# library's for the system, and GoogleTest's with them for the tests. A unit then loads them instead
# of parsing them again: about a fifth of a test unit's compile time and a sixth of a system unit's
# in both compilers (docs/architecture.md, "Measurements"). Only with DDD_UNITY, like the folder
# units: a build file by file still shows each file that forgets an include.
#
option(DDD_PRECOMPILE "Precompile the common headers of the folder units (with DDD_UNITY)" ON)

# Both compilers need a flag for the compiler cache to reuse results built with a precompiled
# header (with the sloppiness tools/ccache-env.sh sets): gcc names the header in its preprocessed
# output, and clang leaves the headers' times out of the precompiled file.

# The standard headers most of the system's folders include.
set(DDD_PRECOMPILED_STD
  <algorithm> <array> <atomic> <chrono> <cstddef> <cstdint> <cstdio> <cstdlib> <filesystem>
  <functional> <map> <memory> <mutex> <optional> <set> <span> <string> <string_view> <system_error>
  <unordered_map> <unordered_set> <utility> <variant> <vector>)

# ddd_precompile(<target> <headers...>): the target's units start from the headers, precompiled
# once. A file compiled alone with options or definitions of its own (instructions the header was
# not compiled for, a macro of its own) parses its headers itself.
function(ddd_precompile target)
  if(NOT DDD_UNITY OR NOT DDD_PRECOMPILE)
    return()
  endif()
  target_precompile_headers(${target} PRIVATE ${ARGN})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -fpch-preprocess)
  elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
  get_target_property(sources ${target} SOURCES)
  foreach(src ${sources})
    get_source_file_property(options ${src} COMPILE_OPTIONS)
    get_source_file_property(definitions ${src} COMPILE_DEFINITIONS)
    if(options OR definitions)
      set_source_files_properties(${src} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()
