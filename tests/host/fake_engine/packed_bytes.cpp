// PackedByteArray as the engine keeps one: 16 bytes whose second half points
// at the data (null when empty), made and freed only through the interface.
#include "state.h"

#include <cstring>
#include <vector>

namespace fake::detail {
namespace {

// Keeps the bytes of a PackedByteArray on the heap, while the slot holds only a pointer to them.
// bytes_of returns that pointer by reference, so the other functions can read it or replace it in
// place. counters.packed_byte_arrays rises with each buffer made and falls with each one deleted.
// packed_bytes_new or packed_bytes_copy must set up raw memory before the rest may use the slot.
struct BytesBuf {
	std::vector<uint8_t> bytes;
};

BytesBuf *&bytes_of(const void *slot) {
	// The pointer sits at offset 8, as the engine's CowData does.
	return *reinterpret_cast<BytesBuf **>(static_cast<unsigned char *>(const_cast<void *>(slot)) + 8);
}

} // namespace

void packed_bytes_new(void *slot) {
	std::memset(slot, 0, gde::PACKED_BYTE_ARRAY_SIZE);
}

void packed_bytes_destroy(void *slot) {
	BytesBuf *&p = bytes_of(slot);
	if (p != nullptr) {
		delete p;
		--counters.packed_byte_arrays;
		p = nullptr;
	}
}

void packed_bytes_copy(void *slot, const void *source) {
	// Zeroes the slot without freeing anything, so it must not hold a buffer yet and must not be
	// the source itself.
	packed_bytes_new(slot);
	const std::string_view bytes = packed_bytes_view(source);
	if (!bytes.empty()) {
		BytesBuf *&p = bytes_of(slot);
		p = new BytesBuf;
		p->bytes.assign(bytes.begin(), bytes.end());
		++counters.packed_byte_arrays;
	}
}

std::string_view packed_bytes_view(const void *slot) {
	const BytesBuf *p = bytes_of(slot);
	if (p == nullptr) {
		return {};
	}
	// Borrows the buffer: a resize that reallocates, or a destroy, leaves the view dangling.
	return {reinterpret_cast<const char *>(p->bytes.data()), p->bytes.size()};
}

// PackedByteArray.resize(new_size) -> Error; new bytes are zero.
void packed_byte_array_resize(gde::TypePtr base, const gde::ConstTypePtr *args, gde::TypePtr r_return, int count) {
	if (count != 1 || args == nullptr || args[0] == nullptr || r_return == nullptr) {
		fault("PackedByteArray.resize: called without its argument or return slot");
	}
	const int64_t size = *static_cast<const int64_t *>(args[0]);
	int64_t error = 0;
	if (size < 0) {
		state().engine_error("Size of Vector cannot be negative.", "Vector::resize");
		error = 31; // ERR_INVALID_PARAMETER
	} else if (size == 0) {
		// Frees the buffer instead of keeping an empty one, so size 0 is again a null pointer.
		packed_bytes_destroy(base);
	} else {
		BytesBuf *&p = bytes_of(base);
		if (p == nullptr) {
			p = new BytesBuf;
			++counters.packed_byte_arrays;
		}
		p->bytes.resize(static_cast<size_t>(size));
	}
	*static_cast<int64_t *>(r_return) = error;
}

uint8_t *packed_byte_array_operator_index(gde::TypePtr p_self, gde::Int p_index) {
	BytesBuf *p = bytes_of(p_self);
	const gde::Int size = p != nullptr ? static_cast<gde::Int>(p->bytes.size()) : 0;
	// An array without a buffer has size 0 and refuses every index; with 4 bytes, 3 is the last
	// one accepted.
	if (p_index < 0 || p_index >= size) {
		state().engine_error("Index p_index = " + std::to_string(p_index) +
		                             " is out of bounds (self->size() = " + std::to_string(size) + ").",
		        "gdextension_packed_byte_array_operator_index");
		return nullptr;
	}
	return &p->bytes[static_cast<size_t>(p_index)];
}

} // namespace fake::detail
