# Driver of the settings project (cmake -P): a project whose project.godot
# configures the addon. Run one checks the start-up configuration, changes two
# settings and saves; the saved project.godot holds what was changed and no
# unchanged default; run two starts with the changed values, one of them of the
# wrong type and reported once. Inputs as for engine_project.cmake.
cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/engine_project.cmake")
if(skipped)
  return()
endif()

# How often REGEX occurs in OUT.
function(count_matches out regex result)
  string(REGEX MATCHALL "${regex}" found "${out}")
  list(LENGTH found count)
  set(${result} ${count} PARENT_SCOPE)
endfunction()

run_engine(first out)
check_run(first "${out}" "${out_rc}")
count_matches("${out}" "project setting sorvic_logger/" reports)
if(NOT reports EQUAL 0)
  message(FATAL_ERROR "first: a setting was reported though every one is valid.")
endif()

file(READ "${project}/project.godot" saved)
foreach(kept "general/buffer_size=5" "general/tag_width=\"wide\"" "capture/engine_errors=true"
    "general/log_path=\"user://configured/run.jsonl\"")
  string(FIND "${saved}" "${kept}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "The saved project.godot lacks ${kept}:\n${saved}")
  endif()
endforeach()
# Defined with their defaults as initial values: unchanged ones aren't saved.
foreach(unchanged "enable_jsonl")
  string(FIND "${saved}" "${unchanged}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "The saved project.godot holds the unchanged default ${unchanged}:\n${saved}")
  endif()
endforeach()
message("first: saved project.godot holds the changed settings only")

run_engine(second out -- --second)
check_run(second "${out}" "${out_rc}")
count_matches("${out}" "project setting sorvic_logger/general/tag_width must be an int" reports)
count_matches("${out}" "project setting sorvic_logger/" all_reports)
if(NOT reports EQUAL 1 OR NOT all_reports EQUAL 1)
  message(FATAL_ERROR "second: expected one report, for tag_width; found ${reports} for it and ${all_reports} in all.")
endif()
message("second: the wrong type reported once, the changed value in use")
