#pragma once

#include "framework/invocation.h"
#include "framework/json.h"
#include "framework/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

// Reads a command's named arguments from its JSON object, one after the other; the first that
// fails gives the rejection text ("invalid args `KEY` for command `NAME`: …"). Required arguments
// must be present, and null does not stand in for a missing text or boolean.
class Args {
public:
    Args(std::string_view command, Invocation const& invocation);

    Result<std::string> text(char const* key) const;
    Result<bool> boolean(char const* key) const;
    // An array of integers 0 to 255.
    Result<std::vector<uint8_t>> bytes(char const* key) const;
    // For components' optional arguments: nullptr when the key is absent or null.
    Result<Json const*> optional(char const* key) const;
    Result<std::optional<std::string>> optional_text(char const* key) const;
    // A record: read(value, the pointers of keys given twice inside it) gives it or the detail of
    // the failure.
    template <typename T, typename Read> Result<T> record(char const* key, Read const& read) const
    {
        auto value = find(key);
        if (!value)
            return error(value.error());
        auto result = read(**value, duplicates_below(key));
        if (!result)
            return error(fail(key, result.error()));
        return std::move(*result);
    }

    // The rejection text for key with the given detail.
    std::string fail(char const* key, std::string const& detail) const;

private:
    Result<Json const*> find(char const* key) const;
    std::vector<std::string> duplicates_below(char const* key) const;

    std::string m_command;
    Invocation const& m_invocation;
};

// How the JSON reader names what it found: "string \"x\"", "integer `5`", "map" …
std::string describe_json(Json const& value);
// "invalid type: <found>, expected <wanted>".
std::string invalid_type(Json const& found, std::string_view expected);

}
