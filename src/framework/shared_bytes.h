#pragma once

#include "framework/desktop.h"

#include <cstdint>
#include <memory>
#include <span>

namespace fw {

// Bytes handed on without a copy: a view and whatever keeps it alive (nothing for bytes that live
// as long as the program, such as the embedded files).
class SharedBytes {
public:
    SharedBytes() = default;
    // Takes the bytes over.
    SharedBytes(Bytes bytes)
    {
        auto owned = std::make_shared<Bytes const>(std::move(bytes));
        m_view = std::span<uint8_t const>(*owned);
        m_owner = std::move(owned);
    }
    SharedBytes(std::shared_ptr<void const> owner, std::span<uint8_t const> view)
        : m_owner(std::move(owner))
        , m_view(view)
    {
    }
    static SharedBytes static_bytes(std::span<uint8_t const> view) { return SharedBytes(nullptr, view); }

    uint8_t const* data() const { return m_view.data(); }
    size_t size() const { return m_view.size(); }
    bool empty() const { return m_view.empty(); }
    uint8_t const* begin() const { return m_view.data(); }
    uint8_t const* end() const { return m_view.data() + m_view.size(); }
    uint8_t operator[](size_t index) const { return m_view[index]; }
    std::span<uint8_t const> view() const { return m_view; }
    operator std::span<uint8_t const>() const { return m_view; }
    // Null for bytes that live as long as the program.
    std::shared_ptr<void const> const& owner() const { return m_owner; }

private:
    std::shared_ptr<void const> m_owner;
    std::span<uint8_t const> m_view;
};

}
