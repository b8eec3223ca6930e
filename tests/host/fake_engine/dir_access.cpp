// DirAccess objects as the library lists a folder with them
// (core/io/dir_access.cpp, drivers/unix/dir_access_unix.cpp): DirAccess.open
// gives a Ref, or null for a folder that can't be opened; list_dir_begin,
// then get_next until it returns "", skipping "." and ".." and hidden names
// (the defaults of include_navigational and include_hidden), with
// current_is_dir for the name just returned; list_dir_end.
#include "binds.h"

#include <system_error>

namespace fake::detail {
namespace {

constexpr int64_t OK = 0;

struct DirListing : RefCounted {
	std::string os_path;
	std::vector<std::pair<std::string, bool>> entries; // name, is a folder
	size_t next = 0;
	bool current_is_dir = false;
};

DirListing *listing_of(Object *self) {
	return static_cast<DirListing *>(self);
}

} // namespace

void State::register_dir_listing() {
	add_bind("DirAccess", "open", 1923528528, true, [this](Object *, const void *const *args, void *r_ret) {
		need_ret(r_ret, "DirAccess.open");
		const std::string path = string_utf8(arg_ptr(args, 0, "DirAccess.open"));
		log_file_call(path, "dir_open");
		const std::string os = to_os_path(path);
		std::error_code ec;
		Object *result = nullptr;
		if (!os.empty() && std::filesystem::is_directory(os, ec)) {
			result = make_object<DirListing>(*this, "DirAccess");
			listing_of(result)->os_path = os;
		}
		// As FileAccess.open: a fresh Ref, then its copy into the return slot.
		void *made = nullptr;
		ref_assign(&made, result, true);
		ref_assign(r_ret, result, false);
		if (made != nullptr) {
			ref_release(static_cast<Object *>(made));
		}
	});
	add_bind("DirAccess", "list_dir_begin", 166280745, false, [](Object *self, const void *const *, void *r_ret) {
		DirListing *dir = listing_of(self);
		dir->entries.clear();
		dir->next = 0;
		std::error_code ec;
		for (const auto &entry : std::filesystem::directory_iterator(dir->os_path, ec)) {
			const std::string name = entry.path().filename().string();
			if (!name.starts_with(".")) {
				dir->entries.emplace_back(name, entry.is_directory(ec));
			}
		}
		ret_int(r_ret, OK, "DirAccess.list_dir_begin");
	});
	add_bind("DirAccess", "get_next", 2841200299, false, [](Object *self, const void *const *, void *r_ret) {
		DirListing *dir = listing_of(self);
		std::string name;
		dir->current_is_dir = false;
		if (dir->next < dir->entries.size()) {
			name = dir->entries[dir->next].first;
			dir->current_is_dir = dir->entries[dir->next].second;
			++dir->next;
		}
		ret_string(r_ret, name, "DirAccess.get_next");
	});
	add_bind("DirAccess", "current_is_dir", 36873697, false, [](Object *self, const void *const *, void *r_ret) {
		ret_bool(r_ret, listing_of(self)->current_is_dir, "DirAccess.current_is_dir");
	});
	add_bind("DirAccess", "list_dir_end", 3218959716, false, [](Object *self, const void *const *, void *) {
		listing_of(self)->entries.clear();
	});
}

} // namespace fake::detail
