# Driver of the engine suite (cmake -P). Inputs: PROJECT_SOURCE (the Godot
# project), ADDON_DIR (the built addon folder), LIBRARY (the built library, to
# check it is there) and WORK_DIR (scratch folder, wiped on every run).
# The engine binary comes from the environment variable GODOT.
cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/engine_project.cmake")
if(skipped)
  return()
endif()

# Checks one suite run: exit code, closing line, and no engine error before
# the runner's banner (that is, while the engine loaded the addon).
function(check_run name out rc)
  message("----- ${name}: exit ${rc} -----\n${out}")
  if(NOT out MATCHES "(^|\n)([0-9]+) passed, ([0-9]+) failed\r?\n")
    message(FATAL_ERROR "${name}: no closing 'N passed, N failed' line (exit ${rc}).")
  endif()
  set(summary "${CMAKE_MATCH_2} passed, ${CMAKE_MATCH_3} failed")
  if(NOT CMAKE_MATCH_3 EQUAL 0 OR NOT rc EQUAL 0)
    message(FATAL_ERROR "${name}: ${summary}, exit ${rc}.")
  endif()
  string(FIND "${out}" "sorvic_logger engine suite" banner)
  string(SUBSTRING "${out}" 0 ${banner} startup)
  if(startup MATCHES "ERROR")
    message(FATAL_ERROR "${name}: the engine reported an error at start-up:\n${startup}")
  endif()
  message("${name}: ${summary}")
endfunction()

run_engine(tests out)
check_run(tests "${out}" "${out_rc}")
# A second run reads what the first one's shutdown wrote to the log file.
run_engine(after_quit out -- --after-quit)
check_run(after_quit "${out}" "${out_rc}")
# A full disk: a run in a mount namespace of its own with a 64 KiB tmpfs,
# where the system lets this user make one (Linux with user namespaces).
set(small_disk "${WORK_DIR}/small_disk")
file(MAKE_DIRECTORY "${small_disk}")
set(mount_small_disk unshare -rm sh -c "mount -t tmpfs -o size=64k tmpfs \"$0\" && exec \"$@\"" "${small_disk}")
execute_process(COMMAND ${mount_small_disk} true RESULT_VARIABLE probe_rc OUTPUT_QUIET ERROR_VARIABLE probe_err)
if(NOT probe_rc EQUAL 0)
  message("full_disk: skipped, no small tmpfs can be mounted here (unshare -rm, mount -t tmpfs: ${probe_err})")
else()
  execute_process(COMMAND ${mount_small_disk} ${env} "${godot}" --headless --path "${project}" -- --full-disk "${small_disk}"
    RESULT_VARIABLE out_rc OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 600)
  file(WRITE "${WORK_DIR}/full_disk.log" "${out}")
  check_run(full_disk "${out}" "${out_rc}")
endif()
