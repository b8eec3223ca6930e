# Runs check_gdscript.cmake on gdscript_fixture/ and fails unless it reports
# exactly the faults expected_faults.txt lists, one to a line.
#
#   cmake -P expect_gdscript_faults.cmake
cmake_minimum_required(VERSION 3.25)

set(fixture "${CMAKE_CURRENT_LIST_DIR}/gdscript_fixture")
execute_process(
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${fixture} -DFOLDERS=. -P ${CMAKE_CURRENT_LIST_DIR}/check_gdscript.cmake
  RESULT_VARIABLE rc ERROR_VARIABLE reported OUTPUT_QUIET)
file(READ "${fixture}/expected_faults.txt" expected)
string(REGEX MATCHALL "[^\n]*\\.gd:[0-9]+: [^\n]*" reported_lines "${reported}")
string(REGEX MATCHALL "[^\n]+" expected_lines "${expected}")
if(rc EQUAL 0 OR NOT reported_lines STREQUAL expected_lines)
  list(JOIN reported_lines "\n" got)
  message(FATAL_ERROR "exit ${rc}; the check reported:\n${got}\nexpected:\n${expected}")
endif()
list(LENGTH expected_lines count)
message(STATUS "the check finds each of the fixture's ${count} faults")
