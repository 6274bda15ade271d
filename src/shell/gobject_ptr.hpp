#pragma once
#include <glib-object.h>

#include <memory>

namespace k5::shell {

// Owns one reference of a GObject (or of a boxed type or GLib memory, with its own unref or g_free).
template <class T, auto Unref = g_object_unref>
struct GUnref {
    void operator()(T* p) const {
        if (p) Unref(p);
    }
};
template <class T, auto Unref = g_object_unref>
using GPtr = std::unique_ptr<T, GUnref<T, Unref>>;

}  // namespace k5::shell
