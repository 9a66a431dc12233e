# The pages of ui/ become constants of the ddd library (checked on the way, see EmbedPages.cmake),
# and the pure page modules are tested with node when it is installed.
file(GLOB_RECURSE DDD_PAGE_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/ui/*)
set(DDD_PAGES_CPP ${CMAKE_BINARY_DIR}/generated/ddd/app/PagesData.cpp)
add_custom_command(
  OUTPUT ${DDD_PAGES_CPP}
  COMMAND ${CMAKE_COMMAND} -DUI_DIR=${PROJECT_SOURCE_DIR}/ui -DOUT=${DDD_PAGES_CPP}
          -P ${PROJECT_SOURCE_DIR}/cmake/EmbedPages.cmake
  DEPENDS ${DDD_PAGE_FILES} ${PROJECT_SOURCE_DIR}/cmake/EmbedPages.cmake
  COMMENT "Embedding the pages of ui/"
  VERBATIM)
target_sources(ddd PRIVATE ${DDD_PAGES_CPP})

if(DDD_BUILD_TESTS)
  find_program(DDD_NODE node)
  file(GLOB_RECURSE DDD_PAGE_TESTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/ui/*.test.mjs)
  if(DDD_NODE AND DDD_PAGE_TESTS)
    add_test(NAME page_modules COMMAND ${DDD_NODE} --test ${DDD_PAGE_TESTS})
  endif()
endif()
