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
check_run(editor "${out}" "${out_rc}" FORBID "SCRIPT ERROR|leaked|Leaked" "a script error or a leak")
