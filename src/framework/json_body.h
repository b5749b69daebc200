#pragma once

#include "framework/json.h"
#include "framework/result.h"
#include "framework/strict_json.h"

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

// Parses a request body with the strict reader; the refusal text when it is not JSON (a raw NUL
// byte anywhere included) or nests too deeply.
Result<JsonBody> parse_json_body(std::vector<uint8_t> const& bytes);

}
