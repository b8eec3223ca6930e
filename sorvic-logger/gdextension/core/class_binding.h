// Registration of the library's classes from tables. A method row names a C++
// function; the templates here turn its signature into the engine's call
// (Variant arguments) and ptrcall (typed arguments) functions, take the
// object's lock as the method's kind asks, and keep exceptions inside.
#pragma once

#include "gdextension/core/rw_lock.h"
#include "gdextension/variant/arguments.h"

#include <array>
#include <atomic>
#include <exception>
#include <initializer_list>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace gde {

inline constexpr size_t MAX_PARAMS = 3;

// Every object of a library class: its engine object. The engine holds it as
// this base; each class adds the lock its methods take (instance_lock()).
class ObjectInstance {
public:
	explicit ObjectInstance(ObjectPtr owner) : owner_(owner) {}
	ObjectInstance(const ObjectInstance &) = delete;
	ObjectInstance &operator=(const ObjectInstance &) = delete;
	virtual ~ObjectInstance() = default;

	ObjectPtr owner() const { return owner_; }

private:
	ObjectPtr owner_;
};

// An object that threads share: const methods read under a shared hold.
class Instance : public ObjectInstance {
public:
	using ObjectInstance::ObjectInstance;
	RwLock &instance_lock() { return lock_; }

private:
	RwLock lock_;
};

// An object that one thread uses at a time (a builder): every call holds it alone.
class ExclusiveInstance : public ObjectInstance {
public:
	using ObjectInstance::ObjectInstance;
	OwnerLock &instance_lock() { return lock_; }

private:
	OwnerLock lock_;
};

// What the engine learns about one method, derived from its C++ signature.
struct BindInfo {
	uint32_t flags;
	ClassMethodCall call;
	ClassMethodPtrCall ptrcall;
	bool has_return;
	TypeInfo result;
	uint32_t param_count;
	std::array<TypeInfo, MAX_PARAMS> params;
};

struct MethodRow {
	const char *name;
	const BindInfo *bind;
	std::array<const char *, MAX_PARAMS> param_names;
	const char *doc; // null: no entry in the class reference
};

namespace detail {

template <typename F>
struct Signature;

template <typename R, typename... A>
struct Signature<R (*)(A...)> {
	using Self = void;
	using Ret = R;
	using Params = std::tuple<std::decay_t<A>...>;
	static constexpr uint32_t flags = METHOD_FLAG_NORMAL | METHOD_FLAG_STATIC;
	static constexpr LockMode lock = LockMode::none;
};

template <typename T, typename R, typename... A>
struct Signature<R (T::*)(A...)> {
	using Self = T;
	using Ret = R;
	using Params = std::tuple<std::decay_t<A>...>;
	static constexpr uint32_t flags = METHOD_FLAG_NORMAL;
	static constexpr LockMode lock = LockMode::exclusive;
};

template <typename T, typename R, typename... A>
struct Signature<R (T::*)(A...) const> {
	using Self = const T;
	using Ret = R;
	using Params = std::tuple<std::decay_t<A>...>;
	static constexpr uint32_t flags = METHOD_FLAG_NORMAL | METHOD_FLAG_CONST;
	static constexpr LockMode lock = LockMode::shared;
};

template <typename Tuple>
struct HolderTuple;
template <typename... A>
struct HolderTuple<std::tuple<A...>> {
	using type = std::tuple<ArgHolder<A>...>;
};

void report_rejection(const MethodRow &row, const std::string &text);
void report_lock_conflict(const MethodRow &row);
void report_exception(const MethodRow &row, const char *what);

template <typename Holder>
concept HasRejection = requires(const Holder &h) {
	h.rejection();
};

template <typename Holder>
std::string rejection_text(const Holder &holder) {
	if constexpr (HasRejection<Holder>) {
		return holder.rejection();
	} else {
		return "invalid argument";
	}
}

template <auto F>
struct Binder {
	using Sig = Signature<decltype(F)>;
	using Ret = typename Sig::Ret;
	using Holders = typename HolderTuple<typename Sig::Params>::type;
	static constexpr size_t ARITY = std::tuple_size_v<typename Sig::Params>;
	static_assert(ARITY <= MAX_PARAMS);

	// The engine's calls end here: whatever is raised below is reported, never passed on.
	template <typename Body>
	static void guarded(const MethodRow &row, Body &&body) noexcept {
		try {
			body();
		} catch (const std::exception &e) {
			report_exception(row, e.what());
		} catch (...) {
			report_exception(row, "unknown failure");
		}
	}

