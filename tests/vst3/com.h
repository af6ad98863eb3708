#pragma once
// Calling into VST3 objects through the C ABI, and the reference counting of the
// host's own objects.
//
// A VST3 object is a pointer to a pointer to its table of functions; the table starts
// with query_interface, ref and unref. The host's objects below are records whose first
// field is that table pointer and whose second is the reference count. The test owns
// them (they are never freed by a release), so after the plug-in is gone their count
// tells whether it gave back every reference it took.

#include <travesty/base.h>

#include <atomic>
#include <cstdint>

namespace vh {

// The function table of interface I behind an object (the table after its
// v3_funknown part, or after v3_plugin_base too where travesty says so).
template <class I>
I* api(void* obj) {
    return v3_cpp_obj(static_cast<I**>(obj));
}

inline v3_funknown* unknown(void* obj) { return *static_cast<v3_funknown**>(obj); }

// The interface iid of obj, or null when it does not offer it. The result holds a reference.
inline void* query(void* obj, const v3_tuid iid) {
    void* out = nullptr;
    if (!obj || unknown(obj)->query_interface(obj, iid, &out) != V3_OK) return nullptr;
    return out;
}

// Drops one reference and returns the count the object reports after it; 0 for null.
inline uint32_t unref(void* obj) { return obj ? unknown(obj)->unref(obj) : 0; }

inline v3_result initialize(void* obj, void* context) {
    return v3_cpp_obj_initialize(static_cast<v3_funknown**>(obj), static_cast<v3_funknown**>(context));
}
inline v3_result terminate(void* obj) { return v3_cpp_obj_terminate(static_cast<v3_funknown**>(obj)); }

// The head of every host object: the function table and the reference count, which
// starts at 1 for the test's own reference.
struct Head {
    const void* vtbl;
    std::atomic<uint32_t> refs{1};
};

template <class T>
uint32_t V3_API addRef(void* self) {
    return ++static_cast<T*>(self)->head.refs;
}

template <class T>
uint32_t V3_API release(void* self) {
    return --static_cast<T*>(self)->head.refs;
}

// query_interface for a host object that offers one interface besides FUnknown.
template <class T>
v3_result V3_API queryOne(void* self, const v3_tuid iid, void** obj) {
    if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, *T::IID)) {
        addRef<T>(self);
        *obj = self;
        return V3_OK;
    }
    *obj = nullptr;
    return V3_NO_INTERFACE;
}

template <class T>
constexpr v3_funknown unknownOf() {
    return {queryOne<T>, addRef<T>, release<T>};
}

}  // namespace vh
