// The live channel to the editor: while the engine's debugger is active (a run
// from the editor, on this machine or a device), each record also goes to the
// editor as a debugger message. Records that come slowly go one by one, at
// once; when many come in one frame they go in groups, the rest at the end of
// the frame through the engine's message queue. No thread and no per-frame
// work of our own: the engine's debugger sends from its own thread.
#pragma once

#include "gdextension/classes/debugger.h"
#include "record/entry.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvic_logger::output {

// Data: [first_sequence, [[json_text, source_file, source_line, source_function], ...]].
// Sequence numbers count the records sent in this process from 0: a gap is
// what the engine's bounded queue dropped.
inline constexpr std::string_view RECORDS_MESSAGE = "sorvic_logger:records";

// Records sent one by one in a frame before the rest of it is grouped.
inline constexpr uint32_t STRAIGHT_PER_FRAME = 16;
// A group goes as soon as it holds this many records or bytes of text (well
// below the engine's 8 MiB message limit), or its first record is this old;
// and a record after this long without a message goes alone, whatever the frame.
inline constexpr size_t GROUP_RECORDS = 256;
inline constexpr size_t GROUP_BYTES = size_t(1) << 20;
inline constexpr uint64_t GROUP_AGE_MSEC = 50;

class LiveChannel {
public:
	LiveChannel() = default;
	LiveChannel(const LiveChannel &) = delete;
	LiveChannel &operator=(const LiveChannel &) = delete;
	~LiveChannel();

	// Asks the engine once whether its debugger is active; `owner` is the
	// object the end-of-frame call belongs to.
	void start(gde::ObjectPtr owner);
	// Sends what is grouped; nothing is sent after it.
	void stop();
	// Read without a lock: set once, before any entry.
	bool active() const { return active_; }
	// One record: its JSON text (its line in the file without the line feed),
	// where it was made, and its ticks. Any thread.
	void send(std::string json_text, const record::Source *source, uint64_t ticks_msec);

private:
	struct Record {
		std::string json_text;
		record::Source source;
	};
	// The following run with mutex_ held.
	void post(const Record *records, size_t count);
	void send_group();
	void queue_end_of_frame();
	static void end_of_frame(void *context);

	bool active_ = false;
	std::optional<gde::Debugger> debugger_;
	std::optional<gde::DeferredCall> end_of_frame_call_;

	std::mutex mutex_;
	bool stopped_ = false;
	uint64_t next_sequence_ = 0;
	uint32_t sent_this_frame_ = 0;
	bool call_queued_ = false;
	std::vector<Record> group_;
	size_t group_bytes_ = 0;
	uint64_t group_start_ticks_ = 0;
	uint64_t last_post_ticks_ = 0;
};

} // namespace sorvic_logger::output
