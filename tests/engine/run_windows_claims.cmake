# Driver of the Windows claims check (cmake -P): the Windows engine under Wine
# runs two games at once under one log path with the built DLL, then a third
# after them (tests/engine/windows_claims). Inputs: PROJECT_SOURCE, ADDON_DIR,
# LIBRARY (the DLL), WORK_DIR, WINE. The engine is the console .exe named by
# GODOT_WINDOWS; without it the check is skipped.
cmake_minimum_required(VERSION 3.25)

set(godot "$ENV{GODOT_WINDOWS}")
if(godot STREQUAL "")
  message("Windows claims check skipped: GODOT_WINDOWS is not set (point it at the Windows engine's console .exe).")
  return()
endif()
set(project "${WORK_DIR}/project")
file(REMOVE_RECURSE "${WORK_DIR}")
file(COPY "${PROJECT_SOURCE}/" DESTINATION "${project}")
file(COPY "${ADDON_DIR}/sorvic_logger.gdextension" DESTINATION "${project}/addons/sorvic_logger")
file(COPY "${LIBRARY}" DESTINATION "${project}/addons/sorvic_logger/bin")
# The list the editor's scan would write: the game loads the extension from it.
file(WRITE "${project}/.godot/extension_list.cfg" "res://addons/sorvic_logger/sorvic_logger.gdextension\n")

function(check_output name out rc)
  message("----- ${name}: exit ${rc} -----\n${out}")
  if(NOT out MATCHES "(^|\n)([0-9]+) passed, 0 failed\r?\n" OR NOT rc EQUAL 0)
    message(FATAL_ERROR "Windows claims check: ${name} failed (exit ${rc}).")
  endif()
endfunction()

# The user folder starts empty: the first run of the engine under this prefix makes it.
execute_process(COMMAND "${WINE}" "${godot}" --headless --path "Z:${project}" -s res://claims.gd -- clear
  OUTPUT_QUIET ERROR_QUIET TIMEOUT 300)
execute_process(
  COMMAND "${WINE}" "${godot}" --headless --path "Z:${project}" -s res://claims.gd -- first
  COMMAND "${WINE}" "${godot}" --headless --path "Z:${project}" -s res://claims.gd -- second
  RESULTS_VARIABLE results OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 300)
list(GET results 0 first_rc)
list(GET results 1 second_rc)
check_output(second "${out}\n${err}" "${second_rc}")
if(NOT first_rc EQUAL 0)
  message(FATAL_ERROR "Windows claims check: first failed (exit ${first_rc}):\n${err}")
endif()
execute_process(COMMAND "${WINE}" "${godot}" --headless --path "Z:${project}" -s res://claims.gd -- after_crash
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 300)
check_output(after_crash "${out}\n${err}" "${rc}")
message("Windows claims check: passed")
