#include "framework/json_body.h"

namespace fw {

Result<JsonBody> parse_json_body(std::vector<uint8_t> const& bytes)
{
    auto read = read_strict_json(std::string_view(reinterpret_cast<char const*>(bytes.data()), bytes.size()));
    if (!read.json)
        return error(
            read.refusal == JsonRefusal::TooDeep ? "IPC body nested too deeply" : "invalid JSON in the IPC body");
    return JsonBody { std::move(read.json->value), std::move(read.json->duplicate_keys) };
}

}
