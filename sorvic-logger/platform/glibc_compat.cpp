// The shipped Linux library must run on glibc 2.34. The statically linked C++
// runtime refers to two newer functions: the unwinder's _dl_find_object
// (2.35) and random_device's arc4random (2.36). Local definitions built on
// older interfaces satisfy those references inside this library only.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdint>

namespace {

struct ObjectSearch {
	uintptr_t address;
	dl_find_object *result;
	bool found;
};

int find_object(dl_phdr_info *info, size_t, void *data) {
	auto *search = static_cast<ObjectSearch *>(data);
	uintptr_t start = UINTPTR_MAX;
	uintptr_t end = 0;
	bool contains = false;
	void *eh_frame = nullptr;
	for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
		const ElfW(Phdr) &segment = info->dlpi_phdr[i];
		const uintptr_t segment_start = info->dlpi_addr + segment.p_vaddr;
		if (segment.p_type == PT_LOAD) {
			const uintptr_t segment_end = segment_start + segment.p_memsz;
			start = segment_start < start ? segment_start : start;
			end = segment_end > end ? segment_end : end;
			contains = contains || (search->address >= segment_start && search->address < segment_end);
		} else if (segment.p_type == PT_GNU_EH_FRAME) {
			eh_frame = reinterpret_cast<void *>(segment_start);
		}
	}
	if (!contains) {
		return 0;
	}
	*search->result = dl_find_object{};
	search->result->dlfo_map_start = reinterpret_cast<void *>(start);
	search->result->dlfo_map_end = reinterpret_cast<void *>(end);
	search->result->dlfo_eh_frame = eh_frame;
	search->found = true;
	return 1;
}

} // namespace

extern "C" int _dl_find_object(void *address, dl_find_object *result) {
	ObjectSearch search{reinterpret_cast<uintptr_t>(address), result, false};
	dl_iterate_phdr(&find_object, &search);
	return search.found ? 0 : -1;
}

extern "C" uint32_t arc4random() {
	uint32_t value = 0;
	if (getentropy(&value, sizeof(value)) != 0) {
		value = 0;
	}
	return value;
}
