#include "script_api/builder_gd.h"

#include "gdextension/classes/engine.h"
#include "gdextension/classes/script_frames.h"
#include "script_api/tag.h"

#include <optional>
#include <utility>

namespace sorvic_logger::script_api {

using record::Level;

namespace {

// Notes the calling script's place when the run asks for it at this level and
// the entry passes the gates now: finding the caller costs more than the rest
// of a dropped entry, so an entry likely to be dropped doesn't ask (its
// callers keep it from here). A builder kept while it is below them gets no
// source, even if the gates are lowered before it is written.
void note_source(pipeline::LogBuilder &entry, Level level) {
	if (!pipeline::wants_source(level) || !pipeline::passes_gates_now(level, entry.tag())) {
		return;
	}
	if (std::optional<gde::ScriptFrame> frame = gde::current_script_frame()) {
		entry.set_source({std::move(frame->file), frame->line, std::move(frame->function)});
	}
}

// The room of the last builder freed.
record::KeptRoom builder_room;

// The script's new builder, its pending entry made in place (not moved there);
// null when no object could be made.
template <typename... Args>
LogBuilderGd *start(Args &&...args) {
	LogBuilderGd *builder = gde::create_instance<LogBuilderGd>(LOG_BUILDER_CLASS);
	if (builder != nullptr) {
		builder->pending.emplace(std::forward<Args>(args)...);
	}
	return builder;
}

BuilderResult handed(const LogBuilderGd *builder) {
	return builder != nullptr ? BuilderResult{{builder->owner()}} : BuilderResult{};
}

} // namespace

void *LogBuilderGd::operator new(size_t size) {
	return builder_room.take(size);
}

void LogBuilderGd::operator delete(void *room) noexcept {
	builder_room.give(room);
}

void open_builder_room() {
	builder_room.open();
	record::Attached::first_room().open();
}

void close_builder_room() {
	builder_room.close();
	record::Attached::first_room().close();
}

BuilderResult LogBuilderGd::set_level(Level level, gde::StringArg message) {
	if (pending) {
		if (pipeline::likely_dropped(level)) {
			pending->set_level_unread(level, message.string);
		} else {
			pending->set_level(level, gde::to_utf8(message.string));
			note_source(*pending, level);
		}
	}
	return self();
}

BuilderResult LogBuilderGd::verbose(gde::StringArg message) {
	return set_level(Level::VERBOSE, message);
}

BuilderResult LogBuilderGd::info(gde::StringArg message) {
	return set_level(Level::INFO, message);
}

BuilderResult LogBuilderGd::warning(gde::StringArg message) {
	return set_level(Level::WARNING, message);
}

BuilderResult LogBuilderGd::error(gde::StringArg message) {
	return set_level(Level::ERROR, message);
}

BuilderResult LogBuilderGd::fatal(gde::StringArg message) {
	return set_level(Level::FATAL, message);
}

BuilderResult LogBuilderGd::attach(gde::StringArg key, gde::VariantArg value) {
	// Read here rather than by the call's argument: the text then moves once, into its pair.
	std::string key_text = gde::to_utf8(key.string);
	if (pending) {
		pending->attach(std::move(key_text), gde::stringify(value.value));
	}
	return self();
}

BuilderResult LogBuilderGd::attach_dict(gde::DictionaryArg data) {
	if (pending) {
		gde::for_each_pair(data.dictionary, [this](gde::ConstVariantPtr key, gde::ConstVariantPtr value) {
			pending->attach(gde::stringify(key), gde::stringify(value));
		});
	}
	return self();
}

BuilderResult start_write(gde::VariantArg tag) {
	return handed(start(script_api::extract_tag_from_variant(tag.value)));
}

BuilderResult start_tag(gde::NodeArg node) {
	std::string text = script_api::UNKNOWN_TAG;
	if (node.node != nullptr) {
		const gde::ScriptOf attached(node.node);
		text = attached.script() != nullptr ? script_api::extract_class_name_from_script(attached.script())
		                                    : gde::node_name(node.node);
	}
	return handed(start(std::move(text)));
}

BuilderResult start_tagged(gde::VariantArg tag, Level level, gde::StringArg message) {
	// An entry likely to be dropped keeps its Strings unread (kept in their
	// place: a String moves only by a copy): their text is the same read now or
	// at the release. A tag of another kind is derived at once, as an object may
	// be gone by then.
	LogBuilderGd *builder = nullptr;
	if (pipeline::likely_dropped(level)) {
		const bool string_tag = gde::variant_type(tag.value) == gde::TYPE_STRING;
		builder = string_tag ? start() : start(script_api::extract_tag_from_variant(tag.value));
		if (builder != nullptr) {
			if (string_tag) {
				builder->pending->set_tag_unread(gde::variant_string(tag.value));
			}
			builder->pending->set_level_unread(level, message.string);
		}
	} else {
		builder = start(script_api::extract_tag_from_variant(tag.value), level, gde::to_utf8(message.string));
		if (builder != nullptr) {
			note_source(*builder->pending, level);
		}
	}
	return handed(builder);
}

BuilderResult start_verbose(gde::VariantArg tag, gde::StringArg message) {
	return start_tagged(tag, Level::VERBOSE, message);
}

BuilderResult start_info(gde::VariantArg tag, gde::StringArg message) {
	return start_tagged(tag, Level::INFO, message);
}

BuilderResult start_warning(gde::VariantArg tag, gde::StringArg message) {
	return start_tagged(tag, Level::WARNING, message);
}

BuilderResult start_error(gde::VariantArg tag, gde::StringArg message) {
	return start_tagged(tag, Level::ERROR, message);
}

BuilderResult start_fatal(gde::VariantArg tag, gde::StringArg message) {
	return start_tagged(tag, Level::FATAL, message);
}

namespace {

constexpr gde::MethodRow LOG_BUILDER_METHODS[] = {
        gde::method<&LogBuilderGd::verbose>(
                "verbose", {"message"}, "Makes this a verbose entry with [code]message[/code]."),
        gde::method<&LogBuilderGd::info>("info", {"message"}, "Makes this an info entry with [code]message[/code]."),
        gde::method<&LogBuilderGd::warning>(
                "warning", {"message"}, "Makes this a warning entry with [code]message[/code]."),
        gde::method<&LogBuilderGd::error>("error", {"message"}, "Makes this an error entry with [code]message[/code]."),
        gde::method<&LogBuilderGd::fatal>("fatal", {"message"}, "Makes this a fatal entry with [code]message[/code]."),
        gde::method<&LogBuilderGd::attach>("attach", {"key", "value"}, "Attach a single key-value pair"),
        gde::method<&LogBuilderGd::attach_dict>(
                "attach_dict", {"data"}, "Attach multiple key-value pairs from a Dictionary"),
};

constexpr char LOG_BUILDER_CLASS_DOC[] =
        "A log entry being built, returned by the [code]Log[/code] methods that start an entry, such as "
        "[code]Log.write()[/code] and [code]Log.info()[/code].[br][br]Each method returns the builder, so calls "
        "chain. The entry is written when the builder is freed.[br][br][codeblock lang=gdscript]Log.write(\""
        "Network\").info(\"Connected\").attach(\"port\", 8080)[/codeblock]";

} // namespace

extern const gde::ClassDef LOG_BUILDER_CLASS;
const gde::ClassDef LOG_BUILDER_CLASS{LOG_BUILDER_CLASS_NAME, "RefCounted", false,
        &gde::create_callback<LogBuilderGd, LOG_BUILDER_CLASS>, &gde::free_callback<LogBuilderGd, LOG_BUILDER_CLASS>,
        LOG_BUILDER_METHODS, {}, {}, LOG_BUILDER_CLASS_DOC};

} // namespace sorvic_logger::script_api
