/*
 * Runs the strict JSON reader over an IPC body and turns its refusal into the text sent back.
 */
#include "framework/json_body.h"

namespace fw {

namespace {

std::string refusal_text(JsonRefusal refusal)
{
    // Every refusal other than TooDeep reads as invalid JSON.
    return refusal == JsonRefusal::TooDeep ? "IPC body nested too deeply" : "invalid JSON in the IPC body";
}

}

Result<void> check_json_body(std::string_view text)
{
    if (auto refused = check_strict_json(text))
        return error(refusal_text(*refused));
    return {};
}

Result<JsonBody> parse_json_body(std::vector<uint8_t> const& bytes)
{
    auto read = read_strict_json(std::string_view(reinterpret_cast<char const*>(bytes.data()), bytes.size()));
    if (!read.json)
        return error(refusal_text(read.refusal));
    return JsonBody { std::move(read.json->value), std::move(read.json->duplicate_keys) };
}

}
