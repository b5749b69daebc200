#pragma once

#include "framework/result.h"

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace fw {

// A semantic version (major.minor.patch, optional pre-release and build parts).
struct Version {
    uint64_t major { 0 };
    uint64_t minor { 0 };
    uint64_t patch { 0 };
    std::string pre;
    std::string build;

    static Result<Version> parse(std::string_view text);
    std::string to_string() const;
    // Precedence as semantic versioning defines it; build metadata is ignored.
    std::strong_ordering compare(Version const& other) const;
    bool operator==(Version const& other) const { return compare(other) == 0; }
    auto operator<=>(Version const& other) const { return compare(other); }
};

}
