// "LogBuilder": the script object that holds a pending entry while a script
// chains level and attach calls; the entry is released when the engine frees it.
#pragma once

#include "gdextension/core/class_binding.h"
#include "pipeline/builder.h"
#include "script_api/level_arg.h"

#include <optional>
#include <string>

namespace sorvic_logger::script_api {

inline constexpr char LOG_BUILDER_CLASS_NAME[] = "LogBuilder";
// A "LogBuilder" handed to the script with one new reference.
using BuilderResult = gde::ObjectResultOf<LOG_BUILDER_CLASS_NAME>;

class LogBuilderGd final : public gde::ExclusiveInstance {
public:
	explicit LogBuilderGd(gde::ObjectPtr owner) : ExclusiveInstance(owner) {}

	// The room of the last builder freed is kept for the next one: a script
	// that lets each entry go before it starts the next makes builders without
	// the allocator. Kept while the library is open (open_builder_room()).
	static void *operator new(size_t size);
	static void operator delete(void *room) noexcept;

	BuilderResult verbose(gde::StringArg message);
	BuilderResult info(gde::StringArg message);
	BuilderResult warning(gde::StringArg message);
	BuilderResult error(gde::StringArg message);
	BuilderResult fatal(gde::StringArg message);
	BuilderResult attach(gde::StringArg key, gde::VariantArg value);
	BuilderResult attach_dict(gde::DictionaryArg data);

	// Absent in a builder a script made itself: such a builder is inert.
	std::optional<pipeline::LogBuilder> pending;

private:
	BuilderResult set_level(record::Level level, gde::StringArg message);
	BuilderResult self() const { return {{owner()}}; }
};

// The static starters of "Log".
BuilderResult start_write(gde::VariantArg tag);
BuilderResult start_tag(gde::NodeArg node);
BuilderResult start_tagged(gde::VariantArg tag, record::Level level, gde::StringArg message);
BuilderResult start_verbose(gde::VariantArg tag, gde::StringArg message);
BuilderResult start_info(gde::VariantArg tag, gde::StringArg message);
BuilderResult start_warning(gde::VariantArg tag, gde::StringArg message);
BuilderResult start_error(gde::VariantArg tag, gde::StringArg message);
BuilderResult start_fatal(gde::VariantArg tag, gde::StringArg message);

extern const gde::ClassDef LOG_BUILDER_CLASS;

// The kept rooms of LogBuilderGd and of its entry's first pairs: kept from the
// library's start, and let go at its end, after which every room goes back to
// the allocator.
void open_builder_room();
void close_builder_room();

} // namespace sorvic_logger::script_api
