#include "output/live.h"

#include <utility>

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

} // namespace

LiveChannel::~LiveChannel() {
	stop();
}

void LiveChannel::start(gde::ObjectPtr owner) {
	debugger_ = gde::Debugger::find();
	active_ = debugger_ && debugger_->is_active();
	if (active_) {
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

void LiveChannel::send(std::string json_text, const record::Source *source, uint64_t ticks_msec) {
	if (holding_channel) {
		// Reported from inside our own send on this thread: its number is
		// skipped, so the editor counts it as lost rather than never knowing.
		++next_sequence_;
		return;
	}
	ChannelHold hold(mutex_);
	if (stopped_) {
		return;
	}
	Record record{std::move(json_text), source != nullptr ? *source : record::Source{}};
	// Slow by either measure: few this frame, or none sent for a while (a
	// thread logging while the main thread, which ends frames, is busy).
	const bool slow = sent_this_frame_ < STRAIGHT_PER_FRAME || ticks_msec - last_post_ticks_ >= GROUP_AGE_MSEC;
	if (group_.empty() && slow) {
		++sent_this_frame_;
		last_post_ticks_ = ticks_msec;
		post(&record, 1);
		queue_end_of_frame();
		return;
	}
	// A large record doesn't take a group over the engine's message limit with it.
	if (!group_.empty() && group_bytes_ + record.json_text.size() > GROUP_BYTES) {
		send_group();
	}
	if (group_.empty()) {
		group_start_ticks_ = ticks_msec;
	}
	group_bytes_ += record.json_text.size();
	group_.push_back(std::move(record));
	if (group_.size() >= GROUP_RECORDS || group_bytes_ >= GROUP_BYTES ||
	        ticks_msec - group_start_ticks_ >= GROUP_AGE_MSEC) {
		last_post_ticks_ = ticks_msec;
		send_group();
	}
	queue_end_of_frame();
}

void LiveChannel::post(const Record *records, size_t count) {
	gde::Array data;
	data.push_int(int64_t(next_sequence_));
	next_sequence_ += count;
	gde::Array list;
	for (size_t i = 0; i < count; ++i) {
		const Record &record = records[i];
		gde::Array item;
		item.push_string(record.json_text);
		item.push_string(record.source.file);
		item.push_int(int64_t(record.source.line));
		item.push_string(record.source.function);
		list.push_array(item);
	}
	data.push_array(list);
	debugger_->send_message(RECORDS_MESSAGE, data);
}

void LiveChannel::send_group() {
	if (group_.empty()) {
		return;
	}
	post(group_.data(), group_.size());
	group_.clear();
	group_bytes_ = 0;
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
