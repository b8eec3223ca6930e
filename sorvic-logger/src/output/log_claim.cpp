#include "output/log_claim.h"

#include "gdextension/classes/engine.h"
#include "output/report_sites.h"
#include "record/console_text.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace sorvic_logger::output {

namespace {

constexpr std::string_view USER_PREFIX = "user://";
constexpr std::string_view CLAIM_SUFFIX = ".claim"; // not ".jsonl": log listings never show it
constexpr std::string_view PID_FILE = "/pid";

// The instances of one log path that are expected at most: a claim taken past
// them is reported, so that claims left behind can be removed. Past them, up to
// the last number, the next free one is taken all the same.
constexpr int MAX_INSTANCES = 64;
constexpr int LAST_INSTANCE = MAX_INSTANCES * 16;
// Inside a claim, while one instance takes it over from a process that is gone:
// followed by that process's id, so that it never names another takeover.
constexpr std::string_view TAKEOVER_STEP = "/taken-from-";

std::string instance_file(std::string_view base, int n) {
	if (n == 1) {
		return std::string(base);
	}
	std::string number(INSTANCE_MARK);
	number += std::to_string(n);
	return before_extension(base, number);
}

std::string claim_folder(const std::string &file) {
	return file + std::string(CLAIM_SUFFIX);
}

std::string pid_path(const std::string &folder) {
	return folder + std::string(PID_FILE);
}

// The claim's pid file, held open for the claim's life: Windows removes no open file.
gde::FileHandle write_owner(const std::string &folder) {
	gde::FileHandle pid_file = gde::FileHandle::open(pid_path(folder), gde::FileHandle::WRITE_READ);
	if (pid_file) {
		pid_file.store_buffer(std::to_string(gde::process_id()));
		pid_file.flush();
	}
	return pid_file;
}

// The process id a claim names; 0 when it names none (yet: it is being made).
int64_t owner_of(const std::string &folder) {
	const std::string path = pid_path(folder);
	if (!gde::FileHandle::exists(path)) {
		return 0;
	}
	const std::string text = gde::FileHandle::read_text(path);
	int64_t pid = 0;
	const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
	return error == std::errc() && end == text.data() + text.size() ? pid : 0;
}

// Whether a claim this process made is still its own: on Windows the pid file
// it holds open keeps the folder from going; elsewhere the folder may have
// been cleared and claimed again by another instance, whose id it then names.
bool still_owned(const std::string &folder) {
#if defined(_WIN32)
	return gde::dir_exists(folder);
#else
	return owner_of(folder) == gde::process_id();
#endif
}

// Whether `owner`, which made a claim, is gone for all this process can tell
// before the takeover. The engine's OS.is_process_running knows its own child
// processes only, so: on Linux and Android the system lists running processes
// under /proc; on Windows a running owner holds its pid file open, which the
// takeover then can't remove; elsewhere a claim can't be told from a running
// one, and is never taken over.
bool may_be_gone(int64_t owner) {
#if defined(__linux__)
	std::string process = "/proc/";
	process += std::to_string(owner);
	return !gde::dir_exists(process);
#elif defined(_WIN32)
	(void)owner;
	return true;
#else
	(void)owner;
	return false;
#endif
}

// Takes over the claim of `owner`, a process that ended without releasing it
// (a crash), so that only one of the instances starting at once wins; the
// others find the claim in use. The step only one can make is a folder inside
// the claim named after the owner; once it is made the pid file must still
// name the owner (a claim released and made again since it was read is
// another's). The step goes once the pid file names the new owner: one that
// read the old one late may make it again, and then finds it changed.
bool take_over(const std::string &folder, int64_t owner, gde::FileHandle &r_pid_file) {
	if (!may_be_gone(owner)) {
		return false;
	}
	std::string step = folder;
	step += TAKEOVER_STEP;
	step += std::to_string(owner);
	if (gde::make_dir(step) != gde::FileHandle::OK) {
		return false;
	}
	bool won = owner_of(folder) == owner;
#if defined(_WIN32)
	// Windows removes no open file: a running owner keeps its pid file.
	won = won && gde::remove_file(pid_path(folder)) == gde::FileHandle::OK;
#endif
	if (won) {
		r_pid_file = write_owner(folder);
	}
	gde::remove_file(step);
	return won;
}

enum class Outcome { taken, in_use, unusable };

void report_all_claimed(const std::string &base, const std::string &file) {
	std::string text = "Every instance file of ";
	text += record::console_text(base);
	text += " up to number ";
	text += std::to_string(MAX_INSTANCES);
	text += " is claimed; writing ";
	text += record::console_text(file);
	text += " (a claim a crashed game left is taken over on Windows, Linux and Android only: remove the .claim "
	        "folders of games that ended)";
	gde::report_warning(text, OPEN_LOG_FILE_SITE);
}

Outcome try_claim(const std::string &folder, gde::FileHandle &r_pid_file) {
	const int64_t made = gde::make_dir(folder);
	if (made == gde::FileHandle::OK) {
		r_pid_file = write_owner(folder);
		return Outcome::taken;
	}
	if (made != gde::FileHandle::ERR_ALREADY_EXISTS) {
		return Outcome::unusable;
	}
	const int64_t owner = owner_of(folder);
	if (owner == 0) {
		return Outcome::in_use; // being made, or held where it can't be read
	}
	if (owner == gde::process_id()) {
		r_pid_file = write_owner(folder); // left by this process id: its own
		return Outcome::taken;
	}
	return take_over(folder, owner, r_pid_file) ? Outcome::taken : Outcome::in_use;
}

} // namespace

