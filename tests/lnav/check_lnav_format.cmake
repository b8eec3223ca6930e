# Checks the addon's lnav format with lnav itself (cmake -P): installed into a
# HOME of its own, lnav must read the fixture as sorvic_logger records, show
# time, level, tag and message on each line and give the tag, every attached
# pair and the context mark to SQL, and read the times of a file written with
# general/timestamp_msec to the millisecond. Inputs: FORMAT (the format file),
# FIXTURE, FIXTURE_MSEC, WORK_DIR.
cmake_minimum_required(VERSION 3.25)

find_program(lnav lnav)
if(NOT lnav)
  message("lnav format test skipped: lnav is not installed (apt-get install lnav).")
  return()
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/home")
set(env "${CMAKE_COMMAND}" -E env "HOME=${WORK_DIR}/home" --unset=XDG_CONFIG_HOME TZ=UTC)

function(check_lnav what rc out err)
  if(NOT rc EQUAL 0 OR err MATCHES "error")
    message(FATAL_ERROR "lnav ${what} failed (exit ${rc}):\n${out}\n${err}")
  endif()
endfunction()

function(run_lnav out_var)
  execute_process(COMMAND ${env} "${lnav}" ${ARGN}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  check_lnav("${ARGN}" "${rc}" "${out}" "${err}")
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

# The ";" that marks SQL for lnav would split an argument list: the query is
# passed as one quoted argument, the result written as CSV.
function(run_sql out_var query)
  execute_process(COMMAND ${env} "${lnav}" -n -c "${query}" -c ":write-csv-to -" "${FIXTURE}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  check_lnav("${query}" "${rc}" "${out}" "${err}")
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

function(expect what actual expected)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${what}:\n--- got ---\n${actual}\n--- expected ---\n${expected}")
  endif()
endfunction()

run_lnav(out -i "${FORMAT}")

run_lnav(out -n "${FIXTURE}")
expect("lines as lnav shows them" "${out}" "\
2025-03-14T09:26:53.000 INFO    Network      Connected
  attached: {\"port\":\"8080\",\"host\":\"example.org\"}
2025-03-14T09:26:54.000 WARNING Player       Low health
2025-03-14T09:26:55.000 ERROR   Player       Fell through the floor
  attached: {\"where\":\"Cave\"}
2025-03-14T09:26:56.000 VERBOSE Boot         Größe 日本
2025-03-14T09:26:57.000 FATAL   Boot         Out of memory
2025-03-14T09:26:58.000 INFO    Boot         Saving
  context: true
")

run_sql(out ";SELECT log_level, tag, log_body, ticks_msec FROM sorvic_logger")
expect("levels, tags, messages and ticks in SQL" "${out}" "\
log_level,tag,log_body,ticks_msec
info,Network,Connected,15234
warning,Player,Low health,16000
error,Player,Fell through the floor,17000
trace,Boot,Größe 日本,18000
fatal,Boot,Out of memory,19000
info,Boot,Saving,19500
")

run_sql(out ";SELECT tag, key, value FROM sorvic_logger, json_each(sorvic_logger.attached) ORDER BY tag, key")
expect("attached pairs in SQL" "${out}" "\
tag,key,value
Network,host,example.org
Network,port,8080
Player,where,Cave
")
run_sql(out ";SELECT log_body FROM sorvic_logger WHERE context")
expect("records of an error's context in SQL" "${out}" "\
log_body
Saving
")

run_lnav(out -n "${FIXTURE_MSEC}")
expect("lines with milliseconds" "${out}" "\
2025-03-14T09:26:53.125 INFO    Network      Connected
2025-03-14T09:26:53.750 WARNING Player       Low health
")
message("lnav reads the fixtures with the sorvic_logger format")
