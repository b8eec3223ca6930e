// FileAccess and the DirAccess statics, as the engine's drivers behave
// (drivers/unix/file_access_unix.cpp, drivers/windows/file_access_windows.cpp,
// drivers/*/dir_access_*.cpp, core/io/file_access.cpp):
// - a file is a C stream with its buffer: a store lands in the buffer, the disk
//   sees it when the buffer fills, on flush, seek, length and close;
// - get_error is the stream's error indicator as the last store or read saw
//   it; flush sets the indicator but not get_error, and the indicator stays;
// - a failed write to the disk drops what the buffer held (glibc and the
//   Windows CRT both do);
// - with save-and-swap on, a WRITE open goes to a temporary file that becomes
//   the file at close; on Windows every open is then for exclusive use (reads
//   share reading);
// - on Windows no open file is renamed or removed.
#include "binds.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace fake::detail {
namespace {

constexpr size_t STREAM_BUFFER = 4096; // what C stdio buffers for a file
// The engine's Error values that this code returns or keeps in last_error; callers compare the
// plain numbers, so they must stay equal to the engine's enum.
constexpr int64_t OK = 0;
constexpr int64_t FAILED = 1;
constexpr int64_t ERR_FILE_CANT_WRITE = 13;
constexpr int64_t ERR_FILE_CANT_READ = 14;
constexpr int64_t ERR_FILE_EOF = 18;
constexpr int64_t ERR_CANT_CREATE = 20;
constexpr int64_t ERR_ALREADY_EXISTS = 32;

// Unchecked downcast for the binds, where self is expected to be a FileAccess already; pointers
// that arrive through the raw interface go through file_arg, which tests the type.
FileAccess *file_of(Object *self) {
	return static_cast<FileAccess *>(self);
}

// Reads the option and not the host system, so Windows sharing rules can be exercised on Linux
// too.
bool windows_rules(const State &s) {
	return s.options.file_rules == FileRules::windows;
}

// Compares paths as text only, with no look at the disk, so it also works for a file that doesn't
// exist yet: /tmp/u/logs/../a.txt and /tmp/u/a.txt give one key.
std::string same_file_key(const std::string &os_path) {
	return std::filesystem::path(os_path).lexically_normal().generic_string();
}

// Hands bytes to the disk: as many as there is room for; short means failed,
// and the stream's error indicator is set.
bool disk_write(State &s, FileAccess *fa, const char *data, size_t size) {
	size_t room = size;
	{
		std::lock_guard lock(s.files_mutex);
		// Space is claimed under the lock before the write, so two threads can't spend the same
		// bytes. With 10 bytes free and 16 to write, room becomes 10 and the disk is left with 0.
		if (s.disk_space) {
			room = std::min<uint64_t>(size, *s.disk_space);
			*s.disk_space -= room;
		}
	}
	size_t written = 0;
	if (room > 0) {
		// A lock of its own, taken after files_mutex is released, so opens and lookups don't wait
		// for the write.
		std::lock_guard disk(s.disk_mutex);
		written = std::fwrite(data, 1, room, fa->file);
	}
	// Compared with the full size, not with room: in the 10 of 16 case the ten bytes are in the
	// file, yet the write counts as failed.
	if (written < size) {
		fa->stream_error = true;
		return false;
	}
	return true;
}

// The stream's buffer to the disk; dropped when that fails, as stdio does.
void sync(State &s, FileAccess *fa) {
	if (!fa->pending.empty()) {
		// The result is dropped on purpose: a failure stays in stream_error, and last_error
		// changes only at the next store or read. Callers such as flush and seek therefore fail
		// without a sign of their own.
		disk_write(s, fa, fa->pending.data(), fa->pending.size());
		fa->pending.clear();
	}
}

// fwrite: into the buffer, whole buffers straight to the disk; then the
// engine's check_errors(true).
bool store(State &s, FileAccess *fa, std::string_view bytes, const char *call) {
	s.log_file_call(fa->path, call);
	{
		std::lock_guard lock(s.files_mutex);
		// Keyed by the virtual path the library opened, not by os_path, so a save-and-swap write
		// is found under its final name. An entry is added even if the store then fails.
		s.file_write_lines[fa->path].push_back(size_t(std::count(bytes.begin(), bytes.end(), '\n')));
	}
	fa->switch_to(FileAccess::Last::write);
	fa->pending += bytes;
	bool ok = true;
	if (fa->pending.size() >= STREAM_BUFFER) {
		// Only whole multiples of the buffer size leave. With 10000 bytes pending, out is 10000 -
		// 1808 = 8192, and the last 1808 wait for the next store, sync or close.
		const size_t out = fa->pending.size() - fa->pending.size() % STREAM_BUFFER;
		ok = disk_write(s, fa, fa->pending.data(), out);
		// Erased whether or not the disk took them, so a failed write loses these bytes and a
		// later store doesn't retry them.
		fa->pending.erase(0, out);
	}
	// Two separate answers: ok covers only the disk write of this call, while last_error follows
	// the lasting indicator. After a failed flush, a store of 10 bytes returns true, yet get_error
	// gives ERR_FILE_CANT_WRITE.
	fa->last_error = fa->stream_error ? ERR_FILE_CANT_WRITE : OK;
	return ok;
}

// fread, after what the buffer holds reaches the disk; then the engine's check_errors().
size_t read(State &s, FileAccess *fa, void *into, size_t size, const char *call) {
	s.log_file_call(fa->path, call);
	// The read goes to the file itself, so pending bytes must land at their position first;
	// otherwise the read would start at the wrong place and miss them.
	sync(s, fa);
	fa->switch_to(FileAccess::Last::read);
	const size_t got = std::fread(into, 1, size, fa->file);
	fa->last_error = fa->stream_error || std::ferror(fa->file) ? ERR_FILE_CANT_READ : OK;
	// End of file wins over a read error. It is set only by asking for more than is left: in a
	// 10-byte file, reading 10 gives OK, while reading 11 returns 10 with ERR_FILE_EOF.
	if (std::feof(fa->file)) {
		fa->last_error = ERR_FILE_EOF;
	}
	return got;
}

// The object behind an interface call's file: one the engine opened.
FileAccess *file_arg(gde::ConstObjectPtr p, const char *where) {
	// An object of another class turns into null in the cast and is reported as a breach of the
	// interface, before any field of it is touched.
	auto *fa = dynamic_cast<FileAccess *>(check_object(p, where));
	if (fa == nullptr) {
		fault(std::string(where) + " on an object that is no FileAccess");
	}
	return fa;
}

// Picks a name beside the target, so the rename at close stays within one folder. It draws again
// until the name is unused; the file itself is created later, by the caller's fopen.
std::string temporary_name(const State &s, const std::string &os_path) {
	std::random_device seed;
	std::mt19937 random(seed());
	for (;;) {
		std::string name;
		if (windows_rules(s)) {
			name = os_path + std::to_string(random() % 1000000000) + ".tmp";
		} else {
			static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
			name = os_path + "-";
			for (int i = 0; i < 6; ++i) {
				// sizeof counts the terminating zero of the array, hence the minus one: the index
				// runs over the 62 letters and digits only.
				name += LETTERS[random() % (sizeof(LETTERS) - 1)];
			}
		}
		std::error_code ec;
		if (!std::filesystem::exists(name, ec)) {
			return name;
		}
	}
}

// Windows: may a handle that reads/writes as asked open a file that these handles hold?
bool shares_with(const std::vector<FileAccess *> &held, bool reads, bool writes, bool shares_read, bool shares_write) {
	for (const FileAccess *h : held) {
		// Sharing must hold both ways: each held handle must allow what the new one does, and the
		// new one must allow what each held handle does. Two readers that share only reading pass;
		// a reader against an exclusive writer fails, since that writer has shares_read false. No
		// holders means yes.
		if ((reads && !h->shares_read) || (writes && !h->shares_write) || (h->reads && !shares_read) ||
		        (h->writes && !shares_write)) {
			return false;
		}
	}
	return true;
}

// Walks open_files, so the caller must hold files_mutex. It matches the path really opened: during
// a swap write that is the temporary file, and the target doesn't count as held.
std::vector<FileAccess *> holders(const State &s, const std::string &os_path) {
	std::vector<FileAccess *> out;
	const std::string key = same_file_key(os_path);
	for (FileAccess *fa : s.open_files) {
		if (same_file_key(fa->os_path) == key) {
			out.push_back(fa);
		}
	}
	return out;
}

bool is_open(State &s, const std::string &os_path) {
	// Takes files_mutex itself; code that already holds it calls holders directly, as open_file
	// does.
	std::lock_guard lock(s.files_mutex);
	return !holders(s, os_path).empty();
}

// Returns null for every refusal, without an error message; the open bind passes that on as an
// empty reference.
Object *open_file(State &s, const std::string &path, int64_t flags) {
	// The engine's ModeFlags: READ 1, WRITE 2, READ_WRITE 3, WRITE_READ 7. "rb+" needs an existing
	// file and keeps its content, "wb" and "wb+" create or empty it; other numbers are refused.
	const char *mode = flags == 1 ? "rb" : flags == 2 ? "wb" : flags == 3 ? "rb+" : flags == 7 ? "wb+" : nullptr;
	const std::string os = s.to_os_path(path);
	if (mode == nullptr || os.empty()) {
		return nullptr;
	}
	std::error_code ec;
	if (std::filesystem::exists(os, ec) && !std::filesystem::is_regular_file(os, ec)) {
		return nullptr; // the engine opens regular files only
	}
	const bool swap = s.save_and_swap.load();
	std::string open_path = os;
	std::string save_path;
	// Only a plain WRITE is swapped. Modes 3 and 7 work on the file in place even with the setting
	// on.
	if (swap && flags == 2) {
		if (!std::filesystem::is_directory(std::filesystem::path(os).parent_path(), ec)) {
			return nullptr; // no folder to make the temporary file in
		}
		save_path = os;
		open_path = temporary_name(s, os);
	}
	const bool reads = flags != 2;
	const bool writes = flags != 1;
	const bool exclusive = windows_rules(s) && swap;
	// With exclusive on, READ shares reading but not writing, and the other modes share nothing.
	// With it off both flags are true, and shares_with refuses no one.
	const bool shares_read = !exclusive || flags == 1;
	const bool shares_write = !exclusive;
	// Held from the sharing check until the handle is listed, so that two threads can't both pass
	// the check before either shows up in open_files.
	std::lock_guard lock(s.files_mutex);
	// Tests open_path, so a swap write is checked against its fresh temporary name, and a handle
	// on the target doesn't refuse it.
	if (windows_rules(s) && !shares_with(holders(s, open_path), reads, writes, shares_read, shares_write)) {
		return nullptr; // a sharing violation
	}
	std::FILE *f = std::fopen(open_path.c_str(), mode);
	if (f == nullptr) {
		return nullptr;
	}
	// Has to come before any other operation on the stream. Without it stdio would buffer a second
	// time, and fwrite could report success for bytes the system later refuses.
	std::setvbuf(f, nullptr, _IONBF, 0); // the fake keeps the stream's buffer itself
	Object *result = make_object<FileAccess>(s, "FileAccess");
	FileAccess *fa = file_of(result);
	fa->file = f;
	// path is the virtual name used for the call log, os_path the file really open, and save_path
	// the target of a swap, empty when there is none.
	fa->path = path;
	fa->os_path = open_path;
	fa->save_path = save_path;
	fa->reads = reads;
	fa->writes = writes;
	fa->shares_read = shares_read;
	fa->shares_write = shares_write;
	s.open_files.push_back(fa);
	return result;
}

// Shared by the close bind and the destructor; a null file marks a handle already closed, so the
// second call does nothing.
void close_file(State &s, FileAccess *fa) {
	if (fa->file == nullptr) {
		return;
	}
	// The order matters: buffered bytes go out while the stream is open, the handle leaves
	// open_files once it is really closed, and the rename comes last, because Windows renames no
	// open file.
	sync(s, fa);
	std::fclose(fa->file);
	fa->file = nullptr;
	{
		std::lock_guard lock(s.files_mutex);
		std::erase(s.open_files, fa);
	}
	// files_mutex is released by now, since an engine error may reach an output hook that calls
	// back into the library and opens files. On failure the old target stays.
	if (!fa->save_path.empty()) {
		std::error_code ec;
		std::filesystem::rename(fa->os_path, fa->save_path, ec);
		if (ec) {
			s.engine_error("Condition \"rename_error != 0\" is true.", "FileAccessUnix::_close");
		}
		fa->save_path.clear();
	}
}

// DirAccessUnix::rename replaces the target; DirAccessWindows removes it first,
// and neither of its steps works on an open file.
int64_t rename_path(State &s, const std::string &from, const std::string &to) {
	const std::string os_from = s.to_os_path(from);
	const std::string os_to = s.to_os_path(to);
	std::error_code ec;
	if (os_from.empty() || os_to.empty() || !std::filesystem::exists(os_from, ec)) {
		return FAILED;
	}
	// Either end being open is enough to refuse. Under the posix rules this is skipped, and an
	// open file can be renamed or replaced.
	if (windows_rules(s) && (is_open(s, os_from) || is_open(s, os_to))) {
		return FAILED;
	}
	// Replaces an existing target file by itself, so no separate removal is needed here.
	std::filesystem::rename(os_from, os_to, ec);
	return ec ? FAILED : OK;
}

int64_t remove_path(State &s, const std::string &path) {
	const std::string os = s.to_os_path(path);
	std::error_code ec;
	// symlink_status looks at the link itself, so a link whose target is gone still counts as
	// present and can be removed.
	if (os.empty() || !std::filesystem::exists(std::filesystem::symlink_status(os, ec))) {
		return FAILED;
	}
	if (windows_rules(s) && is_open(s, os)) {
		return FAILED;
	}
	// Also removes an empty folder; one with content sets ec and gives FAILED. So does a path that
	// vanished since the check, as remove then returns false without an error.
	return std::filesystem::remove(os, ec) && !ec ? OK : FAILED;
}

} // namespace

