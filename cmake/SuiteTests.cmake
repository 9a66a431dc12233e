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
#
# A suite the cost table gives more than `shard_above` seconds in either build runs as that many
# tests as keep each below it ("DriverViews shard 1 of 4", ...), each a process of its own (a page
# suite's with its own browser) that runs every n-th case of the suite: one test of 692 s was the
# longest chain of the sanitizer tests, and its lane waited for it after the others had ended. A suite's cost is its row's, or the sum of
# its shards' rows once a measured run has timed them; the number of shards follows both builds'
# figures, so both builds have the same tests and the table one row per shard. Each shard names its
# cases in its filter rather than through GoogleTest's shard variables, which the processes a test
# starts of the program for a role (tests/support/RoleProcess.h) would inherit and then run only
# their share of their one case; and a shard writes its results under its own name.
set(shard_above 200)

# Sets `alone_suites` and each long suite's `shards_of_<suite>` from the cost table; a function,
# so that its sums start afresh each time this file is included.
function(read_suite_costs)
  set(alone "")
  set(costed_suites "")
  file(STRINGS "${cost_table}" cost_lines REGEX "^[0-9]")
  foreach(cost_line IN LISTS cost_lines)
    # In tenths of seconds (cmake's arithmetic is in whole numbers): a suite's row, or a shard's.
    if(cost_line MATCHES "^([0-9]+)\\.([0-9])\t([0-9]+)\\.([0-9])\t([A-Za-z0-9_]+)( shard [0-9]+ of [0-9]+)?$")
      set(costed "${CMAKE_MATCH_5}")
      set(release "${CMAKE_MATCH_1}${CMAKE_MATCH_2}")
      set(sanitizer "${CMAKE_MATCH_3}${CMAKE_MATCH_4}")
      if(NOT DEFINED release_tenths_${costed})
        set(release_tenths_${costed} 0)
        set(sanitizer_tenths_${costed} 0)
        list(APPEND costed_suites "${costed}")
      endif()
      math(EXPR release_tenths_${costed} "${release_tenths_${costed}} + ${release}")
      math(EXPR sanitizer_tenths_${costed} "${sanitizer_tenths_${costed}} + ${sanitizer}")
    endif()
  endforeach()
  foreach(costed IN LISTS costed_suites)
    # The suite's figure in the build where it is longer.
    set(tenths ${release_tenths_${costed}})
    if(sanitizer_tenths_${costed} GREATER tenths)
      set(tenths ${sanitizer_tenths_${costed}})
    endif()
    if(batch_below GREATER 0 AND tenths GREATER_EQUAL ${batch_below}0)
      list(APPEND alone "${costed}")
    endif()
    if(tenths GREATER ${shard_above}0)
      math(EXPR shards "(${tenths} + ${shard_above}0 - 1) / ${shard_above}0")
      set(shards_of_${costed} ${shards} PARENT_SCOPE)
    endif()
  endforeach()
  set(alone_suites "${alone}" PARENT_SCOPE)
endfunction()

read_suite_costs()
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
# add_suite_test(NAME FILTER): one test of the program that runs the filter's cases. A test whose
# name is not its filter (a batch, a shard) writes its results under its name.
function(add_suite_test name test_filter)
  add_test("${name}" "${program}" "--gtest_filter=${test_filter}")
  set_tests_properties("${name}" PROPERTIES WORKING_DIRECTORY "${workdir}" TIMEOUT ${timeout}
    COST ${unmeasured_cost})
  if(NOT test_filter STREQUAL name AND NOT test_filter STREQUAL "${name}.*")
    set_tests_properties("${name}" PROPERTIES ENVIRONMENT "DDD_TEST_RESULTS_NAME=${name}")
  endif()
  set(added ${added} "${name}" PARENT_SCOPE)
endfunction()

set(suite "")
set(added "")
set(sharded "")
set(dialog_shards "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE " *#.*$" "" line "${line}")
  if(line MATCHES "^([^ ]+)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "/")
      # case by case, below
    elseif(DEFINED shards_of_${suite})
      # case by case into its shards, below
      list(APPEND sharded "${suite}")
      set(cases_of_${suite} 0)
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
      add_suite_test("${suite}" "${suite}.*")
    endif()
  elseif(suite MATCHES "/" AND line MATCHES "^  ([^ ]+)$")  # the match last: it sets CMAKE_MATCH_1
    add_suite_test("${suite}.${CMAKE_MATCH_1}" "${suite}.${CMAKE_MATCH_1}")
  elseif(DEFINED shards_of_${suite} AND line MATCHES "^  ([^ ]+)$")
    # Every n-th case: neighbouring cases often share a costly kind of page.
    set(name "${suite}.${CMAKE_MATCH_1}")
    math(EXPR shard "${cases_of_${suite}} % ${shards_of_${suite}} + 1")
    math(EXPR cases_of_${suite} "${cases_of_${suite}} + 1")
    string(APPEND shard_filter_${suite}_${shard} ":${name}")
    list(FIND real_dialog_tests "${name}" dialog)  # not IN_LIST: ctest reads this under no policy
    if(NOT dialog EQUAL -1)
      list(APPEND dialog_shards "${suite} shard ${shard} of ${shards_of_${suite}}")
    endif()
  endif()
endforeach()

foreach(initial IN LISTS batches)
  string(SUBSTRING "${batch_filter_${initial}}" 1 -1 batch_filter)
  add_suite_test("suites ${initial}" "${batch_filter}")
endforeach()

foreach(suite IN LISTS sharded)
  foreach(shard RANGE 1 ${shards_of_${suite}})
    # A suite of fewer cases than shards leaves the last shards empty: an empty filter runs all.
    if(DEFINED shard_filter_${suite}_${shard})
      string(SUBSTRING "${shard_filter_${suite}_${shard}}" 1 -1 shard_filter)
      add_suite_test("${suite} shard ${shard} of ${shards_of_${suite}}" "${shard_filter}")
    endif()
  endforeach()
endforeach()

if(labels)
  foreach(test IN LISTS added)
    set_tests_properties("${test}" PROPERTIES LABELS "${labels}")
  endforeach()
endif()

# The tests that drive the real dialog program take one lock, so they run one at a time: the case,
# its suite where the suite is one test, or the shard that holds it (ctest passes over a name it
# does not know, as when a filter left the test out).
foreach(name IN LISTS real_dialog_tests)
  string(REGEX REPLACE "\\.[^.]*$" "" suite "${name}")
  foreach(test IN ITEMS "${name}" "${suite}")
    set_tests_properties("${test}" PROPERTIES RESOURCE_LOCK real-dialog)
  endforeach()
endforeach()
foreach(test IN LISTS dialog_shards)
  set_tests_properties("${test}" PROPERTIES RESOURCE_LOCK real-dialog)
endforeach()
