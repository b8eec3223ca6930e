# The library's C++ as clang-format writes it (the project's .clang-format):
# fails naming each file that differs.
#
#   cmake -DCLANG_FORMAT=<program> -DSOURCE_DIR=<folder> -DFOLDERS=<dir;dir> -P check_format.cmake
cmake_minimum_required(VERSION 3.25)

set(files "")
foreach(folder IN LISTS FOLDERS)
  file(GLOB_RECURSE found "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  list(APPEND files ${found})
endforeach()
list(SORT files)
if(NOT files)
  message(FATAL_ERROR "no C++ files under ${FOLDERS} in ${SOURCE_DIR}")
endif()

execute_process(COMMAND "${CLANG_FORMAT}" --dry-run --Werror ${files}
  RESULT_VARIABLE result ERROR_VARIABLE report OUTPUT_QUIET)
if(NOT result EQUAL 0)
  string(REGEX MATCHALL "[^\n]+:[0-9]+:[0-9]+: error: code should be clang-formatted" hits "${report}")
  set(unformatted "")
  foreach(hit IN LISTS hits)
    string(REGEX REPLACE ":[0-9]+:[0-9]+: error: .*$" "" path "${hit}")
    file(RELATIVE_PATH path "${SOURCE_DIR}" "${path}")
    list(APPEND unformatted "${path}")
  endforeach()
  list(REMOVE_DUPLICATES unformatted)
  if(NOT unformatted)
    message(FATAL_ERROR "${CLANG_FORMAT} failed:\n${report}")
  endif()
  list(JOIN unformatted "\n  " text)
  message(FATAL_ERROR "not formatted as .clang-format says (run clang-format -i on them):\n  ${text}")
endif()
list(LENGTH files count)
message(STATUS "${count} files formatted as .clang-format says")
