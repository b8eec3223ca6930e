# Driver of the editor check of the log viewer (cmake -P): a headless editor
# with the built addon enables the plugin, checks the "Log" panel on a log of
# known content, disables it and quits (tests/engine/editor_project).
# Inputs as for engine_project.cmake.
cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/engine_project.cmake")
if(skipped)
  return()
endif()

# engine_project.cmake's two import passes have met the extension already, so
# this run is not one that may crash at exit (engine issue 111048).
run_engine(editor out --editor -- --check-viewer)
message("----- editor: exit ${out_rc} -----\n${out}")
if(NOT out MATCHES "(^|\n)([0-9]+) passed, ([0-9]+) failed\r?\n")
  message(FATAL_ERROR "editor: no closing 'N passed, N failed' line (exit ${out_rc}).")
endif()
set(summary "${CMAKE_MATCH_2} passed, ${CMAKE_MATCH_3} failed")
if(NOT CMAKE_MATCH_3 EQUAL 0 OR NOT out_rc EQUAL 0)
  message(FATAL_ERROR "editor: ${summary}, exit ${out_rc}.")
endif()
if(out MATCHES "SCRIPT ERROR|leaked|Leaked")
  message(FATAL_ERROR "editor: a script error or a leak was reported.")
endif()
message("editor: ${summary}")
