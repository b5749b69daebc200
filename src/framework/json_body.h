#pragma once

#include "framework/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fw {

struct JsonBody {
    Json value;
    // JSON pointers of object keys given twice; the value keeps the last one.
    std::vector<std::string> duplicate_keys;
};

// Parses a request body as JSON; nothing when it is not JSON.
std::optional<JsonBody> parse_json_body(std::vector<uint8_t> const& bytes);

}
