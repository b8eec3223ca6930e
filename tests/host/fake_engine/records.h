// What the fake engine records of an extension class's methods, constants and
// properties: one set of structs, kept by the fake and handed to tests as they are.
#pragma once

#include "gdextension/core/interface.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fake {

struct ArgInfo {
	gde::VariantType type = gde::TYPE_NIL;
	std::string name;
	std::string class_name;
	uint32_t hint = 0;
	std::string hint_string;
	uint32_t usage = 0;
	int32_t metadata = 0;
};

struct MethodRecord {
	std::string name;
	uint32_t flags = 0;
	bool has_return = false;
	ArgInfo return_info;
	std::vector<ArgInfo> args;
	uint32_t default_argument_count = 0;
	bool has_call = false;
	bool has_ptrcall = false;
	bool is_static() const { return (flags & gde::METHOD_FLAG_STATIC) != 0; }
	bool is_const() const { return (flags & gde::METHOD_FLAG_CONST) != 0; }
};

struct ConstantRecord {
	std::string enum_name;
	std::string name;
	int64_t value = 0;
	bool is_bitfield = false;
};

struct PropertyRecord {
	ArgInfo info;
	std::string setter;
	std::string getter;
};

} // namespace fake
