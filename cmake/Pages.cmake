# The pages of ui/ become constants of the ddd library, checked on the way by tools/embed-pages
# (see its source), a small tool built first with the build's own compiler. A second build folder
# may take the generated source from a first one (DDD_PAGES_FROM=<that build folder>): it then
# brings the first folder's copy up to date and copies it, so the test script's two builds check
# and embed the pages once. The pure page modules are tested with node when it is installed.
set(DDD_PAGES_FROM "" CACHE PATH "Build folder whose embedded pages this build reuses (empty: embed here)")
file(GLOB_RECURSE DDD_PAGE_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/ui/*)
set(DDD_PAGES_RELATIVE generated/ddd/app/PagesData.cpp)
set(DDD_PAGES_CPP ${CMAKE_BINARY_DIR}/${DDD_PAGES_RELATIVE})
if(DDD_PAGES_FROM)
  # Two builds may take the pages from one folder at the same time (the test command's two builds
  # compile side by side): one at a time brings that folder up to date, never two ninjas in it.
  add_custom_command(
    OUTPUT ${DDD_PAGES_CPP}
    COMMAND flock ${DDD_PAGES_FROM}/.pages-lock ${CMAKE_COMMAND} --build ${DDD_PAGES_FROM} --target ddd_pages_data
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${DDD_PAGES_FROM}/${DDD_PAGES_RELATIVE} ${DDD_PAGES_CPP}
    DEPENDS ${DDD_PAGE_FILES}
    COMMENT "Taking the embedded pages from ${DDD_PAGES_FROM}"
    VERBATIM)
  set(DDD_EMBED_PAGES_TOOL ${DDD_PAGES_FROM}/ddd_embed_pages)
else()
  add_executable(ddd_embed_pages ${PROJECT_SOURCE_DIR}/tools/embed-pages/EmbedPages.cpp
                                 ${PROJECT_SOURCE_DIR}/tools/embed-pages/Bundle.cpp
                                 ${PROJECT_SOURCE_DIR}/tools/embed-pages/Json.cpp
                                 ${PROJECT_SOURCE_DIR}/ddd/common/Text.cpp)
  target_include_directories(ddd_embed_pages PRIVATE ${PROJECT_SOURCE_DIR})
  # Every file of ddd waits for the generated source: the tool is built quickly, without
  # debug information.
  target_compile_options(ddd_embed_pages PRIVATE -O1 -g0)
  add_custom_command(
    OUTPUT ${DDD_PAGES_CPP}
    COMMAND ddd_embed_pages ${PROJECT_SOURCE_DIR}/ui ${DDD_PAGES_CPP}
    DEPENDS ddd_embed_pages ${DDD_PAGE_FILES}
    COMMENT "Embedding the pages of ui/"
    VERBATIM)
  set(DDD_EMBED_PAGES_TOOL $<TARGET_FILE:ddd_embed_pages>)
endif()
add_custom_target(ddd_pages_data DEPENDS ${DDD_PAGES_CPP})
target_sources(ddd PRIVATE ${DDD_PAGES_CPP})

if(DDD_BUILD_TESTS)
  find_program(DDD_NODE node)
  file(GLOB_RECURSE DDD_PAGE_TESTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/ui/*.test.mjs)
  if(DDD_NODE AND DDD_PAGE_TESTS)
    add_test(NAME page_modules COMMAND ${DDD_NODE} --test ${DDD_PAGE_TESTS})
  endif()
endif()
