# Driver of the Windows share check (cmake -P): the Windows engine under Wine
# runs a game-like writer holding a log file open and the viewer's reader,
# with save-and-swap on, following it, both at once (tests/engine/windows_share).
# Inputs: PROJECT_SOURCE, ADDON_DIR (its viewer/ is used), and those of engine_run.cmake.
cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/engine_run.cmake")
if(skipped)
  return()
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
file(COPY "${PROJECT_SOURCE}/" DESTINATION "${project}")
file(COPY "${ADDON_DIR}/viewer/" DESTINATION "${project}/viewer")
# The two meet through flag files in user://: none may be left from an earlier run.
clear_user_data("${PROJECT_SOURCE}/project.godot")

engine_command(writer writer -s res://writer.gd)
engine_command(reader reader -s res://reader.gd)
execute_process(COMMAND ${writer} COMMAND ${reader} RESULTS_VARIABLE results TIMEOUT 300)
list(GET results 0 writer_rc)
list(GET results 1 reader_rc)
file(READ "${WORK_DIR}/writer.log" writer_out)
file(READ "${WORK_DIR}/reader.log" reader_out)
message("----- writer: exit ${writer_rc} -----\n${writer_out}")
check_run(reader "${reader_out}" "${reader_rc}")
if(NOT writer_rc EQUAL 0 OR NOT writer_out MATCHES "writer: done")
  message(FATAL_ERROR "writer: the writer failed or did not say it was done (exit ${writer_rc}).")
endif()
