// The fake engine's files, where a kinder fake would hide a library fault:
// the stream buffer and its error, save-and-swap, Windows sharing, DirAccess,
// PackedByteArray through the interface.
#include "fake_engine.h"
#include "interface_lookup.h"
#include "state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using fake::Engine;
using fake::FileRules;

using host_test::fn;
using host_test::Name;

// Owns one engine string. Calls take the address of `slot`, so the object must outlive every call
// it is passed to. It can't be copied, because two destructors would then destroy the same string.
struct Text {
	void *slot = nullptr;
	explicit Text(const std::string &utf8) { fake::detail::string_new(&slot, utf8); }
	~Text() { fake::detail::string_destroy(&slot); }
	Text(const Text &) = delete;
	Text &operator=(const Text &) = delete;
};

// A failed lookup marks the test as failed but doesn't stop it, and the null pointer still goes
// back to the caller. The hash is part of the key, along with class and method name.
gde::MethodBindPtr bind(const char *cls, const char *method, int64_t hash) {
	Name c(cls);
	Name m(method);
	auto found = fn<gde::ClassdbGetMethodBind>("classdb_get_method_bind")(&c.slot, &m.slot, hash);
	EXPECT_NE(found, nullptr) << cls << "." << method;
	return found;
}

// Each element of `args` is the address of a value, not the value itself. The list's array lives
// until the end of the caller's full expression, which is long enough for the call. `self` is null
// for static methods, `r_ret` for those that return nothing.
void ptrcall(gde::MethodBindPtr method, void *self, std::initializer_list<const void *> args, void *r_ret) {
	fn<gde::ObjectMethodBindPtrcall>("object_method_bind_ptrcall")(method, self, args.begin(), r_ret);
}

// A FileAccess the test holds, through the engine's ptrcall encodings.
class File {
public:
	// `open` is static and writes the new object straight into `object_`. If the open is refused,
	// that stays null, and the bool operator reports it.
	File(const std::string &path, int64_t mode) {
		Text p(path);
		ptrcall(bind("FileAccess", "open", 1247358404), nullptr, {&p.slot, &mode}, &object_);
	}
	~File() { release(); }
	File(const File &) = delete;
	File &operator=(const File &) = delete;
	explicit operator bool() const { return object_ != nullptr; }

	// Returns what `store_buffer` answered, which says only that the stream took the bytes.
	// `bytes` should not be empty: index 0 of an empty array is an engine error, as the last test
	// shows.
	bool store(const std::string &bytes) {
		alignas(8) unsigned char slot[gde::PACKED_BYTE_ARRAY_SIZE];
		fn<gde::VariantGetPtrConstructor>("variant_get_ptr_constructor")(gde::TYPE_PACKED_BYTE_ARRAY, 0)(slot, nullptr);
		Name resize("resize");
		auto resize_fn = fn<gde::VariantGetPtrBuiltinMethod>("variant_get_ptr_builtin_method")(
		        gde::TYPE_PACKED_BYTE_ARRAY, &resize.slot, 848867239);
		const int64_t size = int64_t(bytes.size());
		const void *args[] = {&size};
		// Starts at -1 so that a call that writes no result can't pass for success.
		int64_t error = -1;
		resize_fn(slot, args, &error, 1);
		EXPECT_EQ(error, 0);
		// Taken only after the resize, which may move the array's storage.
		uint8_t *data = fn<gde::PackedByteArrayOperatorIndex>("packed_byte_array_operator_index")(slot, 0);
		std::copy(bytes.begin(), bytes.end(), data);
		uint8_t ok = 0;
		ptrcall(bind("FileAccess", "store_buffer", 114037665), object_, {slot}, &ok);
		// The slot is raw storage, so nothing else would destroy the array in it.
		fn<gde::VariantGetPtrDestructor>("variant_get_ptr_destructor")(gde::TYPE_PACKED_BYTE_ARRAY)(slot);
		return ok != 0;
	}
	void flush() { ptrcall(bind("FileAccess", "flush", 3218959716), object_, {}, nullptr); }
	int64_t error() { return get_int("get_error", 3185525595); }
	int64_t position() { return get_int("get_position", 3905245786); }
	// Gives up the handle's one reference and destroys the object if that was the last. Nulling
	// the pointer makes a second call, or the destructor after it, do nothing, so tests can
	// release early, before they look for leaks.
	void release() {
		if (object_ == nullptr) {
			return;
		}
		uint8_t last = 0;
		ptrcall(bind("RefCounted", "unreference", 2240911060), object_, {}, &last);
		if (last != 0) {
			fn<gde::ObjectDestroy>("object_destroy")(object_);
		}
		object_ = nullptr;
	}

private:
	int64_t get_int(const char *method, int64_t hash) {
		int64_t value = -1;
		ptrcall(bind("FileAccess", method, hash), object_, {}, &value);
		return value;
	}
	void *object_ = nullptr;
};

