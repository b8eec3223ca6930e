# Driver of the engine suite (cmake -P). Inputs: PROJECT_SOURCE (the Godot
# project), ADDON_DIR (the built addon folder), LIBRARY (the built library, to
# check it is there) and WORK_DIR (scratch folder, wiped on every run).
# The engine binary comes from the environment variable GODOT.
cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/engine_project.cmake")
if(skipped)
  return()
endif()

# Every suite run starts without an engine error before the runner's banner.
set(suite_banner "sorvic_logger engine suite")

run_engine(tests out)
check_run(tests "${out}" "${out_rc}" CLEAN_BEFORE "${suite_banner}")
# A second run reads what the first one's shutdown wrote to the log file.
run_engine(after_quit out -- --after-quit)
check_run(after_quit "${out}" "${out_rc}" CLEAN_BEFORE "${suite_banner}")
# A full disk: a run in a mount namespace of its own with a 64 KiB tmpfs,
# where the system lets this user make one (Linux with user namespaces).
set(small_disk "${WORK_DIR}/small_disk")
file(MAKE_DIRECTORY "${small_disk}")
set(mount_small_disk unshare -rm sh -c "mount -t tmpfs -o size=64k tmpfs \"$0\" && exec \"$@\"" "${small_disk}")
execute_process(COMMAND ${mount_small_disk} true RESULT_VARIABLE probe_rc OUTPUT_QUIET ERROR_VARIABLE probe_err)
if(PLATFORM STREQUAL "windows")
  # Wine's server, shared by the runs, lives outside the run's mount namespace.
  message("full_disk: skipped, a mount of the run's own can't reach the engine under Wine")
elseif(NOT probe_rc EQUAL 0)
  message("full_disk: skipped, no small tmpfs can be mounted here (unshare -rm, mount -t tmpfs: ${probe_err})")
else()
  execute_process(COMMAND ${mount_small_disk} ${env} "${godot}" --headless --path "${project}" -- --full-disk "${small_disk}"
    RESULT_VARIABLE out_rc OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 600)
  file(WRITE "${WORK_DIR}/full_disk.log" "${out}")
  check_run(full_disk "${out}" "${out_rc}" CLEAN_BEFORE "${suite_banner}")
endif()

# A game whose script frees "Log": the suite passes, and the quit that follows
# neither crashes nor reports a leak.
run_engine(free_log out -- --free-log)
check_run(free_log "${out}" "${out_rc}" CLEAN_BEFORE "${suite_banner}")
foreach(sign "Program crashed" "leaked at exit" "still in use at exit")
  string(FIND "${out}" "${sign}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "free_log: the engine printed '${sign}' after Log.free().")
  endif()
endforeach()

# A run that ends with OS.crash(): the engine's crash handler reports it in
# full and the process dies; the next run reads the log file it left.
run_engine(crash out -- --crash)
check_crash_run(crash "${out}" "${out_rc}")
foreach(sign "Program crashed" "-- END OF C++ BACKTRACE --")
  string(FIND "${out}" "${sign}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "crash: the crash report lacks '${sign}'.")
  endif()
endforeach()
run_engine(after_crash out -- --after-crash)
check_run(after_crash "${out}" "${out_rc}" CLEAN_BEFORE "${suite_banner}")

# The same with the engine's crash handler off: no report is printed, but
# OS.crash() and failed engine checks print their FATAL error first, which
# writes the buffer all the same.
run_engine(crash_without_handler out --disable-crash-handler -- --crash)
check_crash_run(crash_without_handler "${out}" "${out_rc}")
run_engine(after_crash_without_handler out -- --after-crash)
check_run(after_crash_without_handler "${out}" "${out_rc}" CLEAN_BEFORE "${suite_banner}")

# A crash while eight threads log, several times: a torn last line showed in a
# few runs out of twenty while batches went out in writes of any length, and
# a batch taken just before the crash went missing in five of five while the
# crash path kept other writers out.
set(crash_attempts 1 2 3 4 5)
if(PLATFORM STREQUAL "windows")
  set(crash_attempts 1 2) # Wine starts slowly
endif()
foreach(attempt IN LISTS crash_attempts)
  run_engine(crash_threads_${attempt} out -- --crash-threads)
  check_crash_run(crash_threads_${attempt} "${out}" "${out_rc}")
  run_engine(after_crash_threads_${attempt} out -- --after-crash-threads)
  check_run(after_crash_threads_${attempt} "${out}" "${out_rc}" CLEAN_BEFORE "${suite_banner}")
endforeach()

# The file cut, removed or moved under the held handle right before
# OS.crash(): the crash path looks at it as a batch does. One crash run each;
# the run after them reads what they left.
foreach(change cut removed moved)
  run_engine(crash_${change} out -- --crash-file ${change})
  check_crash_run(crash_${change} "${out}" "${out_rc}")
endforeach()
run_engine(after_crash_file out -- --after-crash-file)
check_run(after_crash_file "${out}" "${out_rc}" CLEAN_BEFORE "${suite_banner}")

# Three instances of the game at once under one log path, as the editor's
# Customize Run Instances starts them: each claims a file of its own, and the
# run after them finds every record of each once, in whole lines. Started by
# the shell, each with its output in a file (no pipe that Wine's desktop
# process could hold open).
set(engine_command "")
foreach(word IN LISTS env ITEMS "${godot}" --headless --path "${engine_project}")
  string(APPEND engine_command "'${word}' ")
endforeach()
set(instances "")
foreach(k 1 2 3)
  string(APPEND instances "${engine_command} -- --instance ${k} > '${WORK_DIR}/instance_${k}.log' 2>&1 & pid${k}=$!; ")
endforeach()
string(APPEND instances "wait $pid1 && wait $pid2 && wait $pid3")
execute_process(COMMAND sh -c "${instances}" RESULT_VARIABLE instances_rc TIMEOUT 600)
foreach(k 1 2 3)
  file(READ "${WORK_DIR}/instance_${k}.log" out)
  check_run(instance_${k} "${out}" "${instances_rc}")
endforeach()
run_engine(instances_check out -- --instances-check)
check_run(instances_check "${out}" "${out_rc}" CLEAN_BEFORE "${suite_banner}")

# Four instances started at one instant after a crashed one, racing for the
# claim it left, round after round (claim_race/race.gd): the race that let two
# of them share a file showed in a few rounds in a hundred.
set(racers "")
foreach(k 1 2 3 4)
  string(APPEND racers "${engine_command} -- --claim-race ${k} > '${WORK_DIR}/claim_race_${k}.log' 2>&1 & pid${k}=$!; ")
endforeach()
string(APPEND racers "wait $pid1 && wait $pid2 && wait $pid3 && wait $pid4")
execute_process(COMMAND sh -c "${racers}" RESULT_VARIABLE racers_rc TIMEOUT 600)
foreach(k 1 2 3 4)
  file(READ "${WORK_DIR}/claim_race_${k}.log" out)
  check_run(claim_race_${k} "${out}" "${racers_rc}")
endforeach()
run_engine(claim_race_check out -- --claim-race-check)
check_run(claim_race_check "${out}" "${out_rc}" CLEAN_BEFORE "${suite_banner}")

# A user folder without a logs folder (the project has the engine's file
# logging off, as it is by default on Android, iOS and the web; the run removes
# what earlier ones made): the default log path is written all the same.
run_engine(default_log out -- --default-log)
check_run(default_log "${out}" "${out_rc}" CLEAN_BEFORE "${suite_banner}")
