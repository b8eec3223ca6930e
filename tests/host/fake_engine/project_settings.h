// The fake's ProjectSettings store: what the engine keeps per setting.
#pragma once

#include "internal.h"

#include <map>
#include <mutex>
#include <string>

namespace fake::detail {

// A setting's value as the fake keeps it: the types a project file holds.
struct StoredValue {
	int32_t type = gde::TYPE_NIL;
	int64_t number = 0; // bool and int
	double real = 0;
	float pair[2] = {0, 0}; // Vector2
	std::string text;       // String and StringName
};

StoredValue store_value(const Var *v, const char *where);
void load_value(Var *r, const StoredValue &value);

struct ProjectSettingData {
	StoredValue value;
	bool has_initial = false;
	StoredValue initial;
	bool basic = false;
	bool restart_if_changed = false;
	bool has_info = false;
	ArgInfo info;
	int order = 0;
};

struct ProjectSettingsData {
	mutable std::mutex mutex;
	std::map<std::string, ProjectSettingData> props;
	int next_order = 0;
	Object *object = nullptr;

	// ProjectSettings::set: nil erases, a new name comes last in order.
	void set(const std::string &name, const StoredValue &value);
};

} // namespace fake::detail
