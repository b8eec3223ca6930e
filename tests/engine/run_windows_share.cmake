# Driver of the Windows share check (cmake -P): the Windows engine under Wine
# runs a game-like writer holding a log file open and the viewer's reader,
# with save-and-swap on, following it, both at once (tests/engine/windows_share).
# Inputs: PROJECT_SOURCE, VIEWER_DIR, WORK_DIR, WINE. The engine is the
# console .exe named by GODOT_WINDOWS (../shared/engine/godot-windows --path-only);
# without it the check is skipped.
cmake_minimum_required(VERSION 3.25)

set(godot "$ENV{GODOT_WINDOWS}")
if(godot STREQUAL "")
  message("Windows share check skipped: GODOT_WINDOWS is not set (point it at the Windows engine's console .exe).")
  return()
endif()
set(project "${WORK_DIR}/project")
file(REMOVE_RECURSE "${WORK_DIR}/project")
file(COPY "${PROJECT_SOURCE}/" DESTINATION "${project}")
file(COPY "${VIEWER_DIR}/" DESTINATION "${project}/viewer")

# Run at once: the writer's standard output feeds nothing the reader reads.
execute_process(
  COMMAND "${WINE}" "${godot}" --headless --path "Z:${project}" -s res://writer.gd
  COMMAND "${WINE}" "${godot}" --headless --path "Z:${project}" -s res://reader.gd
  RESULTS_VARIABLE results OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 300)
message("----- reader -----\n${out}\n----- errors -----\n${err}")
list(GET results 0 writer_rc)
list(GET results 1 reader_rc)
if(NOT out MATCHES "(^|\n)([0-9]+) passed, 0 failed\r?\n" OR NOT reader_rc EQUAL 0)
  message(FATAL_ERROR "Windows share check: the reader failed (exit ${reader_rc}).")
endif()
set(summary "${CMAKE_MATCH_2} passed")
if(NOT writer_rc EQUAL 0 OR NOT err MATCHES "writer: done")
  message(FATAL_ERROR "Windows share check: the writer failed (exit ${writer_rc}).")
endif()
message("Windows share check: ${summary}")
