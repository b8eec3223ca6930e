# Names the library and the editor's viewer (GDScript) both use are defined
# once, in the library's sources; the build writes them into the addon's
# viewer/log_names.gd from the template beside it.
#
#   sorvic_shared_names(<template> <output> <sources folder>)

# The text of `name` in `header`: `name[] = "text"` or `name = "text"`.
function(sorvic_read_text header name out)
  file(READ "${header}" code)
  if(NOT code MATCHES "[ \t]${name}(\\[\\])?[ \t]*=[ \t]*\"([^\"]*)\"")
    message(FATAL_ERROR "${header} defines no text ${name}, which the viewer's log_names.gd takes")
  endif()
  set(${out} "${CMAKE_MATCH_2}" PARENT_SCOPE)
endfunction()

function(sorvic_shared_names template output sources)
  set(level_header "${sources}/record/level.h")
  set(live_header "${sources}/output/live.h")
  set(settings_header "${sources}/script_api/settings.h")
  set(entry_header "${sources}/record/entry.h")
  set(claim_source "${sources}/output/log_claim.cpp")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${level_header}" "${live_header}" "${settings_header}" "${entry_header}" "${claim_source}")

  sorvic_read_text("${live_header}" RECORDS_MESSAGE RECORDS_MESSAGE)
  # The engine hands a message to the capture named by its text before the first ':'.
  string(REGEX REPLACE ":.*$" "" CAPTURE "${RECORDS_MESSAGE}")
  sorvic_read_text("${settings_header}" LOG_PATH_SETTING LOG_PATH_SETTING)
  sorvic_read_text("${entry_header}" CONTEXT_MEMBER_NAME CONTEXT_MEMBER)
  sorvic_read_text("${claim_source}" CLAIM_SUFFIX CLAIM_SUFFIX)
  sorvic_read_text("${claim_source}" PID_FILE PID_FILE)

  # The level table's rows, in level order: {Level::NAME, "NAME", ...}.
  file(READ "${level_header}" code)
  string(REGEX MATCHALL "{Level::[A-Z]+, \"[A-Z]+\"" rows "${code}")
  if(NOT rows)
    message(FATAL_ERROR "${level_header}: no rows {Level::X, \"X\", ...} in LEVELS, which the viewer's log_names.gd takes")
  endif()
  set(names "")
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "^.*\"([A-Z]+)\"$" "\"\\1\"" name "${row}")
    list(APPEND names "${name}")
  endforeach()
  list(JOIN names ", " LEVEL_NAMES)

  configure_file("${template}" "${output}" @ONLY)
endfunction()