// Dropping the last reference without close() still writes the buffer out and finishes a swap. The
// engine state must therefore outlive its file objects.
FileAccess::~FileAccess() {
	close_file(state(), this);
}

// The bool given to add_bind marks static methods, whose lambdas ignore the object and work from a
// path. All the lambdas capture this State, so it must outlive the binds.
void State::register_file_classes() {
	add_engine_class("FileAccess", "RefCounted", nullptr); // made only by open()
	add_engine_class("DirAccess", "RefCounted", nullptr);  // made only by open()
	register_dir_listing();

	add_bind("FileAccess", "file_exists", 2323990056, true, [this](Object *, const void *const *args, void *r_ret) {
		const std::string path = string_utf8(arg_ptr(args, 0, "FileAccess.file_exists"));
		log_file_call(path, "file_exists");
		std::error_code ec;
		// True for regular files only; a folder, or a path that maps to nothing, gives false.
		ret_bool(r_ret, std::filesystem::is_regular_file(to_os_path(path), ec), "FileAccess.file_exists");
	});
	add_bind("FileAccess", "open", 1247358404, true, [this](Object *, const void *const *args, void *r_ret) {
		need_ret(r_ret, "FileAccess.open");
		const std::string path = string_utf8(arg_ptr(args, 0, "FileAccess.open"));
		log_file_call(path, "open");
		Object *result = open_file(*this, path, arg_int(args, 1));
		// `return Ref<FileAccess>(new ...)` then PtrToArg encode: `*(Ref *)r_ret = ref`.
		void *made = nullptr;
		// made stands for the engine's temporary Ref: it holds the object while r_ret takes its
		// own reference, then lets go, leaving the caller's slot as the holder. After a failed
		// open it stays null and nothing is released.
		ref_assign(&made, result, true);
		ref_assign(r_ret, result, false);
		if (made != nullptr) {
			ref_release(static_cast<Object *>(made));
		}
	});
	add_bind("FileAccess", "get_length", 3905245786, false, [this](Object *self, const void *const *, void *r_ret) {
		FileAccess *fa = file_of(self);
		log_file_call(fa->path, "get_length");
		// The length is measured on the file, so buffered bytes must be there first: 100 on disk
		// plus 20 appended but pending gives 120. The position is put back afterwards.
		sync(*this, fa);
		const long pos = std::ftell(fa->file);
		std::fseek(fa->file, 0, SEEK_END);
		const long len = std::ftell(fa->file);
		std::fseek(fa->file, pos, SEEK_SET);
		// C asks for a repositioning between reading and writing on one stream; the fseek has just
		// done it, so neither direction is in progress.
		fa->last = FileAccess::Last::none;
		ret_int(r_ret, len, "FileAccess.get_length");
	});
	add_bind("FileAccess", "get_position", 3905245786, false, [this](Object *self, const void *const *, void *r_ret) {
		FileAccess *fa = file_of(self);
		log_file_call(fa->path, "get_position");
		// Counts the pending bytes instead of writing them, so asking has no effect on the disk.
		// After a store of 5000 into a new file, ftell gives 4096 and pending holds 904.
		ret_int(r_ret, std::ftell(fa->file) + static_cast<long>(fa->pending.size()), "FileAccess.get_position");
	});
	add_bind("FileAccess", "seek", 1286410249, false, [this](Object *self, const void *const *args, void *) {
		FileAccess *fa = file_of(self);
		log_file_call(fa->path, "seek");
		// Pending bytes belong at the old position, so they go out before the move.
		sync(*this, fa);
		std::fseek(fa->file, static_cast<long>(arg_int(args, 0)), SEEK_SET);
		fa->last = FileAccess::Last::none;
	});
	add_bind("FileAccess", "seek_end", 1995695955, false, [this](Object *self, const void *const *args, void *) {
		FileAccess *fa = file_of(self);
		log_file_call(fa->path, "seek_end");
		sync(*this, fa);
		// The offset counts from the end, which after the sync includes the buffered bytes: 0 is
		// the place to append, negative values lie before it.
		std::fseek(fa->file, static_cast<long>(arg_int(args, 0)), SEEK_END);
		fa->last = FileAccess::Last::none;
	});
	add_bind("FileAccess", "get_8", 3905245786, false, [this](Object *self, const void *const *, void *r_ret) {
		// Stays 0 when nothing could be read, so a zero byte and the end of the file look alike
		// here; get_error tells them apart.
		unsigned char c = 0;
		read(*this, file_of(self), &c, 1, "get_8");
		ret_int(r_ret, c, "FileAccess.get_8");
	});
	add_bind("FileAccess", "store_8", 3067735520, false, [this](Object *self, const void *const *args, void *r_ret) {
		// Keeps the low eight bits: 321 is stored as 65.
		const char byte = static_cast<char>(arg_int(args, 0) & 0xff);
		ret_bool(r_ret, store(*this, file_of(self), std::string_view(&byte, 1), "store_8"), "FileAccess.store_8");
	});
	add_bind("FileAccess", "store_string", 2323990056, false,
	        [this](Object *self, const void *const *args, void *r_ret) {
		        const std::string text = string_utf8(arg_ptr(args, 0, "FileAccess.store_string"));
		        bool ok = true;
		        // An empty text succeeds without touching last_error or adding to
		        // file_write_lines; only the call log shows it.
		        if (text.empty()) { // returns before the stream is touched
			        log_file_call(file_of(self)->path, "store_string");
		        } else {
			        ok = store(*this, file_of(self), text, "store_string");
		        }
		        ret_bool(r_ret, ok, "FileAccess.store_string");
	        });
	add_bind(
	        "FileAccess", "store_buffer", 114037665, false, [this](Object *self, const void *const *args, void *r_ret) {
		        const std::string_view bytes = packed_bytes_view(arg_ptr(args, 0, "FileAccess.store_buffer"));
		        bool ok = true;
		        if (bytes.empty()) { // returns before the stream is touched
			        log_file_call(file_of(self)->path, "store_buffer");
		        } else {
			        // bytes is a view into the caller's array; store copies what it keeps into
			        // pending, so nothing points there after the call.
			        ok = store(*this, file_of(self), bytes, "store_buffer");
		        }
		        ret_bool(r_ret, ok, "FileAccess.store_buffer");
	        });
	add_bind("FileAccess", "flush", 3218959716, false, [this](Object *self, const void *const *, void *) {
		FileAccess *fa = file_of(self);
		log_file_call(fa->path, "flush");
		sync(*this, fa);
	});
	add_bind("FileAccess", "resize", 844576869, false, [this](Object *self, const void *const *args, void *r_ret) {
		FileAccess *fa = file_of(self);
		log_file_call(fa->path, "resize");
		sync(*this, fa);
		// The length is changed on the descriptor beneath the C stream, so everything written has
		// to be out of the stream first.
		std::fflush(fa->file);
#ifdef _WIN32
		const bool ok = _chsize_s(_fileno(fa->file), arg_int(args, 0)) == 0;
#else
		const bool ok = ftruncate(fileno(fa->file), static_cast<off_t>(arg_int(args, 0))) == 0;
#endif
		ret_int(r_ret, ok ? OK : FAILED, "FileAccess.resize");
	});
	add_bind("FileAccess", "get_error", 3185525595, false, [this](Object *self, const void *const *, void *r_ret) {
		FileAccess *fa = file_of(self);
		log_file_call(fa->path, "get_error");
		// Returns the remembered result and doesn't clear it, so repeated calls agree until the
		// next store or read.
		ret_int(r_ret, fa->last_error, "FileAccess.get_error");
	});
	add_bind("FileAccess", "close", 3218959716, false, [this](Object *self, const void *const *, void *) {
		FileAccess *fa = file_of(self);
		log_file_call(fa->path, "close");
		close_file(*this, fa);
	});

	add_bind("FileAccess", "get_size", 1597066294, true, [this](Object *, const void *const *args, void *r_ret) {
		const std::string path = string_utf8(arg_ptr(args, 0, "FileAccess.get_size"));
		log_file_call(path, "get_size");
		std::error_code ec;
		const std::string os = to_os_path(path);
		// A missing file gives an engine error and -1, unlike file_exists, which stays silent.
		if (os.empty() || !std::filesystem::is_regular_file(os, ec)) {
			engine_error("Failed to get size for: " + path, "FileAccessUnix::_get_size");
			ret_int(r_ret, -1, "FileAccess.get_size");
			return;
		}
		// The size on disk: bytes still pending in an open handle aren't counted.
		ret_int(r_ret, int64_t(std::filesystem::file_size(os, ec)), "FileAccess.get_size");
	});
	// The bound form keeps the open error to itself: no report, an empty text.
	add_bind("FileAccess", "get_file_as_string", 1703090593, true,
	        [this](Object *, const void *const *args, void *r_ret) {
		        const std::string path = string_utf8(arg_ptr(args, 0, "FileAccess.get_file_as_string"));
		        log_file_call(path, "get_file_as_string");
		        const std::string os = to_os_path(path);
		        std::error_code ec;
		        bool readable = !os.empty() && std::filesystem::is_regular_file(os, ec);
		        if (readable && windows_rules(*this)) {
			        const bool exclusive = save_and_swap.load();
			        std::lock_guard lock(files_mutex);
			        // Judged like an open with READ: it reads, shares reading, and shares writing
			        // only when save-and-swap is off. The lock covers just this check and not the
			        // read below.
			        readable = shares_with(holders(*this, os), true, false, true, !exclusive);
		        }
		        std::string text;
		        if (readable) {
			        std::ifstream in(os, std::ios::binary);
			        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
		        }
		        // An unreadable file and an empty one both give an empty text.
		        ret_string(r_ret, text, "FileAccess.get_file_as_string");
	        });

	add_bind("DirAccess", "make_dir_absolute", 166001499, true, [this](Object *, const void *const *args, void *r_ret) {
		const std::string path = string_utf8(arg_ptr(args, 0, "DirAccess.make_dir_absolute"));
		log_file_call(path, "make_dir_absolute");
		const std::string os = to_os_path(path);
		std::error_code ec;
		// The answer for a path that maps to nothing and for a folder that can't be made; the
		// branches below replace it.
		int64_t error = ERR_CANT_CREATE;
		if (!os.empty()) {
			// mkdir: EEXIST for anything at the path, ERR_CANT_CREATE for a missing parent.
			if (std::filesystem::exists(std::filesystem::symlink_status(os, ec))) {
				error = ERR_ALREADY_EXISTS;
			} else if (std::filesystem::create_directory(os, ec) && !ec) {
				error = OK;
			} else if (std::filesystem::exists(std::filesystem::symlink_status(os, ec))) {
				// Reached when something appeared at the path between the first check and the
				// creation, as with two processes making the same folder.
				error = ERR_ALREADY_EXISTS;
			}
		}
		ret_int(r_ret, error, "DirAccess.make_dir_absolute");
	});
	add_bind("DirAccess", "make_dir_recursive_absolute", 166001499, true,
	        [this](Object *, const void *const *args, void *r_ret) {
		        const std::string path = string_utf8(arg_ptr(args, 0, "DirAccess.make_dir_recursive_absolute"));
		        log_file_call(path, "make_dir_recursive_absolute");
		        const std::string os = to_os_path(path);
		        std::error_code ec;
		        if (!os.empty()) {
			        std::filesystem::create_directories(os, ec);
		        }
		        // Judged by what stands there afterwards, so an existing folder is OK here, where
		        // make_dir_absolute answers ERR_ALREADY_EXISTS.
		        ret_int(r_ret, !os.empty() && std::filesystem::is_directory(os, ec) ? OK : ERR_CANT_CREATE,
		                "DirAccess.make_dir_recursive_absolute");
	        });
	add_bind("DirAccess", "dir_exists_absolute", 2323990056, true,
	        [this](Object *, const void *const *args, void *r_ret) {
		        const std::string path = string_utf8(arg_ptr(args, 0, "DirAccess.dir_exists_absolute"));
		        log_file_call(path, "dir_exists_absolute");
		        constexpr std::string_view PROCESSES = "/proc/";
		        // Answered from the options before any path mapping, so the host's real processes
		        // don't matter. With the defaults /proc/1000 exists and /proc/1001 doesn't. A
		        // number must follow the prefix, as stoll throws without one.
		        if (path.starts_with(PROCESSES)) {
			        const int64_t pid = std::stoll(path.substr(PROCESSES.size()));
			        ret_bool(r_ret, pid == options.process_id || options.running_processes.contains(pid),
			                "DirAccess.dir_exists_absolute");
			        return;
		        }
		        const std::string os = to_os_path(path);
		        std::error_code ec;
		        ret_bool(r_ret, !os.empty() && std::filesystem::is_directory(os, ec), "DirAccess.dir_exists_absolute");
	        });
	add_bind("DirAccess", "rename_absolute", 852856452, true, [this](Object *, const void *const *args, void *r_ret) {
		const std::string from = string_utf8(arg_ptr(args, 0, "DirAccess.rename_absolute"));
		const std::string to = string_utf8(arg_ptr(args, 1, "DirAccess.rename_absolute"));
		// Logged under the source only; file_calls for the target doesn't show the rename.
		log_file_call(from, "rename_absolute");
		ret_int(r_ret, rename_path(*this, from, to), "DirAccess.rename_absolute");
	});
	add_bind("DirAccess", "remove_absolute", 166001499, true, [this](Object *, const void *const *args, void *r_ret) {
		const std::string path = string_utf8(arg_ptr(args, 0, "DirAccess.remove_absolute"));
		log_file_call(path, "remove_absolute");
		ret_int(r_ret, remove_path(*this, path), "DirAccess.remove_absolute");
	});
}

