@tool
extends EditorPlugin
## Adds the bottom panel "Log" and the debugger plugin that brings it the
## records of games run from this editor while the plugin is enabled, and
## takes both away again when it is disabled.

const LogPanel := preload("log_panel.gd")
const LogDebugger := preload("log_debugger.gd")

var _panel: LogPanel
var _debugger: LogDebugger


func _enter_tree() -> void:
	_debugger = LogDebugger.new()
	add_debugger_plugin(_debugger)
	_panel = LogPanel.new()
	_panel.name = "SorvicLogPanel"
	_panel.debugger = _debugger
	add_control_to_bottom_panel(_panel, "Log")
	# The editor brings Output or the Debugger forward on Play: the panel comes after.
	_panel.show_requested.connect(func() -> void:
		make_bottom_panel_item_visible.call_deferred(_panel))


func _exit_tree() -> void:
	if _debugger != null:
		remove_debugger_plugin(_debugger)
		_debugger = null
	if _panel == null:
		return
	remove_control_from_bottom_panel(_panel)
	_panel.free()
	_panel = null
