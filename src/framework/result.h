#pragma once

#include <string>
#include <tl/expected.hpp>

namespace fw {

// Errors are texts: they travel to pages as JSON strings and into messages unchanged.
template <typename T> using Result = tl::expected<T, std::string>;

using Error = tl::unexpected<std::string>;

inline Error error(std::string text)
{
    return tl::unexpected<std::string>(std::move(text));
}

}
