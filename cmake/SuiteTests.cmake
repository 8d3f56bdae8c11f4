# Registers a GoogleTest program's tests with CTest, one CTest test per test suite
# (`Suite.*`): the tests of a suite share one process, so a suite of many small
# tests does not pay the sanitizers' start and exit once per test. The suites are
# listed from the program after each link (`--gtest_list_tests`), as
# gtest_discover_tests does for single tests.
#
# In the configure step:   qx_add_suite_tests(<target> [COSTS <file>] [ENVIRONMENT <var=value>...])
# After the link (-P mode): cmake -DPROGRAM=... -DOUT=... -DENVIRONMENT=... -DCOSTS=... -P SuiteTests.cmake
#
# COSTS names a file of the long suites' costs (Tests/suite-costs.txt: a suite
# and its seconds a line, '#' comments), given to CTest as the tests' COST: a
# build that has never run its tests (a fresh clone) then starts the long ones
# first rather than leaving them for the end, where one of them would run alone.
# Once the tests have run, CTest's own measures take over.

if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
                  OUTPUT_VARIABLE _listing RESULT_VARIABLE _result ERROR_VARIABLE _errors)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${_result}): ${_errors}")
  endif()
  string(REPLACE "\n" ";" _lines "${_listing}")
  set(_costs "")
  if(COSTS AND EXISTS "${COSTS}")
    file(STRINGS "${COSTS}" _costs REGEX "^[A-Za-z_][A-Za-z0-9_]* +[0-9]+$")
  endif()
  foreach(_entry IN LISTS _costs)
    string(REGEX MATCH "^([^ ]+) +([0-9]+)$" _ "${_entry}")
    set(_cost_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
  endforeach()
  set(_script "")
  foreach(_line IN LISTS _lines)
    # Suite lines start in the first column and end with '.', before an optional
    # "# TypeParam = ..." comment; test lines are indented.
    if(_line MATCHES "^([^ #]+)\\.( .*)?$")
      set(_suite "${CMAKE_MATCH_1}")
      string(APPEND _script "add_test([==[${_suite}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${_suite}.*]==])\n")
      if(ENVIRONMENT)
        string(APPEND _script "set_tests_properties([==[${_suite}]==] PROPERTIES ENVIRONMENT [==[${ENVIRONMENT}]==])\n")
      endif()
      if(DEFINED _cost_${_suite})
        string(APPEND _script "set_tests_properties([==[${_suite}]==] PROPERTIES COST ${_cost_${_suite}})\n")
      endif()
    endif()
  endforeach()
  file(WRITE "${OUT}" "${_script}")
  return()
endif()

set(QX_SUITE_TESTS_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(qx_add_suite_tests target)
  cmake_parse_arguments(_arg "" "COSTS" "ENVIRONMENT" ${ARGN})
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
                     COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> -DOUT=${_out}
                             "-DENVIRONMENT=${_arg_ENVIRONMENT}" "-DCOSTS=${_arg_COSTS}" -P ${QX_SUITE_TESTS_SCRIPT}
                     BYPRODUCTS ${_out} VERBATIM)
  # CTest reads the list when it runs; before the first link there is none.
  set(_include ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  file(WRITE ${_include}
       "if(EXISTS [==[${_out}]==])\n  include([==[${_out}]==])\nelse()\n"
       "  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_include})
endfunction()
