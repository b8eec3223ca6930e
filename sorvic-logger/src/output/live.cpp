#include "output/live.h"

#include "gdextension/classes/project_settings.h"

#include <algorithm>

namespace sorvic_logger::output {

namespace {

// Set while this thread holds a channel's lock: a record made by what the
// engine reports meanwhile can't wait for it.
thread_local bool holding_channel = false;

class ChannelHold {
public:
	explicit ChannelHold(std::mutex &mutex) : lock_(mutex) { holding_channel = true; }
	~ChannelHold() { holding_channel = false; }
	ChannelHold(const ChannelHold &) = delete;
	ChannelHold &operator=(const ChannelHold &) = delete;

private:
	std::lock_guard<std::mutex> lock_;
};

int64_t engine_queue_limit() {
	const std::optional<gde::ProjectSettings> project = gde::ProjectSettings::find();
	if (!project || !project->has_setting(ENGINE_QUEUE_SETTING)) {
		return ENGINE_QUEUE_DEFAULT;
	}
	gde::Variant value;
	project->get_setting(ENGINE_QUEUE_SETTING, value.ptr());
	return gde::variant_type(value.ptr()) == gde::TYPE_INT ? gde::variant_to_int(value.ptr()) : ENGINE_QUEUE_DEFAULT;
}

} // namespace

size_t message_bytes_for(int64_t queue_limit) {
	if (queue_limit <= 0) {
		queue_limit = ENGINE_QUEUE_DEFAULT;
	}
	return std::clamp(MEMORY_BOUND / size_t(queue_limit), MESSAGE_BYTES_MIN, MESSAGE_BYTES_MAX);
}

LiveChannel::~LiveChannel() {
	stop();
}

void LiveChannel::start(gde::ObjectPtr owner) {
	debugger_ = gde::Debugger::find();
	active_ = debugger_ && debugger_->is_active();
	if (active_) {
		message_bytes_ = message_bytes_for(engine_queue_limit());
		message_name_.emplace(RECORDS_MESSAGE);
		end_of_frame_call_.emplace(owner, &LiveChannel::end_of_frame, this);
	}
}

void LiveChannel::stop() {
	if (!active_) {
		return;
	}
	ChannelHold hold(mutex_);
	if (stopped_) {
		return;
	}
	send_group();
	stopped_ = true;
	end_of_frame_call_.reset();
}

void LiveChannel::send(std::string_view json_line, const record::Source *source, uint64_t ticks_msec) {
	if (holding_channel) {
		// Reported from inside our own send on this thread: its number is
		// skipped, so the editor counts it as lost rather than never knowing.
		++next_sequence_;
		return;
	}
	ChannelHold hold(mutex_);
	if (stopped_ || json_line.size() < 2) {
		return;
	}
	std::string_view line = json_line;
	if (source != nullptr) {
		// The live record says where it was made; the file's says so only when asked to.
		line_.assign(json_line.substr(0, json_line.size() - 2));
		record::append_source_member(line_, *source);
		line_ += "}\n";
		line = line_;
	}
	// Slow by either measure: few this frame, or none sent for a while (a
	// thread logging while the main thread, which ends frames, is busy).
	const bool slow = sent_this_frame_ < STRAIGHT_PER_FRAME || ticks_msec - last_post_ticks_ >= GROUP_AGE_MSEC;
	if (line.size() > message_bytes_) {
		send_group();
		last_post_ticks_ = ticks_msec;
		post_in_parts(line);
	} else if (group_records_ == 0 && slow) {
		++sent_this_frame_;
		last_post_ticks_ = ticks_msec;
		post(line, next_sequence_++, 0);
	} else {
		// A record doesn't take a group over a message's size with it.
		if (group_.size() + line.size() > message_bytes_) {
			send_group();
		}
		if (group_records_ == 0) {
			group_start_ticks_ = ticks_msec;
		}
		group_ += line;
		++group_records_;
		if (group_records_ >= GROUP_RECORDS || group_.size() >= message_bytes_ ||
		        ticks_msec - group_start_ticks_ >= GROUP_AGE_MSEC) {
			last_post_ticks_ = ticks_msec;
			send_group();
		}
	}
	queue_end_of_frame();
}

void LiveChannel::post(std::string_view lines, uint64_t first_sequence, size_t first_offset) {
	gde::Array data;
	data.push_int(int64_t(first_sequence));
	data.push_bytes(gde::PackedBytes(lines));
	data.push_int(int64_t(first_offset));
	debugger_->send_message(*message_name_, data);
}

void LiveChannel::post_in_parts(std::string_view line) {
	const uint64_t sequence = next_sequence_++;
	for (size_t offset = 0; offset < line.size(); offset += message_bytes_) {
		post(line.substr(offset, message_bytes_), sequence, offset);
	}
}

void LiveChannel::send_group() {
	if (group_records_ == 0) {
		return;
	}
	post(group_, next_sequence_, 0);
	next_sequence_ += group_records_;
	group_.clear();
	group_records_ = 0;
}

void LiveChannel::queue_end_of_frame() {
	if (!call_queued_ && end_of_frame_call_) {
		call_queued_ = true;
		end_of_frame_call_->call_deferred();
	}
}

void LiveChannel::end_of_frame(void *context) {
	auto &channel = *static_cast<LiveChannel *>(context);
	ChannelHold hold(channel.mutex_);
	channel.call_queued_ = false;
	channel.sent_this_frame_ = 0;
	if (!channel.stopped_) {
		channel.send_group();
	}
}

} // namespace sorvic_logger::output
