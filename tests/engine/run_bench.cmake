# The engine benchmark (cmake -P): lays out the engine suite's project with the
# built addon, as for the suite, and runs bench/log_bench.gd (or BENCH_SCRIPT) headless with the
# engine's standard output (every printed line) sent to nowhere. The figures,
# a Markdown table, come from its standard error. Inputs as for engine_project.cmake.
cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/engine_project.cmake")
if(skipped)
  return()
endif()

if(NOT DEFINED BENCH_SCRIPT)
  set(BENCH_SCRIPT res://bench/log_bench.gd)
endif()
if(CMAKE_HOST_WIN32)
  set(nowhere NUL)
else()
  set(nowhere /dev/null)
endif()
execute_process(COMMAND ${env} "${godot}" --headless --path "${project}" --script ${BENCH_SCRIPT}
  RESULT_VARIABLE rc OUTPUT_FILE "${nowhere}" ERROR_VARIABLE out TIMEOUT 1800)
file(WRITE "${WORK_DIR}/bench.log" "${out}")
message("${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "The benchmark exited with ${rc}.")
endif()
