// ProjectSettings as the engine keeps it (core/config/project_settings.cpp):
// a store that outlives the library, with the binds the library calls (hashes
// as extension_api.json gives them) and their ptrcall encodings.
#include "state.h"

#include <algorithm>
#include <cstring>

namespace fake::detail {

// Keeps project settings in a map guarded by a mutex and serves them to the library, through the
// binds that register_project_settings adds, and to tests, through the Engine methods at the end.
// store_value turns a Variant into a plain StoredValue and faults on a type it does not handle;
// load_value builds a Variant from one again. The binds fetch their ptrcall arguments through
// helpers that fault on a null pointer. A setting has to be set before its initial value, flags or
// property info can be recorded.
StoredValue store_value(const Var *v, const char *where) {
	check_var(v, where);
	StoredValue out;
	out.type = v->type;
	switch (v->type) {
		case gde::TYPE_NIL:
			break;
		case gde::TYPE_BOOL:
			out.number = var_to_bool(v) ? 1 : 0;
			break;
		case gde::TYPE_INT:
			out.number = var_to_int(v);
			break;
		case gde::TYPE_FLOAT:
			out.real = var_to_float(v);
			break;
		case gde::TYPE_STRING:
			out.text = string_utf8(v->data);
			break;
		case gde::TYPE_STRING_NAME:
			out.text = name_utf8(v->data);
			break;
		case gde::TYPE_VECTOR2:
			std::memcpy(out.pair, v->data, sizeof out.pair);
			break;
		default:
			fault(std::string(where) + ": the fake ProjectSettings keeps no value of type " + std::to_string(v->type));
	}
	return out;
}

void load_value(Var *r, const StoredValue &value) {
	switch (value.type) {
		case gde::TYPE_BOOL:
			var_from_bool(r, value.number != 0);
			break;
		case gde::TYPE_INT:
			var_from_int(r, value.number);
			break;
		case gde::TYPE_FLOAT:
			var_from_float(r, value.real);
			break;
		case gde::TYPE_STRING:
			var_from_string(r, value.text);
			break;
		case gde::TYPE_STRING_NAME:
			var_from_name(r, value.text);
			break;
		case gde::TYPE_VECTOR2:
			var_from_vector2(r, value.pair[0], value.pair[1]);
			break;
		// Nil ends up here. ProjectSettingsData::set erases instead of storing it, but
		// set_initial_value can keep a nil `initial`.
		default:
			var_nil(r);
			break;
	}
}

void ProjectSettingsData::set(const std::string &name, const StoredValue &value) {
	std::lock_guard lock(mutex);
	if (value.type == gde::TYPE_NIL) {
		props.erase(name);
		return;
	}
	auto it = props.find(name);
	if (it == props.end()) {
		ProjectSettingData data;
		// An erased name that is set again counts as new. Setting a and b gives them orders 0 and
		// 1; erasing a and setting it again gives it 2, so b is then listed first.
		data.order = next_order++;
		it = props.emplace(name, std::move(data)).first;
	}
	// Replaces the value alone: the order, initial value, flags and info of an existing setting
	// stay.
	it->second.value = value;
}

namespace {

const void *arg(const void *const *args, int i, const char *what) {
	// The array carries no length, so the caller must know that index `i` exists for its bind.
	if (args == nullptr || args[i] == nullptr) {
		fault(std::string(what) + ": null argument pointer");
	}
	return args[i];
}

std::string name_of(const void *const *args, const char *what) {
	return string_utf8(arg(args, 0, what));
}

const Var *variant_of(const void *const *args, int i, const char *what) {
	const Var *v = static_cast<const Var *>(arg(args, i, what));
	check_var(v, what);
	return v;
}

// The Dictionary's value for a String key, or null.
const Var *entry(const void *dictionary, const char *key) {
	Var wanted;
	var_from_string(&wanted, key);
	const Var *found = nullptr;
	for (const auto &[k, v] : dict_data(dictionary).items) {
		if (var_key_equal(k, wanted)) {
			// Points into the dictionary's own items, so the caller has nothing to destroy but
			// must not use it once the dictionary changes. The loop runs on without returning, so
			// that `wanted` is destroyed below.
			found = &v;
		}
	}
	var_destroy(&wanted);
	return found;
}

} // namespace

void State::register_project_settings() {
	add_engine_class("ProjectSettings", "Object", nullptr);
	// The binds outlive this call. Capturing `ps` by reference is fine because it refers to the
	// State's member, but `missing` is a local and has to be copied into them.
	ProjectSettingsData &ps = project_settings;

	// ERR_FAIL_COND_MSG(!props.has(p_name), ...) of the setters of a setting's flags.
	auto missing = [this, &ps](const std::string &name, const char *function) {
		std::lock_guard lock(ps.mutex);
		if (ps.props.count(name) != 0) {
			return false;
		}
		engine_error("Request for nonexistent project setting: '" + name + "'.", function);
		return true;
	};

	add_bind(
	        "ProjectSettings", "has_setting", 3927539163, false, [&ps](Object *, const void *const *args, void *r_ret) {
		        const std::string name = name_of(args, "ProjectSettings.has_setting");
		        if (r_ret == nullptr) {
			        fault("ProjectSettings.has_setting: ptrcall with a null return slot");
		        }
		        std::lock_guard lock(ps.mutex);
		        *static_cast<uint8_t *>(r_ret) = ps.props.count(name) != 0 ? 1 : 0;
	        });
	add_bind("ProjectSettings", "get_setting", 223050753, false, [&ps](Object *, const void *const *args, void *r_ret) {
		const std::string name = name_of(args, "ProjectSettings.get_setting");
		const Var *fallback = variant_of(args, 1, "ProjectSettings.get_setting");
		if (r_ret == nullptr) {
			fault("ProjectSettings.get_setting: ptrcall with a null return slot");
		}
		// A Variant return is assigned into the constructed Variant there.
		Var *ret = static_cast<Var *>(r_ret);
		// The caller must pass a constructed Variant, since var_assign below replaces what it
		// holds.
		check_var(ret, "the return slot of ProjectSettings.get_setting");
		Var value;
		{
			std::lock_guard lock(ps.mutex);
			auto it = ps.props.find(name);
			if (it != ps.props.end()) {
				load_value(&value, it->second.value);
			} else {
				// The fallback is for absent names only; a stored value is not nil, because
				// setting nil erases the entry.
				var_copy(&value, fallback);
			}
		}
		// The value was copied under the lock, so the caller's Variant can be replaced after the
		// mutex is free.
		var_assign(ret, &value);
		var_destroy(&value);
	});
	add_bind("ProjectSettings", "set_setting", 402577236, false, [&ps](Object *, const void *const *args, void *) {
		const std::string name = name_of(args, "ProjectSettings.set_setting");
		ps.set(name, store_value(variant_of(args, 1, "ProjectSettings.set_setting"), "ProjectSettings.set_setting"));
	});
	add_bind("ProjectSettings", "set_initial_value", 402577236, false,
	        [&ps, missing](Object *, const void *const *args, void *) {
		        const std::string name = name_of(args, "ProjectSettings.set_initial_value");
		        // Converted before the setting is looked up, so a value of an unsupported type is
		        // a fault even when the name is unknown.
		        const StoredValue value = store_value(
		                variant_of(args, 1, "ProjectSettings.set_initial_value"), "ProjectSettings.set_initial_value");
		        if (missing(name, "ProjectSettings::set_initial_value")) {
			        return;
		        }
		        // `missing` let go of the mutex when it returned; it is not recursive, so the two
		        // must not hold it at once.
		        std::lock_guard lock(ps.mutex);
		        ps.props[name].has_initial = true;
		        ps.props[name].initial = value;
	        });
	add_bind("ProjectSettings", "set_as_basic", 2678287736, false,
	        [&ps, missing](Object *, const void *const *args, void *) {
		        const std::string name = name_of(args, "ProjectSettings.set_as_basic");
		        // A ptrcall bool is a single byte here, and any nonzero value counts as true.
		        const bool basic = *static_cast<const uint8_t *>(arg(args, 1, "ProjectSettings.set_as_basic")) != 0;
		        if (missing(name, "ProjectSettings::set_as_basic")) {
			        return;
		        }
		        std::lock_guard lock(ps.mutex);
		        ps.props[name].basic = basic;
	        });
	add_bind("ProjectSettings", "set_restart_if_changed", 2678287736, false,
	        [&ps, missing](Object *, const void *const *args, void *) {
		        const std::string name = name_of(args, "ProjectSettings.set_restart_if_changed");
		        const bool restart =
		                *static_cast<const uint8_t *>(arg(args, 1, "ProjectSettings.set_restart_if_changed")) != 0;
		        if (missing(name, "ProjectSettings::set_restart_if_changed")) {
			        return;
		        }
		        std::lock_guard lock(ps.mutex);
		        ps.props[name].restart_if_changed = restart;
	        });
	// ProjectSettings::_add_property_info_bind.
	add_bind("ProjectSettings", "add_property_info", 4155329257, false,
	        [this, &ps](Object *, const void *const *args, void *) {
		        const void *info = arg(args, 0, "ProjectSettings.add_property_info");
		        const Var *name = entry(info, "name");
		        const Var *type = entry(info, "type");
		        if (name == nullptr) {
			        engine_error(
			                "Property info is missing \"name\" field.", "ProjectSettings::_add_property_info_bind");
			        return;
		        }
		        if (type == nullptr) {
			        engine_error(
			                "Property info is missing \"type\" field.", "ProjectSettings::_add_property_info_bind");
			        return;
		        }
		        // Only a warning: the call goes on, and the recorded info keeps its usage of 0.
		        if (entry(info, "usage") != nullptr) {
			        Message m;
			        m.description = "\"usage\" is not supported in add_property_info().";
			        m.function = "ProjectSettings::_add_property_info_bind";
			        m.file = "fake_engine";
			        output(Output::warning, std::move(m));
		        }
		        ArgInfo data;
		        data.name = encode_utf8(var_stringify(name));
		        data.type = static_cast<gde::VariantType>(var_to_int(type));
		        // `hint` and `hint_string` are optional and stay 0 and empty when the dictionary
		        // lacks them.
		        if (const Var *hint = entry(info, "hint")) {
			        data.hint = static_cast<uint32_t>(var_to_int(hint));
		        }
		        if (const Var *hint_string = entry(info, "hint_string")) {
			        data.hint_string = encode_utf8(var_stringify(hint_string));
		        }
		        // A unique_lock, because the error branches below release the mutex before they
		        // report.
		        std::unique_lock lock(ps.mutex);
		        auto it = ps.props.find(data.name);
		        if (it == ps.props.end()) {
			        lock.unlock();
			        engine_error("Condition \"!props.has(pinfo.name)\" is true.",
			                "ProjectSettings::_add_property_info_bind");
			        return;
		        }
		        // Tested after the lookup, so a call wrong in both ways reports the missing
		        // setting. With the maximum of 39 that the message names, 38 is the last type
		        // accepted.
		        if (data.type < 0 || data.type >= gde::TYPE_VARIANT_MAX) {
			        lock.unlock();
			        engine_error("Index pinfo.type = " + std::to_string(data.type) +
			                             " is out of bounds (Variant::VARIANT_MAX = 39).",
			                "ProjectSettings::_add_property_info_bind");
			        return;
		        }
		        it->second.has_info = true;
		        it->second.info = std::move(data);
	        });

	auto *object = new Object;
	// Needs the class added at the top of this function.
	object->native_class = find_class("ProjectSettings");
	object->id = next_id.fetch_add(1);
	object->engine_owned = true;
	{
		std::lock_guard lock(objects_mutex);
		// Without this entry check_object would take the singleton for a freed object. The object
		// itself holds no settings; the binds ignore it and use `ps`.
		objects.insert(object);
	}
	ps.object = object;
}

} // namespace fake::detail

