/*
 * Reads the named arguments of an IPC command from its JSON body and words every failure the same
 * way: which key, which command, and what was found against what was expected. find and optional
 * locate a key; text, boolean, bytes and optional_text then check its type and convert it. A bytes
 * payload has no keys, so every keyed lookup on it fails.
 */
#include "framework/args.h"

namespace fw {

std::string describe_json(Json const& value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
        return "floating point `" + value.dump() + "`";
    case Json::value_t::string:
        // The replace handler turns invalid UTF-8 into replacement characters instead of throwing,
        // e.g. string "ab".
        return "string " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::array:
        return "sequence";
    case Json::value_t::object:
        return "map";
    default:
        return "unknown value";
    }
}

std::string invalid_type(Json const& found, std::string_view expected)
{
    return "invalid type: " + describe_json(found) + ", expected " + std::string(expected);
}

Args::Args(std::string_view command, Invocation const& invocation)
    : m_command(command)
    , m_invocation(invocation)
{
}

std::string Args::fail(char const* key, std::string const& detail) const
{
    return "invalid args `" + std::string(key) + "` for command `" + m_command + "`: " + detail;
}

// A body that is not an object and a missing key give the same error; a null value counts as found
// and then fails its type check.
Result<Json const*> Args::find(char const* key) const
{
    if (m_invocation.raw())
        return error(fail(key,
            "command " + m_command + " expected a value for key " + key + " but the IPC call used a bytes payload"));
    auto const* body = m_invocation.json();
    if (body && body->is_object()) {
        auto it = body->find(key);
        if (it != body->end())
            return &*it;
    }
    return error(fail(key, "command " + m_command + " missing required key " + key));
}

std::vector<std::string> Args::duplicates_below(char const* key) const
{
    // The trailing slash keeps "/keyed/x" from matching key "key"; "/key/x" yields "x".
    std::string prefix = "/" + std::string(key) + "/";
    std::vector<std::string> out;
    for (auto const& pointer : m_invocation.duplicate_keys())
        if (pointer.starts_with(prefix))
            out.push_back(pointer.substr(prefix.size()));
    return out;
}

Result<std::string> Args::text(char const* key) const
{
    auto value = find(key);
    if (!value)
        return error(value.error());
    if (!(*value)->is_string())
        return error(fail(key, invalid_type(**value, "a string")));
    return (*value)->get<std::string>();
}

Result<bool> Args::boolean(char const* key) const
{
    auto value = find(key);
    if (!value)
        return error(value.error());
    if (!(*value)->is_boolean())
        return error(fail(key, invalid_type(**value, "a boolean")));
    return (*value)->get<bool>();
}

Result<std::vector<uint8_t>> Args::bytes(char const* key) const
{
    auto value = find(key);
    if (!value)
        return error(value.error());
    auto const& array = **value;
    if (!array.is_array())
        return error(fail(key, invalid_type(array, "a sequence")));
    std::vector<uint8_t> out;
    out.reserve(array.size());
    for (auto const& element : array) {
        // Only integer JSON numbers qualify; a float such as 1.0 fails as an invalid type.
        if (element.is_number_unsigned() || element.is_number_integer()) {
            auto n = element.get<int64_t>();
            // A large unsigned value read as int64_t can wrap, e.g. 2^64-1 to -1, so it is forced
            // to 256 to fail the range check.
            if (element.is_number_unsigned() && element.get<uint64_t>() > 255)
                n = 256;
            // Valid bytes are 0 to 255; -1 or 300 fails with "expected u8".
            if (n < 0 || n > 255)
                return error(fail(key, "invalid value: " + describe_json(element) + ", expected u8"));
            out.push_back(static_cast<uint8_t>(n));
        } else {
            return error(fail(key, invalid_type(element, "u8")));
        }
    }
    return out;
}

Result<Json const*> Args::optional(char const* key) const
{
    // A raw payload goes through find, so it gets the bytes-payload error instead of counting as
    // absent.
    if (m_invocation.raw())
        return find(key);
    auto const* body = m_invocation.json();
    // A missing body, a non-object body, a missing key and a null value all mean absent (nullptr),
    // not an error.
    if (!body || !body->is_object())
        return nullptr;
    auto it = body->find(key);
    if (it == body->end() || it->is_null())
        return nullptr;
    return &*it;
}

Result<std::optional<std::string>> Args::optional_text(char const* key) const
{
    auto value = optional(key);
    if (!value)
        return error(value.error());
    // Absent becomes an empty optional; a present value must still be a string.
    if (!*value)
        return std::optional<std::string> {};
    if (!(*value)->is_string())
        return error(fail(key, invalid_type(**value, "a string")));
    return std::optional<std::string>((*value)->get<std::string>());
}

}