// Calls a static DirAccess method with paths as arguments and returns its error code, or -1 if
// none was written.
int64_t dir_call(const char *method, int64_t hash, std::initializer_list<std::string> paths) {
	std::vector<std::unique_ptr<Text>> texts;
	std::vector<const void *> args;
	for (const std::string &p : paths) {
		// Each Text sits on the heap, so the slot addresses in `args` stay valid when `texts`
		// grows.
		texts.push_back(std::make_unique<Text>(p));
		args.push_back(&texts.back()->slot);
	}
	int64_t error = -1;
	fn<gde::ObjectMethodBindPtrcall>("object_method_bind_ptrcall")(
	        bind("DirAccess", method, hash), nullptr, args.data(), &error);
	return error;
}

// Reads the file on the host's disk, past any open handle, so bytes still in a stream's buffer
// don't show. A missing file reads as an empty string.
std::string read(const Engine &engine, const std::string &path) {
	std::ifstream in(engine.os_path(path), std::ios::binary);
	return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

constexpr int64_t WRITE = 2;
constexpr int64_t READ_WRITE = 3;
constexpr int64_t WRITE_READ = 7;
constexpr int64_t ERR_FILE_CANT_WRITE = 13;

// A store lands in the stream's buffer; a flush that fails leaves get_error
// alone but the position short; the error, once there, stays on the handle.
TEST(FakeFiles, AFullDiskFailsAtTheDiskAndTheErrorStays) {
	Engine engine;
	File file("user://a.txt", WRITE_READ);
	ASSERT_TRUE(file);
	engine.set_disk_space(4);
	EXPECT_TRUE(file.store("abcdef"));
	EXPECT_EQ(file.error(), 0) << "the bytes wait in the buffer";
	EXPECT_EQ(file.position(), 6);
	file.flush();
	EXPECT_EQ(file.error(), 0) << "flush sets no error of the handle";
	EXPECT_EQ(file.position(), 4) << "what the disk took";
	engine.set_disk_space(std::nullopt);
	// The store succeeds because the buffer takes the byte, while the error checked next comes
	// from the earlier flush.
	EXPECT_TRUE(file.store("g"));
	EXPECT_EQ(file.error(), ERR_FILE_CANT_WRITE) << "the stream's error stays";
	file.flush();
	// Four of the six bytes fitted, so "ef" is lost and "g" lands at position 4.
	EXPECT_EQ(read(engine, "user://a.txt"), "abcdg");
	// More than the buffer goes to the disk at once, and fails there.
	engine.set_disk_space(0);
	File big("user://b.txt", WRITE_READ);
	EXPECT_FALSE(big.store(std::string(5000, 'x')));
	EXPECT_EQ(big.error(), ERR_FILE_CANT_WRITE);
	big.release();
	// Both handles go before the leak check, since their destructors would run only after it.
	file.release();
	EXPECT_TRUE(engine.leaks().empty()) << testing::PrintToString(engine.leaks());
}

class FakeFileRules : public testing::TestWithParam<FileRules> {};

// Save-and-swap diverts WRITE alone; on Windows it also makes opens exclusive.
TEST_P(FakeFileRules, SaveAndSwapDivertsWriteAndWindowsOpensForExclusiveUse) {
	fake::Options options;
	options.file_rules = GetParam();
	Engine engine(options);
	engine.set_use_file_access_save_and_swap(true);
	{
		File file("user://swap.txt", WRITE);
		ASSERT_TRUE(file.store("one"));
		file.flush();
		// The inner scope matters: the file appears under its own name only when the handle closes
		// at its end.
		EXPECT_FALSE(std::filesystem::exists(engine.os_path("user://swap.txt"))) << "written to a temporary file";
	}
	EXPECT_EQ(read(engine, "user://swap.txt"), "one") << "renamed at close";
	{
		File file("user://made.txt", WRITE_READ);
		ASSERT_TRUE(file.store("two"));
		file.flush();
		EXPECT_EQ(read(engine, "user://made.txt"), "two") << "WRITE_READ is not diverted";
		File second("user://made.txt", READ_WRITE);
		EXPECT_EQ(bool(second), GetParam() == FileRules::posix) << "a second handle under exclusive use";
	}
	engine.set_use_file_access_save_and_swap(false);
	File first("user://made.txt", READ_WRITE);
	File second("user://made.txt", READ_WRITE);
	EXPECT_TRUE(first && second) << "shared without save-and-swap";
	// Windows renames and removes no open file (a Windows host refuses it under either rules).
	std::string now = "user://made.txt";
	// Three combinations run. Windows rules expect 1 on either host, posix rules on a posix host
	// expect 0, and posix rules on a Windows host are skipped.
	if (GetParam() == FileRules::windows || FileRules::host == FileRules::posix) {
		const int64_t expected = GetParam() == FileRules::posix ? 0 : 1;
		EXPECT_EQ(dir_call("rename_absolute", 852856452, {"user://made.txt", "user://moved.txt"}), expected);
		// Follows the file to wherever the rename left it, so the steps below work in every case.
		now = GetParam() == FileRules::posix ? "user://moved.txt" : now;
	}
	second.release();
	first.release();
	// With both handles released, the rename succeeds under either rules. The target still held
	// "one" from the first block, so reading "two" proves it was replaced.
	EXPECT_EQ(dir_call("rename_absolute", 852856452, {now, "user://swap.txt"}), 0) << "replaces the target";
	EXPECT_EQ(read(engine, "user://swap.txt"), "two");
	EXPECT_EQ(dir_call("remove_absolute", 166001499, {"user://swap.txt"}), 0);
	EXPECT_EQ(dir_call("remove_absolute", 166001499, {"user://swap.txt"}), 1) << "nothing to remove";
	EXPECT_EQ(dir_call("rename_absolute", 852856452, {"user://none.txt", "user://x.txt"}), 1);
	EXPECT_TRUE(engine.leaks().empty()) << testing::PrintToString(engine.leaks());
}

// The generator gives the cases readable names. GoogleTest needs them unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Rules, FakeFileRules, testing::Values(FileRules::posix, FileRules::windows),
        [](const testing::TestParamInfo<FileRules> &param_info) {
	        return param_info.param == FileRules::posix ? std::string("Posix") : std::string("Windows");
        });

TEST(FakeFiles, PackedByteArrayIndexOutOfBoundsIsAnEngineError) {
	Engine engine;
	alignas(8) unsigned char slot[gde::PACKED_BYTE_ARRAY_SIZE];
	fn<gde::VariantGetPtrConstructor>("variant_get_ptr_constructor")(gde::TYPE_PACKED_BYTE_ARRAY, 0)(slot, nullptr);
	// A newly built array is empty, so even index 0 is out of bounds: the call returns null and
	// records exactly one error.
	EXPECT_EQ(fn<gde::PackedByteArrayOperatorIndex>("packed_byte_array_operator_index")(slot, 0), nullptr);
	EXPECT_EQ(engine.errors().size(), 1u);
	fn<gde::VariantGetPtrDestructor>("variant_get_ptr_destructor")(gde::TYPE_PACKED_BYTE_ARRAY)(slot);
	EXPECT_TRUE(engine.leaks().empty());
}

} // namespace
