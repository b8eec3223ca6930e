# Driver of the release zip check (cmake -P): tools/package.sh makes the zip;
# its .gdextension must name exactly the libraries it holds; then the zip is
# unzipped into a new project and loaded by the Linux engine (GODOT) and, under
# Wine, the Windows engine (GODOT_WINDOWS). An engine that is not given is
# skipped, saying so.
# Inputs: SOURCE_DIR, WORK_DIR, LAUNCHER and WINE_PREFIX (see engine_run.cmake).
cmake_minimum_required(VERSION 3.25)

set(work "${WORK_DIR}")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")
execute_process(COMMAND "${SOURCE_DIR}/tools/package.sh" --output "${work}"
  RESULT_VARIABLE rc OUTPUT_FILE "${work}/package.log" ERROR_FILE "${work}/package.log" TIMEOUT 1200)
file(READ "${work}/package.log" out)
message("----- package: exit ${rc} -----\n${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "package: tools/package.sh failed (exit ${rc}).")
endif()
file(GLOB archive "${work}/sorvic_logger-*.zip")
if(NOT archive)
  message(FATAL_ERROR "package: tools/package.sh wrote no zip in ${work}.")
endif()
if(NOT out MATCHES "Left out: macOS")
  message(FATAL_ERROR "package: tools/package.sh did not say that the macOS framework is left out.")
endif()

# What the .gdextension names against what bin/ holds.
set(unzipped "${work}/unzipped")
file(ARCHIVE_EXTRACT INPUT "${archive}" DESTINATION "${unzipped}")
set(addon "${unzipped}/addons/sorvic_logger")
file(STRINGS "${addon}/sorvic_logger.gdextension" lines REGEX "^[a-z0-9_.]+ *= *\"res://addons/sorvic_logger/bin/")
set(named "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE ".*/bin/([^\"]*)\".*" "\\1" library "${line}")
  list(APPEND named "${library}")
endforeach()
file(GLOB held RELATIVE "${addon}/bin" "${addon}/bin/*")
list(SORT named)
list(SORT held)
set(expected libsorvic_logger.linux.arm64.so libsorvic_logger.linux.x86_64.so sorvic_logger.dll)
if(NOT named STREQUAL held OR NOT held STREQUAL expected)
  message(FATAL_ERROR "zip: the .gdextension names '${named}', its bin/ holds '${held}'; both should be '${expected}'.")
endif()
message("zip: the .gdextension names exactly what bin/ holds: ${held}")

# A new project with nothing but the addon, in each engine.
set(loaded "")
foreach(PLATFORM linux windows)
  set(WORK_DIR "${work}/${PLATFORM}")
  include("${CMAKE_CURRENT_LIST_DIR}/../engine/engine_run.cmake")
  if(skipped)
    continue()
  endif()
  file(MAKE_DIRECTORY "${project}")
  file(WRITE "${project}/project.godot"
    "config_version=5\n\n[application]\n\nconfig/name=\"sorvic_logger zip\"\n"
    "config/use_custom_user_dir=true\nconfig/custom_user_dir_name=\"sorvic_logger_zip\"\n")
  file(COPY "${addon}" DESTINATION "${project}/addons")
  file(COPY "${CMAKE_CURRENT_LIST_DIR}/check_loaded.gd" DESTINATION "${project}")
  clear_user_data("${project}/project.godot")
  # The editor's scan registers the extension, as it does when a user adds the addon.
  run_engine(scan out --import)
  run_engine(check out -s res://check_loaded.gd)
  message("----- ${PLATFORM}: exit ${out_rc} -----\n${out}")
  if(NOT out MATCHES "sorvic_logger loaded: [0-9.]+")
    message(FATAL_ERROR "${PLATFORM}: the engine did not load the zip's library.")
  endif()
  list(APPEND loaded ${PLATFORM})
endforeach()
if(NOT loaded)
  message("Release zip check skipped: neither GODOT nor GODOT_WINDOWS names an engine.")
endif()
