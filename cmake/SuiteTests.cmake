# Read by ctest when it loads the tests (the directory's TEST_INCLUDE_FILES), through a file that
# sets `program`, `workdir`, `filter` (the GoogleTest filter of the suites to add), `timeout`,
# `labels` (may be empty), `unmeasured_cost` (cmake/TestCosts.cmake), `real_dialog_tests`,
# `batch_below` and `cost_table` first. Adds one ctest test per suite of the program: starting the
# program costs more than most of its test cases, the cases of a suite share their fixtures' kind of
# set-up, and the page cases of one process share a browser (tests/support/PageHarness.h). A
# parameterised suite (its name holds a "/") runs case by case: its cases are few and heavy.
#
# With `batch_below` above 0, the suites the cost table gives fewer seconds than that in both builds
# (or none: a new suite) run together, one test per first letter of their names ("suites A", ...):
# most suites take less time than the sanitizer build's test program takes to start and end (its
# leak check, its relocations, registering its instrumented globals and tests), a second or so on a
# loaded machine, in each of three hundred processes. A batch writes its results under its own name
# (DDD_TEST_RESULTS_NAME, tests/main.cpp), since its filter is too long for a file name. A suite that
# takes the real dialog's lock stays alone.
set(alone_suites "")
if(batch_below GREATER 0)
  file(STRINGS "${cost_table}" cost_lines REGEX "^[0-9]")
  foreach(cost_line IN LISTS cost_lines)
    if(cost_line MATCHES "^([0-9.]+)\t([0-9.]+)\t([^ ]+)$")
      if(CMAKE_MATCH_1 GREATER_EQUAL batch_below OR CMAKE_MATCH_2 GREATER_EQUAL batch_below)
        list(APPEND alone_suites "${CMAKE_MATCH_3}")
      endif()
    endif()
  endforeach()
endif()
set(dialog_suites "")
foreach(name IN LISTS real_dialog_tests)
  string(REGEX REPLACE "\\.[^.]*$" "" dialog_suite "${name}")
  list(APPEND dialog_suites "${dialog_suite}")
endforeach()
# The suites that stay alone, as one pattern (suite names are identifiers).
list(APPEND alone_suites ${dialog_suites})
list(JOIN alone_suites "|" alone_pattern)
if(alone_pattern STREQUAL "")
  set(alone_pattern "-")
endif()
set(batches "")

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
    if(suite MATCHES "/")
      # case by case, below
    elseif(batch_below GREATER 0 AND NOT "${suite}" MATCHES "^(${alone_pattern})$")
      string(SUBSTRING "${suite}" 0 1 initial)
      string(TOUPPER "${initial}" initial)
      list(FIND batches "${initial}" known)
      if(known EQUAL -1)
        list(APPEND batches "${initial}")
        set(batch_filter_${initial} "")
      endif()
      string(APPEND batch_filter_${initial} ":${suite}.*")
    else()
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

foreach(initial IN LISTS batches)
  set(name "suites ${initial}")
  string(SUBSTRING "${batch_filter_${initial}}" 1 -1 batch_filter)
  add_test("${name}" "${program}" "--gtest_filter=${batch_filter}")
  list(APPEND added "${name}")
  set_tests_properties("${name}" PROPERTIES WORKING_DIRECTORY "${workdir}" TIMEOUT ${timeout}
    COST ${unmeasured_cost} ENVIRONMENT "DDD_TEST_RESULTS_NAME=${name}")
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
