# Read by ctest when it loads the tests (the directory's TEST_INCLUDE_FILES), through a file that
# sets `program`, `workdir`, `filter` (the GoogleTest filter of the suites to add), `timeout`,
# `labels` (may be empty), `unmeasured_cost` (cmake/TestCosts.cmake) and `real_dialog_tests` first.
# Adds one ctest test per suite of the program: starting the program costs more than most of its
# test cases (a fifth of a CPU second in the sanitizer build), the cases of a suite share their
# fixtures' kind of set-up, and the page cases of one process share a browser
# (tests/support/PageHarness.h). A parameterised suite (its name holds a "/") runs case by case: its
# cases are few and heavy.
execute_process(COMMAND "${program}" --gtest_list_tests "--gtest_filter=${filter}"
  WORKING_DIRECTORY "${workdir}" OUTPUT_VARIABLE listing RESULT_VARIABLE status TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "listing the tests of ${program} failed (${status}):\n${listing}")
endif()
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
set(added "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE " *#.*$" "" line "${line}")
  if(line MATCHES "^([^ ]+)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    if(NOT suite MATCHES "/")
      add_test("${suite}" "${program}" "--gtest_filter=${suite}.*")
      list(APPEND added "${suite}")
      set_tests_properties("${suite}" PROPERTIES WORKING_DIRECTORY "${workdir}" TIMEOUT ${timeout}
        COST ${unmeasured_cost})
    endif()
  elseif(suite MATCHES "/" AND line MATCHES "^  ([^ ]+)$")  # the match last: it sets CMAKE_MATCH_1
    set(name "${suite}.${CMAKE_MATCH_1}")
    add_test("${name}" "${program}" "--gtest_filter=${name}")
    list(APPEND added "${name}")
    set_tests_properties("${name}" PROPERTIES WORKING_DIRECTORY "${workdir}" TIMEOUT ${timeout}
      COST ${unmeasured_cost})
  endif()
endforeach()

if(labels)
  foreach(test IN LISTS added)
    set_tests_properties("${test}" PROPERTIES LABELS "${labels}")
  endforeach()
endif()

# The tests that drive the real dialog program take one lock, so they run one at a time: the case,
# or its suite where the suite is one test (ctest passes over a name it does not know, as when a
# filter left the test out).
foreach(name IN LISTS real_dialog_tests)
  string(REGEX REPLACE "\\.[^.]*$" "" suite "${name}")
  foreach(test IN ITEMS "${name}" "${suite}")
    set_tests_properties("${test}" PROPERTIES RESOURCE_LOCK real-dialog)
  endforeach()
endforeach()