void make_folder_for(std::string_view path) {
	if (!path.starts_with(USER_PREFIX)) {
		return;
	}
	const size_t slash = path.find_last_of('/');
	if (slash <= USER_PREFIX.size() - 1) {
		return; // right in user://, which the engine makes
	}
	const std::string folder(path.substr(0, slash));
	if (!gde::dir_exists(folder)) {
		gde::make_dir_recursive(folder); // a failure shows when the file is opened
	}
}

InstanceClaim::InstanceClaim(InstanceClaim &&other) noexcept :
        folder_(std::exchange(other.folder_, {})), number_(std::exchange(other.number_, 0)),
        pid_file_(std::move(other.pid_file_)) {}

InstanceClaim &InstanceClaim::operator=(InstanceClaim &&other) noexcept {
	if (this != &other) {
		release();
		folder_ = std::exchange(other.folder_, {});
		number_ = std::exchange(other.number_, 0);
		pid_file_ = std::move(other.pid_file_);
	}
	return *this;
}

std::string InstanceClaim::claim(std::string_view path, bool editor, int first) {
	release();
	if (path.empty() || path.ends_with('/') || path.ends_with('\\')) {
		return std::string(path); // no file name: nothing to claim, and the open fails
	}
	const std::string base =
	        editor ? before_extension(path, std::string(INSTANCE_MARK) + std::string(EDITOR_INSTANCE_NAME))
	               : std::string(path);
	make_folder_for(base);
	for (int n = std::max(first, 1); n <= LAST_INSTANCE; ++n) {
		std::string file = instance_file(base, n);
		std::string folder = claim_folder(file);
		switch (try_claim(folder, pid_file_)) {
			case Outcome::taken:
				folder_ = std::move(folder);
				number_ = n;
				if (n > MAX_INSTANCES && first <= MAX_INSTANCES) {
					report_all_claimed(base, file);
				}
				return file;
			case Outcome::in_use:
				break;
			case Outcome::unusable:
				return base;
		}
	}
	return {};
}

bool InstanceClaim::renew() {
	if (!held() || still_owned(folder_)) {
		return true;
	}
	if (gde::dir_exists(folder_)) {
		return false; // claimed by another instance since
	}
	make_folder_for(folder_); // it may have gone with the log folder
	if (gde::make_dir(folder_) != gde::FileHandle::OK) {
		return false;
	}
	pid_file_ = write_owner(folder_);
	return true;
}

void InstanceClaim::release() {
	if (!held()) {
		return;
	}
	const bool own = still_owned(folder_); // asked while the pid file is still held
	pid_file_ = gde::FileHandle();         // closed first: Windows removes no open file
	if (own) {
		gde::remove_file(pid_path(folder_));
		gde::remove_file(folder_);
	}
	folder_.clear();
	number_ = 0;
}

} // namespace sorvic_logger::output
