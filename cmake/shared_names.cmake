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

# The member names in `name`, a text of `source` that writes JSON members with
# their punctuation: `name = ",\"source\":{\"file\":"` gives "source;file".
function(sorvic_read_members source name out)
  file(READ "${source}" code)
  if(NOT code MATCHES "[ \t]${name}[ \t]*=[ \t]*\"(([^\"\\\\]|\\\\.)*)\"")
    message(FATAL_ERROR "${source} defines no text ${name}, whose member names the viewer's log_names.gd takes")
  endif()
  string(REGEX MATCHALL "\\\\\"[a-z_]+\\\\\"" quoted "${CMAKE_MATCH_1}")
  string(REPLACE "\\\"" "" names "${quoted}")
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

function(sorvic_shared_names template output sources)
  set(level_header "${sources}/record/level.h")
  set(live_header "${sources}/output/live.h")
  set(settings_header "${sources}/script_api/settings.h")
  set(entry_header "${sources}/record/entry.h")
  set(entry_source "${sources}/record/entry.cpp")
  set(claim_source "${sources}/output/log_claim.cpp")
  set(file_names_header "${sources}/output/file_names.h")
  set(engine_log_source "${sources}/pipeline/engine_log.cpp")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${level_header}" "${live_header}"
    "${settings_header}" "${entry_header}" "${entry_source}" "${claim_source}" "${file_names_header}"
    "${engine_log_source}")

  sorvic_read_text("${live_header}" RECORDS_MESSAGE RECORDS_MESSAGE)
  # The engine hands a message to the capture named by its text before the first ':'.
  string(REGEX REPLACE ":.*$" "" CAPTURE "${RECORDS_MESSAGE}")
  sorvic_read_text("${settings_header}" LOG_PATH_SETTING LOG_PATH_SETTING)
  sorvic_read_text("${entry_header}" CONTEXT_MEMBER_NAME CONTEXT_MEMBER)
  sorvic_read_text("${claim_source}" CLAIM_SUFFIX CLAIM_SUFFIX)
  sorvic_read_text("${claim_source}" PID_FILE PID_FILE)
  sorvic_read_text("${file_names_header}" INSTANCE_MARK INSTANCE_MARK)
  sorvic_read_text("${file_names_header}" EDITOR_INSTANCE_NAME EDITOR_INSTANCE_NAME)
  sorvic_read_text("${file_names_header}" ROTATION_MARK ROTATION_MARK)
  sorvic_read_text("${engine_log_source}" SCRIPT_BACKTRACE_KEY BACKTRACE_KEY)

  # The record's members, from the texts its writer puts them down with: each
  # row the writer's constant, then the names it holds, in order.
  set(member_rows
    "TIMESTAMP_NAME:TIMESTAMP_MEMBER"
    "TAG_NAME:TAG_MEMBER"
    "LEVEL_NAME:LEVEL_MEMBER"
    "MESSAGE_NAME:MESSAGE_MEMBER"
    "TICKS_NAME:TICKS_MEMBER"
    "ATTACHED_NAME:ATTACHED_MEMBER"
    "SOURCE_FILE_NAME:SOURCE_MEMBER,SOURCE_FILE_MEMBER"
    "SOURCE_LINE_NAME:SOURCE_LINE_MEMBER"
    "SOURCE_FUNCTION_NAME:SOURCE_FUNCTION_MEMBER")
  foreach(row IN LISTS member_rows)
    string(REPLACE ":" ";" row "${row}")
    list(GET row 0 constant)
    list(GET row 1 variables)
    string(REPLACE "," ";" variables "${variables}")
    sorvic_read_members("${entry_source}" ${constant} names)
    list(LENGTH names found)
    list(LENGTH variables wanted)
    if(NOT found EQUAL wanted)
      message(FATAL_ERROR "${entry_source}: ${constant} names ${found} members (${names}), the viewer's log_names.gd takes ${wanted}")
    endif()
    foreach(variable name IN ZIP_LISTS variables names)
      set(${variable} "${name}")
    endforeach()
  endforeach()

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
