// Interface functions looked up by name as the library does, and a StringName
// the test owns, for tests that drive the fake engine directly.
#pragma once

#include "fake_engine.h"

#include <gtest/gtest.h>

namespace host_test {

template <typename F>
F fn(const char *name) {
	auto p = reinterpret_cast<F>(fake::Engine::get_proc_address(name));
	EXPECT_NE(p, nullptr) << name;
	return p;
}

// A StringName the test owns, built through the interface.
struct Name {
	void *slot = nullptr;
	explicit Name(const char *text) {
		fn<gde::StringNameNewWithUtf8CharsAndLen>("string_name_new_with_utf8_chars_and_len")(&slot, text, -1);
	}
	~Name() { fn<gde::VariantGetPtrDestructor>("variant_get_ptr_destructor")(gde::TYPE_STRING_NAME)(&slot); }
	Name(const Name &) = delete;
	Name &operator=(const Name &) = delete;
};

} // namespace host_test
