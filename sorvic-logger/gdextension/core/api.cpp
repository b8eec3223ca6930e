/*
 * Defines the tables through which the binding layer reaches the engine, with the lookups and the
 * error output built on them. The lookups index `binds` by enum value without a range check and
 * return null for an entry that isn't filled. Errors and warnings share one helper, which counts
 * its depth per thread so that reporting_on_this_thread can recognise the library's own output.
 */
#include "gdextension/core/api.h"

#include <string>

namespace gde {

InterfaceTable api;
TypeFunctions types;
ClassLibraryPtr library = nullptr;
BindTable binds;

namespace {

thread_local int reporting_depth = 0;

void report(PrintError printer, std::string_view text, const char *function, const char *file, int32_t line) {
	if (printer == nullptr) {
		return;
	}
	// The printer needs a terminated string, which a string_view doesn't promise. Copying before
	// the count rises means a failed allocation leaves it unchanged.
	const std::string description(text);
	++reporting_depth;
	printer(description.c_str(), function, file, line, 0);
	--reporting_depth;
}

} // namespace

bool is_instance_of(ConstObjectPtr object, KnownClass known) {
	void *tag = binds.class_tags[size_t(known)];
	// A class whose tag is unset matches no object.
	return object != nullptr && tag != nullptr && api.object_cast_to(object, tag) != nullptr;
}

MethodBindPtr method(EngineMethod id) {
	return binds.methods[size_t(id)];
}

PtrBuiltInMethod builtin(BuiltinMethod id) {
	return binds.builtins[size_t(id)];
}

PtrUtilityFunction utility(UtilityFunction id) {
	return binds.utilities[size_t(id)];
}

void report_error(std::string_view text, const char *function, SourceSite where) {
	report(api.print_error, text, function, where.file_name(), int32_t(where.line()));
}

void report_error_at(std::string_view text, const char *function, const char *file, int32_t line) {
	report(api.print_error, text, function, file, line);
}

void report_warning_at(std::string_view text, const char *function, const char *file, int32_t line) {
	report(api.print_warning, text, function, file, line);
}

void report_warning(std::string_view text, const char *function, SourceSite where) {
	report(api.print_warning, text, function, where.file_name(), int32_t(where.line()));
}

bool reporting_on_this_thread() {
	return reporting_depth > 0;
}

} // namespace gde
