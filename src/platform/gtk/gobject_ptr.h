#pragma once

// Owning handles for GLib and GObject values, so that no unref is scattered through the backend.

#include <glib-object.h>
#include <memory>
#include <utility>

namespace gtk {

// Holds one strong reference to a GObject.
template <typename T> class GObjectPtr {
public:
    GObjectPtr() = default;
    ~GObjectPtr() { reset(); }
    GObjectPtr(GObjectPtr const& other)
        : m_ptr(other.m_ptr)
    {
        if (m_ptr)
            g_object_ref(m_ptr);
    }
    GObjectPtr(GObjectPtr&& other) noexcept
        : m_ptr(std::exchange(other.m_ptr, nullptr))
    {
    }
    GObjectPtr& operator=(GObjectPtr other) noexcept
    {
        std::swap(m_ptr, other.m_ptr);
        return *this;
    }

    // Takes over a reference the caller owns (a floating one is sunk).
    static GObjectPtr adopt(T* ptr)
    {
        GObjectPtr result;
        if (ptr && g_object_is_floating(ptr))
            g_object_ref_sink(ptr);
        result.m_ptr = ptr;
        return result;
    }
    // Takes a new reference to an object someone else owns.
    static GObjectPtr ref(T* ptr)
    {
        GObjectPtr result;
        if (ptr)
            result.m_ptr = static_cast<T*>(g_object_ref_sink(ptr));
        return result;
    }

    T* get() const { return m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }
    void reset()
    {
        if (auto* ptr = std::exchange(m_ptr, nullptr))
            g_object_unref(ptr);
    }

private:
    T* m_ptr { nullptr };
};

struct GFreeDeleter {
    void operator()(void* ptr) const { g_free(ptr); }
};
struct GErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
struct GBytesDeleter {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};

using GCharPtr = std::unique_ptr<char, GFreeDeleter>;
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;
using GBytesPtr = std::unique_ptr<GBytes, GBytesDeleter>;

}
