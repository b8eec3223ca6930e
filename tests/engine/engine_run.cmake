# Shared steps of the engine drivers (included by them, and by
# engine_project.cmake): finds the engine, says how to run it, clears what
# earlier runs left in its user folders, and runs and checks it.
# Inputs: WORK_DIR; PLATFORM, linux (the engine named by GODOT) or windows (the
# console .exe named by GODOT_WINDOWS, run by LAUNCHER, the Wine command with
# its words joined by "|", in the Wine prefix WINE_PREFIX); SKIP_REASON, set
# where the engine can't load this build's library.
# Sets skipped (TRUE where there is no engine to run), godot, env (the words
# before the engine's), project and engine_project.
if(PLATFORM STREQUAL "windows")
  set(engine_variable GODOT_WINDOWS)
  set(engine_what "the Windows Godot 4.6 editor's console .exe, run under Wine")
else()
  set(engine_variable GODOT)
  set(engine_what "a Godot 4.6 editor binary")
endif()
set(godot "$ENV{${engine_variable}}")
set(skipped FALSE)
if(DEFINED SKIP_REASON)
  message("Engine tests skipped: ${SKIP_REASON}.")
  set(skipped TRUE)
  return()
endif()
if(godot STREQUAL "")
  message("Engine tests skipped: ${engine_variable} is not set (point it at ${engine_what} to run them).")
  set(skipped TRUE)
  return()
endif()
if(NOT EXISTS "${godot}")
  message(FATAL_ERROR "${engine_variable} names '${godot}', which does not exist.")
endif()

if(PLATFORM STREQUAL "windows")
  # Under Wine the engine keeps user://, editor settings and caches in the
  # prefix's user folder, and sees this machine's files on drive Z:.
  string(REPLACE "|" ";" env "${LAUNCHER}")
  # The console .exe relays the engine's output through a pipe of its own,
  # which Wine's desktop process, started by the engine, inherits and holds:
  # the relay would wait for it forever. The engine itself writes to ours.
  string(REGEX REPLACE "\\.console\\.exe$" ".exe" godot "${godot}")
else()
  # On Linux and BSD the engine puts user://, editor settings and caches under
  # these, so everything the runs write stays in WORK_DIR and starts empty.
  set(env "${CMAKE_COMMAND}" -E env
    "XDG_DATA_HOME=${WORK_DIR}/home/data" "XDG_CONFIG_HOME=${WORK_DIR}/home/config" "XDG_CACHE_HOME=${WORK_DIR}/home/cache")
endif()

# Every driver lays out its project here; engine_project is that folder as
# the engine names it.
set(project "${WORK_DIR}/project")
if(PLATFORM STREQUAL "windows")
  set(engine_project "Z:${project}")
else()
  set(engine_project "${project}")
endif()

# Under Wine, clears the user folders the engine keeps there for the project
# whose project.godot is PROJECT_FILE (its user://, editor settings and
# caches): they outlive the run, and a run starts without what an earlier one
# left. On Linux they lie in WORK_DIR, wiped with it.
function(clear_user_data project_file)
  if(NOT PLATFORM STREQUAL "windows")
    return()
  endif()
  file(STRINGS "${project_file}" custom_user_dir REGEX "^config/custom_user_dir_name=")
  string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*" "\\1" custom_user_dir "${custom_user_dir}")
  file(GLOB app_data_dirs LIST_DIRECTORIES true "${WINE_PREFIX}/drive_c/users/*/AppData")
  foreach(dir IN LISTS app_data_dirs)
    file(REMOVE_RECURSE "${dir}/Roaming/Godot" "${dir}/Local/Godot")
    if(NOT custom_user_dir STREQUAL "")
      file(REMOVE_RECURSE "${dir}/Roaming/${custom_user_dir}")
    endif()
  endforeach()
endfunction()

# Sets OUT_VAR to the command that runs the engine headless on the project
# with ARGN, its output to WORK_DIR/NAME.log. The output goes to the file, not
# a pipe: a process the run leaves behind (Wine's desktop) may hold it open.
# The commands of one execute_process() run at once.
function(engine_command out_var name)
  set(${out_var} sh -c "exec \"$@\" >\"$0\" 2>&1" "${WORK_DIR}/${name}.log"
    ${env} "${godot}" --headless --path "${engine_project}" ${ARGN} PARENT_SCOPE)
endfunction()

# Runs the engine headless on the project with ARGN; its output goes to
# WORK_DIR/NAME.log and to OUT_VAR, its exit code to OUT_VAR_rc.
function(run_engine name out_var)
  engine_command(command ${name} ${ARGN})
  execute_process(COMMAND ${command} RESULT_VARIABLE rc TIMEOUT 600)
  file(READ "${WORK_DIR}/${name}.log" out)
  set(${out_var} "${out}" PARENT_SCOPE)
  set(${out_var}_rc "${rc}" PARENT_SCOPE)
endfunction()

# Checks one run of a GDScript runner: prints its output, needs the closing
# "N passed, N failed" line with none failed and exit code 0. Options:
# CLEAN_BEFORE <banner>: no engine error before the runner's banner (that is,
# while the engine loaded the addon). FORBID <regex> <what>: fails where the
# output matches, naming what it found.
function(check_run name out rc)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "CLEAN_BEFORE" "FORBID")
  message("----- ${name}: exit ${rc} -----\n${out}")
  if(NOT out MATCHES "(^|\n)([0-9]+) passed, ([0-9]+) failed\r?\n")
    message(FATAL_ERROR "${name}: no closing 'N passed, N failed' line (exit ${rc}).")
  endif()
  set(summary "${CMAKE_MATCH_2} passed, ${CMAKE_MATCH_3} failed")
  if(NOT CMAKE_MATCH_3 EQUAL 0 OR NOT rc EQUAL 0)
    message(FATAL_ERROR "${name}: ${summary}, exit ${rc}.")
  endif()
  if(DEFINED arg_CLEAN_BEFORE)
    string(FIND "${out}" "${arg_CLEAN_BEFORE}" banner)
    string(SUBSTRING "${out}" 0 ${banner} startup)
    if(startup MATCHES "ERROR")
      message(FATAL_ERROR "${name}: the engine reported an error at start-up:\n${startup}")
    endif()
  endif()
  if(DEFINED arg_FORBID)
    list(GET arg_FORBID 0 regex)
    list(GET arg_FORBID 1 what)
    if(out MATCHES "${regex}")
      message(FATAL_ERROR "${name}: ${what} was reported.")
    endif()
  endif()
  message("${name}: ${summary}")
endfunction()

# Checks a run that ends with OS.crash(): prints its output, needs its steps
# to have passed (the "N passed, 0 failed" line printed before the crash) and
# the process to have died.
function(check_crash_run name out rc)
  message("----- ${name}: exit ${rc} -----\n${out}")
  if(NOT out MATCHES "([0-9]+) passed, ([0-9]+) failed")
    message(FATAL_ERROR "${name}: no 'N passed, N failed' line before the crash (exit ${rc}).")
  endif()
  if(NOT CMAKE_MATCH_2 EQUAL 0)
    message(FATAL_ERROR "${name}: the steps before the crash failed: ${CMAKE_MATCH_0} (exit ${rc}).")
  endif()
  if(rc EQUAL 0)
    message(FATAL_ERROR "${name}: the run exited normally after its steps; it should have crashed.")
  endif()
  message("${name}: ${CMAKE_MATCH_0}, then the crash (exit ${rc})")
endfunction()
