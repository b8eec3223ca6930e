// Tags derived from script values by Log.write (and the one-call starters that
// share its rule) and from nodes by Log.tag.
#include "log_support.h"

#include <functional>

namespace sorvic_test {
namespace {

// Checks which tag comes out of a value handed to the logger. A Maker builds each case's value
// inside the engine of the running test, tag_of sends it through one of the logger's methods and
// reads the tag back from the console, and the case table holds what is expected. A value may
// point to nodes that the test has to free itself, so both travel together and the value is let go
// before its nodes. The last test compares a script's reference count before and after such calls.
struct Made {
	Value value;
	std::vector<fake::Object *> nodes; // freed by the test
};
using Maker = std::function<Made(Engine &)>;

Made plain(Value v) {
	return {std::move(v), {}};
}

// A node named Enemy of class `cls`, with a script at `path` declaring `global`.
Maker node_with_script(std::string path, std::string global) {
	// Captured by copy: the Maker runs after these parameters are gone.
	return [=](Engine &e) {
		fake::Object *node = e.new_node("Enemy", "Node2D");
		e.set_script(node, e.new_script(path, global));
		return Made{Value::object(node), {node}};
	};
}

Maker bare_node(std::string cls) {
	return [=](Engine &e) {
		fake::Object *node = e.new_node("Enemy", cls);
		return Made{Value::object(node), {node}};
	};
}

Maker script_itself(std::string path, std::string global) {
	return [=](Engine &e) { return plain(e.new_script(path, global)); };
}

// The two expectations differ for a node without a script: write gives its class, Node2D, and tag
// gives its name, Enemy.
struct TagCase {
	const char *what;
	Maker make;
	const char *from_write; // Log.write(value), Log.info(value, ...)
	const char *from_tag;   // Log.tag(value) for nodes; nullptr when it takes no such value
};

class Tags : public LogTest {
protected:
	// The bare tag, as the console shows it with a "{tag}" template.
	std::string tag_of(const std::string &method, const Value &value) {
		engine.clear_output();
		// info takes the tag's value and the message at once; the other methods return an object
		// that still needs its own info call to write an entry.
		fake::CallResult r = method == "info" ? engine.call("Log", "info", {value, Value("m")})
		                                      : engine.call("Log", method, {value});
		EXPECT_TRUE(r.ok()) << method;
		if (method != "info") {
			engine.call(r.value.as_object(), "info", {Value("m")});
		}
		// The entry is written when the last reference to the returned builder goes, so the
		// console is read only after this one is dropped.
		r.value = Value();
		const auto console = engine.console();
		// An empty tag is one empty line and gives an empty string; no line at all gives "<0
		// lines>", so the two can't be confused.
		return console.size() == 1 ? console[0] : "<" + std::to_string(console.size()) + " lines>";
	}
};

// For a script, the class name it declares comes first, then its file name with each part between
// underscores capitalised: enemy_spawner.gd gives EnemySpawner. A script with neither gives
// Unknown.
TEST_F(Tags, FromValuesScriptsAndNodes) {
	const TagCase cases[] = {
	        {"a String", [](Engine &) { return plain(Value("Player")); }, "Player", nullptr},
	        {"a StringName", [](Engine &) { return plain(Value::name("Player")); }, "Player", nullptr},
	        {"an empty String", [](Engine &) { return plain(Value("")); }, "", nullptr},
	        {"text with placeholders stays text", [](Engine &) { return plain(Value("a/b {x}")); }, "a/b {x}", nullptr},
	        {"an int", [](Engine &) { return plain(Value(42)); }, "Unknown", nullptr},
	        {"nil", [](Engine &) { return plain(Value::nil()); }, "Unknown", nullptr},
	        {"a float", [](Engine &) { return plain(Value(1.5)); }, "Unknown", nullptr},
	        {"a Vector2", [](Engine &) { return plain(Value::vector2(1, 2)); }, "Unknown", nullptr},
	        {"a NodePath", [](Engine &) { return plain(Value::node_path("a/b")); }, "Unknown", nullptr},
	        {"an Array", [](Engine &) { return plain(Value::array({Value("Player")})); }, "Unknown", nullptr},
	        {"a Dictionary",
	                [](Engine &) {
		                return plain(Value::dict({{Value("a"), Value("b")}}));
	                },
	                "Unknown", nullptr},
	        {"a null object", [](Engine &) { return plain(Value::object(nullptr)); }, "Unknown", nullptr},
	        {"a node whose script declares a class", node_with_script("res://player.gd", "Player"), "Player", "Player"},
	        {"the class name wins over the file name", node_with_script("res://ui/main_menu.gd", "Hud"), "Hud", "Hud"},
	        {"a node whose script has only a file name", node_with_script("res://ui/main_menu.gd", ""), "MainMenu",
	                "MainMenu"},
	        {"a file name without a folder", node_with_script("enemy_spawner.gd", ""), "EnemySpawner", "EnemySpawner"},
	        {"an embedded script", node_with_script("res://level.tscn::GDScript_abc", ""), "Unknown", "Unknown"},
	        {"an upper-case .GD", node_with_script("res://x/ENEMY.GD", ""), "Unknown", "Unknown"},
	        {"not a .gd file", node_with_script("res://x/enemy.cs", ""), "Unknown", "Unknown"},
	        {"a file named exactly .gd", node_with_script("res://x/.gd", ""), "", ""},
	        {"a script without class or path", node_with_script("", ""), "Unknown", "Unknown"},
	        {"a node without a script", bare_node("Node2D"), "Node2D", "Enemy"},
	        {"a plain Node without a script", bare_node("Node"), "Node", "Enemy"},
	        {"a script resource with a class name", script_itself("res://player.gd", "Player"), "Player", nullptr},
	        {"a script resource with a file name only", script_itself("res://ai/enemy_spawner.gd", ""), "EnemySpawner",
	                nullptr},
	        {"a script resource without either", script_itself("", ""), "Unknown", nullptr},
	        {"another RefCounted object", [](Engine &e) { return plain(e.instantiate("LogVersion")); }, "LogVersion",
	                nullptr},
	};
	log_call("set_text_format", {Value("{tag}")});
	for (const TagCase &c : cases) {
		SCOPED_TRACE(c.what);
		Made made = c.make(engine);
		EXPECT_EQ(tag_of("write", made.value), c.from_write);
		EXPECT_EQ(tag_of("info", made.value), c.from_write);
		if (c.from_tag != nullptr) {
			EXPECT_EQ(tag_of("tag", made.value), c.from_tag);
		}
		// Let go first, so that this value no longer refers to a node once it is freed.
		made.value = Value();
		for (fake::Object *node : made.nodes) {
			engine.free_object(node);
		}
	}
	EXPECT_TRUE(engine.errors().empty()) << describe(engine.errors());
}

TEST_F(Tags, ReferencesTakenOnTheWayAreGivenBack) {
	fake::Object *node = engine.new_node("Enemy", "Node2D");
	Value script = engine.new_script("res://ui/main_menu.gd");
	engine.set_script(node, script);
	// Counted once the node has the script, so that whatever set_script takes is already included
	// and only the calls below can move the count.
	const int held = Engine::refcount(script.as_object());
	log_call("set_text_format", {Value("{tag}")});
	EXPECT_EQ(tag_of("write", Value::object(node)), "MainMenu");
	EXPECT_EQ(tag_of("tag", Value::object(node)), "MainMenu");
	EXPECT_EQ(tag_of("write", script), "MainMenu");
	// A reference kept by any of the three calls above would leave this higher than held.
	EXPECT_EQ(Engine::refcount(script.as_object()), held);
	engine.free_object(node);
}

} // namespace
} // namespace sorvic_test
