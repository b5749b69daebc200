#pragma once

#include "framework/json.h"
#include "framework/result.h"
#include "framework/strict_json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

struct JsonBody {
    Json value;
    // JSON pointers of object keys given twice; the value keeps the last one.
    std::vector<std::string> duplicate_keys;
};

// Checks a request body with the strict reader without building its value; the refusal text when
// it is not JSON (a raw NUL byte anywhere included) or nests too deeply.
Result<void> check_json_body(std::string_view text);

// Checks and parses a request body: the value, or check_json_body's refusal.
Result<JsonBody> parse_json_body(std::vector<uint8_t> const& bytes);

}
