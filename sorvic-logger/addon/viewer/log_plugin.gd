@tool
extends EditorPlugin
## Adds the bottom panel "Log" while the plugin is enabled, and takes it away
## again when it is disabled.

const LogPanel := preload("log_panel.gd")

var _panel: LogPanel


func _enter_tree() -> void:
	_panel = LogPanel.new()
	_panel.name = "SorvicLogPanel"
	add_control_to_bottom_panel(_panel, "Log")


func _exit_tree() -> void:
	if _panel == null:
		return
	remove_control_from_bottom_panel(_panel)
	_panel.free()
	_panel = null
