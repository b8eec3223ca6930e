// Engine objects: ObjectDB, RefCounted's counting rules, deletion, Ref slots.
#include "state.h"

#include <cstdlib>
#include <iostream>

namespace fake::detail {

// Decides which engine objects count as alive and applies the reference-counting rules to them,
// aborting on misuse. `current` leads through state() to the shared State, whose `objects` set,
// guarded by objects_mutex, lists the live ones. check_object turns a null or unlisted pointer
// into a fault before it is read through. ref_release and ref_assign build on that, and a count
// that reaches 0 there ends in delete_object, after which the destructor takes the object off the
// set.
fake::Engine *current = nullptr;

State &state() {
	if (current == nullptr) {
		fault("engine interface used while no fake engine exists");
	}
	return current->state();
}

void fault(const std::string &what) {
	std::cerr << "\nFAKE ENGINE FAULT: " << what << "\n(the real engine would crash or corrupt memory here)"
	          << std::endl;
	std::abort();
}

bool ClassInfo::inherits(const ClassInfo *other) const {
	for (const ClassInfo *c = this; c != nullptr; c = c->parent) {
		if (c == other) {
			return true;
		}
	}
	return false;
}

ClassInfo *ClassInfo::native() {
	ClassInfo *c = this;
	while (c != nullptr && c->is_extension) {
		c = c->parent;
	}
	return c;
}

const ExtMethod *ClassInfo::find_method(std::string_view method) const {
	// Stops at the first native class. The most derived class is searched first, so its method
	// hides a parent's of the same name.
	for (const ClassInfo *c = this; c != nullptr && c->is_extension; c = c->parent) {
		for (const ExtMethod &m : c->methods) {
			if (m.name == method) {
				return &m;
			}
		}
	}
	return nullptr;
}

Object::Object() {
	var_nil(&script);
}

Object::~Object() {
	var_destroy(&script);
	// Without a current engine there is no set to leave, and state() would fault.
	if (current != nullptr) {
		State &s = state();
		std::lock_guard lock(s.objects_mutex);
		s.objects.erase(this);
	}
}

std::string Object::to_string() {
	return "<" + cls()->name + "#" + std::to_string(static_cast<int64_t>(id)) + ">";
}

std::string Node::to_string() {
	return (name.empty() ? std::string() : name + ":") + Object::to_string();
}

bool RefCounted::reference() {
	uint32_t value = refcount.load();
	while (value != 0) {
		// A failed exchange reloads `value`, so the loop tests for 0 again and does not revive a
		// count that has just dropped to 0.
		if (refcount.compare_exchange_weak(value, value + 1)) {
			return true;
		}
	}
	return false;
}

bool RefCounted::unreference() {
	uint32_t value = refcount.load();
	while (true) {
		if (value == 0) {
			fault("unreference of an object whose reference count is already 0 (" + cls()->name + ")");
		}
		if (refcount.compare_exchange_weak(value, value - 1)) {
			return value - 1 == 0;
		}
	}
}

bool RefCounted::init_ref() {
	if (reference()) {
		// fetch_sub returns the old value, so only the caller that takes refcount_init from 1 to 0
		// gives the extra count back: refcount goes from 1 to 2 and back to 1.
		if (!is_referenced() && refcount_init.fetch_sub(1) == 1) {
			unreference(); // the first reference already counts 1
		}
		return true;
	}
	return false;
}

bool is_live_object(const void *p) {
	State &s = state();
	std::lock_guard lock(s.objects_mutex);
	return s.objects.count(static_cast<const Object *>(p)) != 0;
}

Object *check_object(const void *p, const char *where) {
	if (p == nullptr) {
		fault(std::string("null object passed to ") + where);
	}
	if (!is_live_object(p)) {
		fault(std::string("freed or unknown object passed to ") + where);
	}
	return static_cast<Object *>(const_cast<void *>(p));
}

void delete_object(Object *object) {
	check_object(object, "object deletion");
	if (object->extension != nullptr) {
		// As the engine's predelete: the instance goes first, while the object is still whole.
		ClassInfo *ext = object->extension;
		{
			// The lock must end with this block: objects_mutex is not recursive, and the
			// destructor run by `delete` below locks it again.
			State &s = state();
			std::lock_guard lock(s.objects_mutex);
			++s.freed_instances[ext->name];
		}
		if (ext->free_instance != nullptr) {
			ext->free_instance(ext->class_userdata, object->extension_instance);
		}
		object->extension = nullptr;
		object->extension_instance = nullptr;
	}
	delete object;
}

// The object must be a RefCounted: check_object proves only that it is alive, and static_cast does
// not test the type.
void ref_release(Object *object) {
	check_object(object, "a reference release");
	if (static_cast<RefCounted *>(object)->unreference()) {
		delete_object(object);
	}
}

void ref_assign(void *slot, Object *object, bool init) {
	if (slot == nullptr) {
		fault("null Ref slot");
	}
	Object *&ref = *static_cast<Object **>(slot);
	if (ref == object) {
		return;
	}
	Object *old = ref;
	// The old reference is dropped last, so any deletion it causes finds the slot already in its
	// final state.
	ref = nullptr;
	if (object != nullptr) {
		check_object(object, "a Ref assignment");
		// cast_to<RefCounted>: a plain Object leaves the Ref null.
		if (object->is_ref_counted()) {
			auto *rc = static_cast<RefCounted *>(object);
			if (init ? rc->init_ref() : rc->reference()) {
				ref = object;
			}
		}
	}
	if (old != nullptr) {
		ref_release(old);
	}
}

} // namespace fake::detail
