#include "output/log_claim.h"

#include "gdextension/classes/engine.h"

#include <charconv>
#include <utility>

namespace sorvic_logger::output {

namespace {

constexpr std::string_view USER_PREFIX = "user://";
constexpr std::string_view EDITOR_SUFFIX = "-editor";
constexpr std::string_view CLAIM_SUFFIX = ".claim"; // not ".jsonl": log listings never show it
constexpr std::string_view PID_FILE = "/pid";
// Instances of one log path looked at before giving up.
constexpr int MAX_INSTANCES = 64;

std::string instance_file(std::string_view base, int n) {
	if (n == 1) {
		return std::string(base);
	}
	std::string number = "-";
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

// Whether the process that made a claim still runs. The engine's
// OS.is_process_running knows its own child processes only, so: on Windows a
// running owner holds the pid file open, which can't be removed then (removing
// it is the first step of taking the claim over); on Linux and Android the
// system lists running processes under /proc; elsewhere a claim is never
// taken for stale (its instance number is skipped).
bool owner_running(const std::string &folder, int64_t owner) {
#if defined(_WIN32)
	(void)owner;
	return gde::remove_file(pid_path(folder)) != gde::FileHandle::OK;
#elif defined(__linux__)
	(void)folder;
	std::string process = "/proc/";
	process += std::to_string(owner);
	return gde::dir_exists(process);
#else
	(void)folder;
	(void)owner;
	return true;
#endif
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

enum class Outcome { taken, in_use, unusable };

Outcome try_claim(const std::string &folder, gde::FileHandle &r_pid_file) {
	int64_t made = gde::make_dir(folder);
	if (made == gde::FileHandle::ERR_ALREADY_EXISTS) {
		const int64_t owner = owner_of(folder);
		if (owner == 0) {
			return Outcome::in_use; // being made, or held where it can't be read
		}
		if (owner != gde::process_id()) {
			if (owner_running(folder, owner)) {
				return Outcome::in_use;
			}
			// Left by a process that ended without releasing it (a crash): taken
			// over, unless another instance takes it over first.
			gde::remove_file(pid_path(folder));
			gde::remove_file(folder);
			made = gde::make_dir(folder);
			if (made != gde::FileHandle::OK) {
				return Outcome::in_use;
			}
		} else {
			made = gde::FileHandle::OK; // left by this process: its own
		}
	}
	if (made != gde::FileHandle::OK) {
		return Outcome::unusable;
	}
	r_pid_file = write_owner(folder);
	return Outcome::taken;
}

} // namespace

std::string before_extension(std::string_view path, std::string_view text) {
	const size_t name_start = path.find_last_of("/\\") + 1; // 0 when there is no folder
	const size_t dot = path.rfind('.');
	const size_t split = dot != std::string_view::npos && dot > name_start ? dot : path.size();
	std::string name(path.substr(0, split));
	name += text;
	name += path.substr(split);
	return name;
}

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
        folder_(std::exchange(other.folder_, {})), pid_file_(std::move(other.pid_file_)) {}

InstanceClaim &InstanceClaim::operator=(InstanceClaim &&other) noexcept {
	if (this != &other) {
		release();
		folder_ = std::exchange(other.folder_, {});
		pid_file_ = std::move(other.pid_file_);
	}
	return *this;
}

std::string InstanceClaim::claim(std::string_view path, bool editor) {
	release();
	if (path.empty() || path.ends_with('/') || path.ends_with('\\')) {
		return std::string(path); // no file name: nothing to claim, and the open fails
	}
	const std::string base = editor ? before_extension(path, EDITOR_SUFFIX) : std::string(path);
	make_folder_for(base);
	for (int n = 1; n <= MAX_INSTANCES; ++n) {
		std::string file = instance_file(base, n);
		std::string folder = claim_folder(file);
		switch (try_claim(folder, pid_file_)) {
			case Outcome::taken:
				folder_ = std::move(folder);
				return file;
			case Outcome::in_use:
				break;
			case Outcome::unusable:
				return base;
		}
	}
	return {};
}

void InstanceClaim::renew() {
	if (!held() || gde::dir_exists(folder_)) {
		return;
	}
	make_folder_for(folder_); // it may have gone with the log folder
	if (gde::make_dir(folder_) == gde::FileHandle::OK) {
		pid_file_ = write_owner(folder_);
	}
}

void InstanceClaim::release() {
	if (!held()) {
		return;
	}
	pid_file_ = gde::FileHandle(); // closed first: Windows removes no open file
	gde::remove_file(pid_path(folder_));
	gde::remove_file(folder_);
	folder_.clear();
}

} // namespace sorvic_logger::output
