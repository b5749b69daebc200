#include "framework/strict_json.h"

#include <fstream>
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
bool nests_too_deeply(std::string_view bytes)
{
    size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (char byte : bytes) {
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

StrictJsonResult read_strict_json(std::string_view text)
{
    // JSON never holds a raw NUL, and the parser would stop reading at one: what follows it, deep
    // nesting included, must not slip past unseen.
    if (text.find('\0') != std::string_view::npos)
        return { std::nullopt, JsonRefusal::Invalid };
    if (nests_too_deeply(text))
        return { std::nullopt, JsonRefusal::TooDeep };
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
    auto value = Json::parse(text.begin(), text.end(), callback, false, false);
    if (value.is_discarded())
        return { std::nullopt, JsonRefusal::Invalid };
    return { StrictJson { std::move(value), std::move(duplicates) }, JsonRefusal::Invalid };
}

std::optional<std::string> read_json_file_text(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text;
    char buffer[4096];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, size_t(in.gcount()));
        if (text.size() > MAX_JSON_FILE)
            return std::nullopt;
    }
    if (in.bad())
        return std::nullopt;
    return text;
}

}
