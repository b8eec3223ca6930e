# Driver of one shipper pipeline (cmake -P): lays out the game project with
# the built addon, then runs pipeline.sh for SHIPPER in WORK_DIR/run.
# Inputs: SHIPPER, SHIPPERS_ROOT (where tools/install-deps.sh unpacks the
# packages) and those of engine_project.cmake.
cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/../engine/engine_project.cmake")
if(skipped)
  message("Shipper pipeline skipped: no engine to run the game.")
  return()
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "SORVIC_SHIPPERS=${SHIPPERS_ROOT}" "GODOT=${godot}"
    "${CMAKE_CURRENT_LIST_DIR}/pipeline.sh" "${SHIPPER}" "${WORK_DIR}/run" "${project}" "${CMAKE_CURRENT_LIST_DIR}"
  RESULT_VARIABLE rc TIMEOUT 300)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "The ${SHIPPER} pipeline failed (exit ${rc}).")
endif()