// The interface's own buffer calls (core/extension/gdextension_interface.cpp):
// FileAccess::store_buffer and get_buffer on the object, with no engine array.
void file_access_store_buffer(gde::ObjectPtr p_instance, const uint8_t *p_src, uint64_t p_length) {
	FileAccess *fa = file_arg(p_instance, "file_access_store_buffer");
	if (p_src == nullptr && p_length > 0) {
		fault("file_access_store_buffer with no bytes");
	}
	State &s = state();
	// Unlike the bound store_buffer, an empty call here renews last_error, so a failure left by an
	// earlier flush shows up; its log name differs too.
	if (p_length == 0) { // fwrite of nothing touches no stream; the check after it still runs
		s.log_file_call(fa->path, "store_buffer_empty");
		fa->last_error = fa->stream_error ? ERR_FILE_CANT_WRITE : OK;
		return;
	}
	// The interface call returns nothing, so the result of store is dropped and the library learns
	// of a failure through get_error.
	store(s, fa, std::string_view(reinterpret_cast<const char *>(p_src), p_length), "store_buffer");
}

uint64_t file_access_get_buffer(gde::ConstObjectPtr p_instance, uint8_t *p_dst, uint64_t p_length) {
	FileAccess *fa = file_arg(p_instance, "file_access_get_buffer");
	if (p_dst == nullptr && p_length > 0) {
		fault("file_access_get_buffer with nowhere to read to");
	}
	// The count may be less than p_length, down to 0 at the end of the file; only that many bytes
	// of p_dst are filled.
	return read(state(), fa, p_dst, p_length, "get_buffer");
}

} // namespace fake::detail