	// Runs the method on converted arguments, under the object's lock, and hands the result to `store`.
	template <typename Store>
	static void invoke(const MethodRow &row, ClassInstancePtr instance, Holders &holders, Store &&store) {
		if constexpr (std::is_void_v<typename Sig::Self>) {
			run(holders, std::forward<Store>(store),
			        [](auto &&...args) { return F(std::forward<decltype(args)>(args)...); });
		} else {
			auto *self = static_cast<typename Sig::Self *>(static_cast<ObjectInstance *>(instance));
			BasicLockGuard guard(
			        const_cast<std::remove_const_t<typename Sig::Self> *>(self)->instance_lock(), Sig::lock);
			if (!guard.held()) {
				report_lock_conflict(row);
				return;
			}
			run(holders, std::forward<Store>(store),
			        [self](auto &&...args) { return (self->*F)(std::forward<decltype(args)>(args)...); });
		}
	}

	template <typename Store, typename Call>
	static void run(Holders &holders, Store &&store, Call &&call) {
		std::apply(
		        [&](auto &...holder) {
			        if constexpr (std::is_void_v<Ret>) {
				        call(holder.get()...);
			        } else {
				        store(call(holder.get()...));
			        }
		        },
		        holders);
	}

	// Converts the arguments in order with `convert_one(holder, index)`, stopping at the first refusal.
	template <typename ConvertOne>
	static bool convert_all(Holders &holders, ConvertOne &&convert_one) {
		bool accepted = true;
		size_t index = 0;
		std::apply(
		        [&](auto &...holder) { ((accepted = accepted && convert_one(holder, index), ++index), ...); }, holders);
		return accepted;
	}

	static void call(void *userdata, ClassInstancePtr instance, const ConstVariantPtr *args, Int count,
	        VariantPtr r_return, CallError *r_error) {
		const MethodRow &row = *static_cast<const MethodRow *>(userdata);
		*r_error = CallError{CALL_OK, 0, 0};
		if (count < Int(ARITY) || count > Int(ARITY)) {
			*r_error = CallError{count < Int(ARITY) ? CALL_ERROR_TOO_FEW_ARGUMENTS : CALL_ERROR_TOO_MANY_ARGUMENTS, 0,
			        int32_t(ARITY)};
			return;
		}
		guarded(row, [&] {
			Holders holders;
			const bool accepted = convert_all(holders,
			        [&](auto &holder, size_t index) { return convert(row, holder, args[index], index, r_error); });
			if (accepted) {
				invoke(row, instance, holders, [r_return](auto &&value) {
					Result<std::decay_t<decltype(value)>>::to_variant(value, r_return);
				});
			}
		});
	}

	template <typename Holder>
	static bool convert(const MethodRow &row, Holder &holder, ConstVariantPtr arg, size_t index, CallError *r_error) {
		switch (holder.from_variant(arg)) {
			case Conversion::ok:
				return true;
			case Conversion::wrong_type:
				*r_error = CallError{CALL_ERROR_INVALID_ARGUMENT, int32_t(index), int32_t(Holder::info.type)};
				return false;
			case Conversion::invalid_value:
				report_rejection(row, rejection_text(holder));
				return false;
		}
		return false;
	}

	static void ptrcall(void *userdata, ClassInstancePtr instance, const ConstTypePtr *args, TypePtr r_ret) {
		const MethodRow &row = *static_cast<const MethodRow *>(userdata);
		guarded(row, [&] {
			Holders holders;
			const bool accepted = convert_all(
			        holders, [&](auto &holder, size_t index) { return convert_ptr(row, holder, args[index]); });
			if (accepted) {
				invoke(row, instance, holders,
				        [r_ret](auto &&value) { Result<std::decay_t<decltype(value)>>::to_ptr(value, r_ret); });
			}
		});
	}

	template <typename Holder>
	static bool convert_ptr(const MethodRow &row, Holder &holder, ConstTypePtr arg) {
		if (holder.from_ptr(arg) == Conversion::ok) {
			return true;
		}
		report_rejection(row, rejection_text(holder));
		return false;
	}

	template <size_t... I>
	static constexpr std::array<TypeInfo, MAX_PARAMS> param_infos(std::index_sequence<I...>) {
		return {ArgHolder<std::tuple_element_t<I, typename Sig::Params>>::info...};
	}

