# The engine benchmark (cmake -P): lays out the engine suite's project with the
# built addon, with an earlier build of it where the environment variable
# SORVIC_BENCH_BEFORE names a built addon folder, and without the addon, and
# runs bench/log_bench.gd headless in each, SORVIC_BENCH_PASSES times (default
# 5), with the
# engine's file logging on (as on the desktop by default) and off. Within a
# pass the runs take turns, starting with another one each pass; standard
# output (every printed line) goes to nowhere. bench/bench_report.gd then makes
# the table, a Markdown table on standard error and in WORK_DIR/bench.md.
# The yardstick (a minimal extension doing only the engine calls an entry can't
# avoid) goes beside the addon where YARDSTICK_DIR, or the environment variable
# SORVIC_YARDSTICK, names a folder holding libfloor.so and floor.gdextension;
# without it its rows are left out. SORVIC_BENCH_ROUNDS and
# SORVIC_BENCH_ENTRIES make a shorter run (a smoke test). SORVIC_BENCH_DIR
# moves the projects and their user folders elsewhere, such as to a memory file
# system: the cases write hundreds of megabytes, and a disk's writeback slows
# whichever round is writing when it comes.
# Inputs as for engine_project.cmake.
cmake_minimum_required(VERSION 3.25)

if(NOT "$ENV{SORVIC_BENCH_DIR}" STREQUAL "")
  set(WORK_DIR "$ENV{SORVIC_BENCH_DIR}")
endif()
set(bench_dir "${WORK_DIR}")
set(passes "$ENV{SORVIC_BENCH_PASSES}")
if(passes STREQUAL "")
  set(passes 5)
endif()
set(before_addon "$ENV{SORVIC_BENCH_BEFORE}")
if(NOT "$ENV{SORVIC_YARDSTICK}" STREQUAL "")
  set(YARDSTICK_DIR "$ENV{SORVIC_YARDSTICK}")
endif()
set(run_args)
if(NOT "$ENV{SORVIC_BENCH_ROUNDS}" STREQUAL "")
  list(APPEND run_args --rounds "$ENV{SORVIC_BENCH_ROUNDS}")
endif()
if(NOT "$ENV{SORVIC_BENCH_ENTRIES}" STREQUAL "")
  list(APPEND run_args --round-entries "$ENV{SORVIC_BENCH_ENTRIES}")
endif()
file(REMOVE_RECURSE "${bench_dir}")

# Lays the yardstick out in the addon's project as res://floor/ and lists it
# beside the addon among the extensions the game loads.
set(yardstick FALSE)
if(DEFINED YARDSTICK_DIR AND EXISTS "${YARDSTICK_DIR}/libfloor.so" AND EXISTS "${YARDSTICK_DIR}/floor.gdextension"
    AND NOT CMAKE_HOST_WIN32)
  set(yardstick TRUE)
endif()
function(add_yardstick project_dir)
  if(NOT yardstick)
    return()
  endif()
  file(COPY "${YARDSTICK_DIR}/libfloor.so" "${YARDSTICK_DIR}/floor.gdextension" DESTINATION "${project_dir}/floor")
  file(READ "${project_dir}/.godot/extension_list.cfg" listed)
  string(STRIP "${listed}" listed)
  file(WRITE "${project_dir}/.godot/extension_list.cfg" "${listed}\nres://floor/floor.gdextension\n")
endfunction()

# Each layout is a project of its own with its own user folder.
set(builds now)
set(WORK_DIR "${bench_dir}/now")
include("${CMAKE_CURRENT_LIST_DIR}/engine_project.cmake")
if(skipped)
  return()
endif()
set(project_now "${project}")
set(env_now ${env})
add_yardstick("${project_now}")

if(NOT before_addon STREQUAL "")
  set(WORK_DIR "${bench_dir}/before")
  set(ADDON_DIR "${before_addon}")
  file(GLOB LIBRARY "${before_addon}/bin/*")
  list(GET LIBRARY 0 LIBRARY)
  include("${CMAKE_CURRENT_LIST_DIR}/engine_project.cmake")
  set(project_before "${project}")
  set(env_before ${env})
  add_yardstick("${project_before}")
  list(PREPEND builds before)
endif()

# The same project without the addon: the engine's own cost of a print().
set(project_bare "${bench_dir}/bare/project")
file(COPY "${PROJECT_SOURCE}/" DESTINATION "${project_bare}" PATTERN ".godot" EXCLUDE PATTERN "addons" EXCLUDE)
set(env_bare "${CMAKE_COMMAND}" -E env "XDG_DATA_HOME=${bench_dir}/bare/home/data"
  "XDG_CONFIG_HOME=${bench_dir}/bare/home/config" "XDG_CACHE_HOME=${bench_dir}/bare/home/cache")
list(APPEND builds bare)
if(yardstick)
  message("yardstick: ${YARDSTICK_DIR}")
else()
  message("yardstick: none (set SORVIC_YARDSTICK to a folder with libfloor.so and floor.gdextension for its rows)")
endif()

if(CMAKE_HOST_WIN32)
  set(nowhere NUL)
else()
  set(nowhere /dev/null)
endif()
# The engine's file logging, as a game has it on the desktop: its logger, with
# the same flush per line, only at a path of the benchmark's own.
set(logging_on --log-file user://logs/engine.log)
set(logging_off)

set(results "${bench_dir}/results")
file(MAKE_DIRECTORY "${results}")
set(runs)
foreach(build IN LISTS builds)
  foreach(logging on off)
    list(APPEND runs "${build}-${logging}")
  endforeach()
endforeach()
list(LENGTH runs run_count)
math(EXPR last_pass "${passes} - 1")
foreach(pass RANGE ${last_pass})
  foreach(k RANGE 1 ${run_count})
    math(EXPR at "(${k} + ${pass}) % ${run_count}")
    list(GET runs ${at} run)
    string(REPLACE "-" ";" parts "${run}")
    list(GET parts 0 build)
    list(GET parts 1 logging)
    message("pass ${pass}: ${build}, file logging ${logging}")
    execute_process(COMMAND ${env_${build}} "${godot}" --headless ${logging_${logging}} --path "${project_${build}}"
        --script res://bench/log_bench.gd -- --result "${results}/${run}-${pass}.json" ${run_args}
      RESULT_VARIABLE rc OUTPUT_FILE "${nowhere}" ERROR_VARIABLE out TIMEOUT 1800)
    file(WRITE "${bench_dir}/${run}-${pass}.log" "${out}")
    # What the run wrote is counted by then; in a memory file system it would pile up.
    file(GLOB_RECURSE written "${bench_dir}/${build}/home/data/*.jsonl" "${bench_dir}/${build}/home/data/*.log")
    if(written)
      file(REMOVE ${written})
    endif()
    if(NOT rc EQUAL 0)
      message("----- ${run}-${pass}: exit ${rc} -----\n${out}")
      message(FATAL_ERROR "${run}-${pass}: the benchmark run exited with ${rc}.")
    endif()
  endforeach()
endforeach()

execute_process(COMMAND ${env_now} "${godot}" --headless --path "${project_now}"
    --script res://bench/bench_report.gd -- "${results}"
  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE out TIMEOUT 600)
file(WRITE "${bench_dir}/bench.md" "${out}")
message("${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "The report exited with ${rc}.")
endif()
