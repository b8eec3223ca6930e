# Shared steps of the engine drivers (included by them): finds the engine,
# lays out a fresh copy of PROJECT_SOURCE with the built addon in WORK_DIR,
# and lets the editor register the extension.
# Inputs: PROJECT_SOURCE, ADDON_DIR, LIBRARY, WORK_DIR; PLATFORM, linux (the
# engine named by GODOT) or windows (the console .exe named by GODOT_WINDOWS,
# run by LAUNCHER, the Wine command with its words joined by "|", in the Wine
# prefix WINE_PREFIX); SKIP_REASON,
# set where the engine can't load this build's library.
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
if(NOT EXISTS "${LIBRARY}" OR NOT EXISTS "${ADDON_DIR}/sorvic_logger.gdextension")
  message(FATAL_ERROR "The addon is not built: expected ${LIBRARY} and ${ADDON_DIR}/sorvic_logger.gdextension.")
endif()

# A fresh copy of the project with the addon (library, editor plugin and all)
# as a game project holds it.
set(project "${WORK_DIR}/project")
set(extensions "")
file(REMOVE_RECURSE "${WORK_DIR}")
file(COPY "${PROJECT_SOURCE}/" DESTINATION "${project}" PATTERN ".godot" EXCLUDE PATTERN "addons" EXCLUDE)
file(COPY "${ADDON_DIR}/" DESTINATION "${project}/addons/sorvic_logger")

if(PLATFORM STREQUAL "windows")
  # Under Wine the engine keeps user://, editor settings and caches in the
  # prefix's user folder, and sees this machine's files on drive Z:.
  string(REPLACE "|" ";" env "${LAUNCHER}")
  set(engine_project "Z:${project}")
  # The console .exe relays the engine's output through a pipe of its own,
  # which Wine's desktop process, started by the engine, inherits and holds:
  # the relay would wait for it forever. The engine itself writes to ours.
  string(REGEX REPLACE "\\.console\\.exe$" ".exe" godot "${godot}")
  # That folder outlives the run: it starts without what an earlier one left.
  file(STRINGS "${PROJECT_SOURCE}/project.godot" custom_user_dir REGEX "^config/custom_user_dir_name=")
  string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*" "\\1" custom_user_dir "${custom_user_dir}")
  file(GLOB app_data_dirs LIST_DIRECTORIES true "${WINE_PREFIX}/drive_c/users/*/AppData")
  foreach(dir IN LISTS app_data_dirs)
    file(REMOVE_RECURSE "${dir}/Roaming/Godot" "${dir}/Local/Godot")
    if(NOT custom_user_dir STREQUAL "")
      file(REMOVE_RECURSE "${dir}/Roaming/${custom_user_dir}")
    endif()
  endforeach()
else()
  # On Linux and BSD the engine puts user://, editor settings and caches under
  # these, so everything the runs write stays in WORK_DIR and starts empty.
  set(env "${CMAKE_COMMAND}" -E env
    "XDG_DATA_HOME=${WORK_DIR}/home/data" "XDG_CONFIG_HOME=${WORK_DIR}/home/config" "XDG_CACHE_HOME=${WORK_DIR}/home/cache")
  set(engine_project "${project}")
endif()

# Runs the engine headless with ARGN; its output goes to WORK_DIR/NAME.log and
# to OUT_VAR, its exit code to OUT_VAR_rc. The output goes to the file, not a
# pipe: a process the run leaves behind (Wine's desktop) may hold it open.
function(run_engine name out_var)
  execute_process(COMMAND ${env} "${godot}" --headless --path "${engine_project}" ${ARGN}
    RESULT_VARIABLE rc OUTPUT_FILE "${WORK_DIR}/${name}.log" ERROR_FILE "${WORK_DIR}/${name}.log" TIMEOUT 600)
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

# The editor's scan registers the extension in .godot/extension_list.cfg,
# which a game run needs. Loading a newly found extension makes the editor
# queue a doc regeneration that, as --import quits at once, runs after the
# editor freed its docs: the engine may crash on the way out
# (EditorHelp::_gen_extensions_docs). This pass counts only for the list.
run_engine(scan out --import)
if(EXISTS "${project}/.godot/extension_list.cfg")
  file(READ "${project}/.godot/extension_list.cfg" extensions)
endif()
if(NOT extensions MATCHES "res://addons/sorvic_logger/sorvic_logger.gdextension")
  message(FATAL_ERROR "${out}\nThe editor scan did not register the extension (exit ${out_rc}); extension_list.cfg holds '${extensions}'.")
endif()
message("scan: exit ${out_rc}, extension registered")
# Now the editor loads the extension at start-up, the editor level (class
# docs) included; the engine names the addon only when something went wrong.
run_engine(import out --import)
if(NOT out_rc EQUAL 0 OR out MATCHES "sorvic")
  message(FATAL_ERROR "${out}\nThe import step with the extension registered failed (exit ${out_rc}).")
endif()
message("import: exit 0")

