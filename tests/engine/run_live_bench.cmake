# The live benchmark (cmake -P): lays out the engine suite's project with the
# built addon, as for the suite, and runs bench/live_bench_host.gd headless with
# the engine's standard output sent to nowhere; it runs bench/live_bench.gd in
# processes of its own, with and without a stand-in debugger. The figures, a
# Markdown table, come from its standard error. Inputs as for engine_project.cmake.
cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/engine_project.cmake")
if(skipped)
  return()
endif()

if(CMAKE_HOST_WIN32)
  set(nowhere NUL)
else()
  set(nowhere /dev/null)
endif()
execute_process(COMMAND ${env} "${godot}" --headless --path "${project}" --script res://bench/live_bench_host.gd
  RESULT_VARIABLE rc OUTPUT_FILE "${nowhere}" ERROR_VARIABLE out TIMEOUT 1800)
file(WRITE "${WORK_DIR}/live_bench.log" "${out}")
message("${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "The live benchmark exited with ${rc}.")
endif()
