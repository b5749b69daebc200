#pragma once

// The one strict JSON reader for outside input (page calls, the program's own files read back):
// exactly one RFC 8259 value and nothing after it but white space, no comments, no raw NUL byte,
// nesting no deeper than MAX_JSON_DEPTH, and the keys given twice reported. Files are read up to MAX_JSON_FILE.

#include "framework/json.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

// Deeper values are refused before they are parsed: copying and writing a value recurse once per
// level, and outside input must not be able to run the host out of stack.
inline constexpr size_t MAX_JSON_DEPTH = 128;

// Bigger files are none of ours and are left unread.
inline constexpr size_t MAX_JSON_FILE = 1024 * 1024;

struct StrictJson {
    Json value;
    // JSON pointers of object keys given twice; the value keeps the last one.
    std::vector<std::string> duplicate_keys;
};

enum class JsonRefusal {
    TooDeep,
    Invalid,
};

struct StrictJsonResult {
    std::optional<StrictJson> json;
    JsonRefusal refusal { JsonRefusal::Invalid }; // when json is empty
};

// Checks and builds the value.
StrictJsonResult read_strict_json(std::string_view text);

// Checks the text without building it: nothing when it is one strict JSON value, else the refusal
// read_strict_json would give.
std::optional<JsonRefusal> check_strict_json(std::string_view text);

// Builds the value of a text check_strict_json accepted, noting the keys given twice.
std::optional<StrictJson> build_checked_json(std::string_view text);

// The whole file as text; nothing when it cannot be read or holds more than MAX_JSON_FILE bytes.
std::optional<std::string> read_json_file_text(std::filesystem::path const& path);

}
