# Driver of the Windows claims check (cmake -P): the Windows engine under Wine
# runs two games at once under one log path with the built DLL, then a third
# after them (tests/engine/windows_claims).
# Inputs: PROJECT_SOURCE, ADDON_DIR, LIBRARY (the DLL), and those of engine_run.cmake.
cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/engine_run.cmake")
if(skipped)
  return()
endif()
if(NOT EXISTS "${LIBRARY}" OR NOT EXISTS "${ADDON_DIR}/sorvic_logger.gdextension")
  message(FATAL_ERROR "The addon is not built: expected ${LIBRARY} and ${ADDON_DIR}/sorvic_logger.gdextension.")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
file(COPY "${PROJECT_SOURCE}/" DESTINATION "${project}")
file(COPY "${ADDON_DIR}/sorvic_logger.gdextension" DESTINATION "${project}/addons/sorvic_logger")
file(COPY "${LIBRARY}" DESTINATION "${project}/addons/sorvic_logger/bin")
# The list the editor's scan would write: the game loads the extension from it.
file(WRITE "${project}/.godot/extension_list.cfg" "res://addons/sorvic_logger/sorvic_logger.gdextension\n")
# The games meet through flag files, and claim log files, in user://: none may
# be left from an earlier run.
clear_user_data("${PROJECT_SOURCE}/project.godot")

engine_command(first first -s res://claims.gd -- first)
engine_command(second second -s res://claims.gd -- second)
execute_process(COMMAND ${first} COMMAND ${second} RESULTS_VARIABLE results TIMEOUT 300)
list(GET results 0 first_rc)
list(GET results 1 second_rc)
file(READ "${WORK_DIR}/first.log" first_out)
file(READ "${WORK_DIR}/second.log" second_out)
check_run(first "${first_out}" "${first_rc}")
check_run(second "${second_out}" "${second_rc}")

run_engine(after_crash out -s res://claims.gd -- after_crash)
check_run(after_crash "${out}" "${out_rc}")
