#pragma once

#include "framework/json.h"
#include "framework/result.h"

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

// Deeper bodies are refused before they are parsed: copying and writing a value recurse once per
// level, and a page must not be able to run the host out of stack.
inline constexpr size_t MAX_JSON_DEPTH = 128;

// Parses a request body as JSON; the refusal text when it is not JSON (a raw NUL byte anywhere
// included) or nests too deeply.
Result<JsonBody> parse_json_body(std::vector<uint8_t> const& bytes);

}
