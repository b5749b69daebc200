#include "framework/json_body.h"

#include <algorithm>
#include <set>

namespace fw {

namespace {

std::string escape_pointer(std::string const& key)
{
    std::string out;
    for (char c : key) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

// Whether the arrays and objects of a JSON text nest deeper than the bound; brackets inside
// strings do not count.
bool nests_too_deeply(std::vector<uint8_t> const& bytes)
{
    size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (uint8_t byte : bytes) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (byte == '\\')
                escaped = true;
            else if (byte == '"')
                in_string = false;
        } else if (byte == '"') {
            in_string = true;
        } else if (byte == '[' || byte == '{') {
            if (++depth > MAX_JSON_DEPTH)
                return true;
        } else if ((byte == ']' || byte == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

}

Result<JsonBody> parse_json_body(std::vector<uint8_t> const& bytes)
{
    // JSON never holds a raw NUL, and the parser would stop reading at one: what follows it, deep
    // nesting included, must not slip past unseen.
    if (std::find(bytes.begin(), bytes.end(), uint8_t(0)) != bytes.end())
        return error("invalid JSON in the IPC body");
    if (nests_too_deeply(bytes))
        return error("IPC body nested too deeply");
    struct Frame {
        bool object { true };
        std::set<std::string> keys;
        std::string current; // the name of the member or element being read
        size_t next_index { 0 };
    };
    std::vector<Frame> stack;
    std::vector<std::string> duplicates;
    auto enter_element = [&] {
        if (!stack.empty() && !stack.back().object)
            stack.back().current = std::to_string(stack.back().next_index++);
    };
    Json::parser_callback_t callback = [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
        case Json::parse_event_t::object_start:
        case Json::parse_event_t::array_start:
            enter_element();
            stack.push_back(Frame { event == Json::parse_event_t::object_start, {}, {}, 0 });
            break;
        case Json::parse_event_t::object_end:
        case Json::parse_event_t::array_end:
            if (!stack.empty())
                stack.pop_back();
            break;
        case Json::parse_event_t::key: {
            if (stack.empty() || !parsed.is_string())
                break;
            auto key = parsed.get<std::string>();
            if (!stack.back().keys.insert(key).second) {
                std::string pointer;
                for (size_t i = 0; i + 1 < stack.size(); ++i)
                    pointer += "/" + escape_pointer(stack[i].current);
                duplicates.push_back(pointer + "/" + escape_pointer(key));
            }
            stack.back().current = key;
            break;
        }
        case Json::parse_event_t::value:
            enter_element();
            break;
        }
        return true;
    };
    auto value = Json::parse(bytes.begin(), bytes.end(), callback, false);
    if (value.is_discarded())
        return error("invalid JSON in the IPC body");
    return JsonBody { std::move(value), std::move(duplicates) };
}

}