namespace fake {

using namespace detail;

void Engine::set_project_setting(const std::string &name, const Value &value) {
	// A nil value removes the setting, as it does through the library's set_setting.
	state().project_settings.set(name, store_value(value.raw(), "Engine::set_project_setting"));
}

std::optional<ProjectSettingRecord> Engine::project_setting(const std::string &name) const {
	const ProjectSettingsData &ps = state_->project_settings;
	std::lock_guard lock(ps.mutex);
	auto it = ps.props.find(name);
	if (it == ps.props.end()) {
		return std::nullopt;
	}
	const ProjectSettingData &data = it->second;
	// The record is filled under the lock and returned by value, so later changes to the store do
	// not reach it.
	ProjectSettingRecord record;
	load_value(record.value.raw(), data.value);
	if (data.has_initial) {
		// The optional needs a Value in it before raw() can be written to. It stays empty when no
		// initial value was set, which differs from holding a nil one.
		record.initial.emplace();
		load_value(record.initial->raw(), data.initial);
	}
	record.basic = data.basic;
	record.restart_if_changed = data.restart_if_changed;
	if (data.has_info) {
		record.info = data.info;
	}
	return record;
}

std::vector<std::string> Engine::project_setting_names() const {
	const ProjectSettingsData &ps = state_->project_settings;
	std::lock_guard lock(ps.mutex);
	// The map iterates by name, so the order goes first in each pair for the sort to restore the
	// order of creation: b set before a gives (0, b) and (1, a), hence b, a.
	std::vector<std::pair<int, std::string>> ordered;
	for (const auto &[name, data] : ps.props) {
		ordered.emplace_back(data.order, name);
	}
	std::sort(ordered.begin(), ordered.end());
	std::vector<std::string> names;
	for (auto &[order, name] : ordered) {
		names.push_back(std::move(name));
	}
	return names;
}

} // namespace fake