	static constexpr BindInfo info{Sig::flags, &call, &ptrcall, Result<Ret>::has_value, Result<Ret>::info, ARITY,
	        param_infos(std::make_index_sequence<ARITY>{})};
};

} // namespace detail

// One row of a class's method table.
template <auto F>
consteval MethodRow method(const char *name, std::initializer_list<const char *> params, const char *doc) {
	if (params.size() != detail::Binder<F>::ARITY) {
		throw "each parameter needs exactly one name";
	}
	MethodRow row{name, &detail::Binder<F>::info, {}, doc};
	size_t i = 0;
	for (const char *param : params) {
		row.param_names[i++] = param;
	}
	return row;
}

struct ConstantRow {
	const char *name;
	int64_t value;
	const char *doc;
};

struct PropertyRow {
	const char *name;
	TypeInfo type;
	uint32_t hint;
	const char *hint_string;
	uint32_t usage;
	const char *setter;
	const char *getter;
	const char *doc;
};

struct ClassDef {
	const char *name;
	const char *parent;
	bool is_runtime;
	ClassCreateInstance2 create;
	ClassFreeInstance free;
	std::span<const MethodRow> methods;
	std::span<const ConstantRow> constants;
	std::span<const PropertyRow> properties;
	const char *doc;                        // the class text; "[br]" divides brief and full description
	ClassGetVirtual2 get_virtual = nullptr; // virtual methods of the engine parent it answers
	bool is_exposed = true;
};

void register_class(const ClassDef &class_def);
void unregister_class(const ClassDef &class_def);
bool is_registered(const ClassDef &class_def);

// Builds the engine object and the instance behind it, as the engine's
// construction of the class does.
template <typename T>
T *create_instance(const ClassDef &class_def);

namespace detail {
// Keeps a class's registration (its names) alive while an object of it is
// built: teardown, on the main thread, waits before it unregisters the class.
class RegistrationUse {
public:
	explicit RegistrationUse(const ClassDef &class_def);
	RegistrationUse(const RegistrationUse &) = delete;
	RegistrationUse &operator=(const RegistrationUse &) = delete;
	~RegistrationUse();
	explicit operator bool() const { return name_ != nullptr; }
	ConstStringNamePtr name() const { return name_; }
	ConstStringNamePtr parent() const { return parent_; }

private:
	ConstStringNamePtr name_ = nullptr;
	ConstStringNamePtr parent_ = nullptr;
	// Counted; under the registry's lock, while a change waits; or on the
	// thread that changes it, which needs neither.
	enum class How : uint8_t { counted, locked, changer } how_ = How::counted;
	std::atomic<int> *counted_ = nullptr;
};
void report_not_registered(const ClassDef &class_def);
void report_construction_failure(const ClassDef &class_def);
} // namespace detail

template <typename T>
T *create_instance(const ClassDef &class_def) {
	{
		detail::RegistrationUse use(class_def);
		if (use) {
			ObjectPtr object = api.classdb_construct_object2(use.parent());
			if (object == nullptr) {
				return nullptr;
			}
			T *instance = nullptr;
			try {
				instance = new T(object);
			} catch (...) {
				api.object_destroy(object);
				throw;
			}
			api.object_set_instance(object, use.name(), static_cast<ObjectInstance *>(instance));
			return instance;
		}
	}
	detail::report_not_registered(class_def); // outside the hold: the report reaches engine loggers
	return nullptr;
}

// Frees the engine object behind `instance`, as a script's free() does: the
// engine calls the class's free callback, which deletes the instance.
inline void destroy_instance(ObjectInstance &instance) {
	api.object_destroy(instance.owner());
}

// The engine's create and free callbacks for a class whose class_def is `Cls`.
template <typename T, const ClassDef &Cls>
ObjectPtr create_callback(void *, Bool) {
	try {
		T *instance = create_instance<T>(Cls);
		return instance == nullptr ? nullptr : instance->owner();
	} catch (...) {
		detail::report_construction_failure(Cls);
		return nullptr;
	}
}

// Destructors don't throw: the library's own catch what their work may raise.
template <typename T, const ClassDef &Cls>
void free_callback(void *, ClassInstancePtr instance) {
	delete static_cast<T *>(static_cast<ObjectInstance *>(instance));
}

} // namespace gde
