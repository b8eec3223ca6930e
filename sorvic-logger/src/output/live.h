// The live channel to the editor: while the engine's debugger is active (a run
// from the editor, on this machine or a device), each record also goes to the
// editor as a debugger message. Records that come slowly go one by one, at
// once; when many come in one frame they go in groups, the rest at the end of
// the frame through the engine's message queue. No thread and no per-frame
// work of our own: the engine's debugger sends from its own thread.
//
// Memory: the engine's queue holds at most its limit of messages, whatever the
// debugger reads, and it drops what comes beyond it. Each message holds at
// most `message_bytes()` of UTF-8 text (a PackedByteArray, not engine Strings
// at four bytes a character), so what the channel leaves in the engine's queue
// stays within MEMORY_BOUND; a record longer than a message goes in parts.
#pragma once

#include "gdextension/classes/debugger.h"
#include "record/entry.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace sorvic_logger::output {

// Data: [first_sequence, lines, first_offset]. `lines` is a PackedByteArray of
// UTF-8 JSON lines, each the record's line in the log file (with its "source"
// member when the record knows where a script made it) and its line feed.
// Sequence numbers count the records sent in this process from 0: a gap is
// what the engine's bounded queue dropped. A record too long for one message
// goes on in the next ones: a message's last line may lack its line feed, and
// `first_offset` is where in the record of `first_sequence` its bytes begin
// (0 at the start of a record).
inline constexpr std::string_view RECORDS_MESSAGE = "sorvic_logger:records";

// Records sent one by one in a frame before the rest of it is grouped.
inline constexpr uint32_t STRAIGHT_PER_FRAME = 16;
// A group goes as soon as it holds this many records or a message's bytes of
// text, or its first record is this old; and a record after this long without
// a message goes alone, whatever the frame.
inline constexpr size_t GROUP_RECORDS = 256;
inline constexpr uint64_t GROUP_AGE_MSEC = 50;
// The most text of ours the engine's full queue may hold.
inline constexpr size_t MEMORY_BOUND = size_t(64) << 20;
// The engine's queue limit when its setting can't be read, and the setting.
inline constexpr int64_t ENGINE_QUEUE_DEFAULT = 2048;
inline constexpr std::string_view ENGINE_QUEUE_SETTING = "network/limits/debugger/max_queued_messages";
// A message's text, however the engine's queue limit is set.
inline constexpr size_t MESSAGE_BYTES_MIN = size_t(4) << 10;
inline constexpr size_t MESSAGE_BYTES_MAX = size_t(1) << 20;

// The text a message may hold when the engine queues at most `queue_limit`.
size_t message_bytes_for(int64_t queue_limit);

class LiveChannel {
public:
	LiveChannel() = default;
	LiveChannel(const LiveChannel &) = delete;
	LiveChannel &operator=(const LiveChannel &) = delete;
	~LiveChannel();

	// Asks the engine once whether its debugger is active, and how many
	// messages its queue holds; `owner` is the object the end-of-frame call
	// belongs to.
	void start(gde::ObjectPtr owner);
	// Sends what is grouped; nothing is sent after it.
	void stop();
	// Read without a lock: set once, before any entry.
	bool active() const { return active_; }
	size_t message_bytes() const { return message_bytes_; }
	// One record: its line of the log file (the line feed included), where a
	// script made it when its line doesn't say so already, and its ticks. Any thread.
	void send(std::string_view json_line, const record::Source *source, uint64_t ticks_msec);

private:
	// The following run with mutex_ held.
	void post(std::string_view lines, uint64_t first_sequence, size_t first_offset);
	void post_in_parts(std::string_view line);
	void send_group();
	void queue_end_of_frame();
	static void end_of_frame(void *context);

	bool active_ = false;
	size_t message_bytes_ = MESSAGE_BYTES_MAX;
	std::optional<gde::Debugger> debugger_;
	std::optional<gde::String> message_name_; // RECORDS_MESSAGE
	std::optional<gde::DeferredCall> end_of_frame_call_;

	std::mutex mutex_;
	bool stopped_ = false;
	uint64_t next_sequence_ = 0;
	uint32_t sent_this_frame_ = 0;
	bool call_queued_ = false;
	// The lines of the group, and how many.
	std::string group_;
	size_t group_records_ = 0;
	uint64_t group_start_ticks_ = 0;
	uint64_t last_post_ticks_ = 0;
	// The line of one record, with its source put in.
	std::string line_;
};

} // namespace sorvic_logger::output
