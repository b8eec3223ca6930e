## Tags derived from strings, nodes and scripts, through Log.write and Log.tag.
extends "res://lib/test_group.gd"

const PlayerScript := preload("res://fixtures/tagged_player.gd")
const MenuScript := preload("res://ui/main_menu.gd")


func _tags(name: String, sources: Array, by_node: bool) -> Array:
	var path := use_log_file(name)
	for source in sources:
		if by_node:
			Log.tag(source).info("by tag")
		else:
			Log.write(source).info("by write")
	return field(read_records(path), "tag")


func test_node_without_script() -> void:
	var node := Node2D.new()
	node.name = "Crate"
	check_eq(_tags("tag_plain", [node], true), ["Crate"], "Log.tag of a plain node: its name")
	check_eq(_tags("write_plain", [node], false), ["Node2D"],
			"Log.write of a plain node: its class")
	node.free()


func test_node_with_script() -> void:
	var player: Node = PlayerScript.new()
	var menu: Node = MenuScript.new()
	check_eq(_tags("tag_scripted", [player, menu], true), ["TaggedPlayer", "MainMenu"], "Log.tag")
	check_eq(_tags("write_scripted", [player, menu], false), ["TaggedPlayer", "MainMenu"],
			"Log.write")
	player.free()
	menu.free()


func test_values_that_are_not_nodes() -> void:
	# A script resource is tagged as the class it defines, not as GDScript.
	var sources := ["Player", &"Player", "", PlayerScript, MenuScript, 42, null, Vector2.ONE,
			NodePath("a/b")]
	check_eq(_tags("write_values", sources, false),
			["Player", "Player", "", "TaggedPlayer", "MainMenu", "Unknown", "Unknown", "Unknown",
					"Unknown"],
			"Log.write tags")
