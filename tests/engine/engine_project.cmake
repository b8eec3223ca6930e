# Shared steps of the engine drivers that load the addon (included by them):
# lays out a fresh copy of PROJECT_SOURCE with the built addon in WORK_DIR,
# and lets the editor register the extension.
# Inputs: PROJECT_SOURCE, ADDON_DIR, LIBRARY, and those of engine_run.cmake.
include("${CMAKE_CURRENT_LIST_DIR}/engine_run.cmake")
if(skipped)
  return()
endif()
if(NOT EXISTS "${LIBRARY}" OR NOT EXISTS "${ADDON_DIR}/sorvic_logger.gdextension")
  message(FATAL_ERROR "The addon is not built: expected ${LIBRARY} and ${ADDON_DIR}/sorvic_logger.gdextension.")
endif()

# A fresh copy of the project with the addon (library, editor plugin and all)
# as a game project holds it.
set(extensions "")
file(REMOVE_RECURSE "${WORK_DIR}")
file(COPY "${PROJECT_SOURCE}/" DESTINATION "${project}" PATTERN ".godot" EXCLUDE PATTERN "addons" EXCLUDE)
file(COPY "${ADDON_DIR}/" DESTINATION "${project}/addons/sorvic_logger")
clear_user_data("${PROJECT_SOURCE}/project.godot")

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
  message("----- scan: exit ${out_rc} -----\n${out}")
  message(FATAL_ERROR "scan: the editor scan did not register the extension (exit ${out_rc}); extension_list.cfg holds '${extensions}'.")
endif()
message("scan: exit ${out_rc}, extension registered")
# Now the editor loads the extension at start-up, the editor level (class
# docs) included; the engine names the addon only when something went wrong.
run_engine(import out --import)
if(NOT out_rc EQUAL 0 OR out MATCHES "sorvic")
  message("----- import: exit ${out_rc} -----\n${out}")
  message(FATAL_ERROR "import: the import step with the extension registered failed or named the addon (exit ${out_rc}).")
endif()
message("import: exit 0")

