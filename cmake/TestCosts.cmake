# The order in which ctest starts the tests. Without times of its own (a fresh build folder, as in
# every CI run) ctest starts them in the order they are listed, so a test of a minute or two could
# start last and run alone on one core while the others idle. A test's COST makes ctest start the
# costlier tests first; tools/test-costs.txt holds the seconds each test took in a measured run of
# the test command, in both builds (tools/test-costs.py refreshes it from a run's junit files).
# Once ctest has timed a test in a build folder, its own record (Testing/Temporary/CTestCostData.txt)
# takes the place of the table's figure.
#
# A test the table lacks (new since the table's run) starts before all the others: it may be long,
# and a short test started early costs nothing, where a long one started last runs alone at the end.
# Whatever defines tests gives them this cost first; the table's figures then replace it.
set(DDD_UNMEASURED_TEST_COST 100000)

# ddd_test_costs(<table> <column> [TESTS <test>...]): gives tests their cost from the table's
# column, 1 the release build, 2 the sanitizer build. With TESTS the named ones, those the table
# lacks the cost of an unmeasured test: a project may name only tests it has defined. Without,
# every test the table names: for ctest's own reading of the tests, which passes over a name it
# does not know.
function(ddd_test_costs table column)
  set(only "")
  set(named FALSE)
  if(ARGC GREATER 2)
    list(POP_FRONT ARGN keyword)
    if(NOT keyword STREQUAL "TESTS")
      message(FATAL_ERROR "ddd_test_costs: TESTS expected, not ${keyword}")
    endif()
    set(only ${ARGN})
    set(named TRUE)
    foreach(name IN LISTS only)
      set_tests_properties("${name}" PROPERTIES COST ${DDD_UNMEASURED_TEST_COST})
    endforeach()
  endif()
  file(STRINGS "${table}" lines REGEX "^[0-9]")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([0-9.]+)\t([0-9.]+)\t(.+)$")
      message(FATAL_ERROR "${table}: not <release s>\\t<sanitizer s>\\t<test>: ${line}")
    endif()
    set(cost "${CMAKE_MATCH_${column}}")
    set(name "${CMAKE_MATCH_3}")
    if(named)
      list(FIND only "${name}" index)
      if(index EQUAL -1)
        continue()
      endif()
    endif()
    set_tests_properties("${name}" PROPERTIES COST "${cost}")
  endforeach()
endfunction()
