#include "framework/strict_json.h"

#include <algorithm>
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

// Builds the value as the library's own parser does and notes every object key given twice on the
// way, in one pass and without a callback per token.
class DuplicateNoting {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    explicit DuplicateNoting(Json& result)
        : m_dom(result, false)
    {
    }
    std::vector<std::string> take_duplicates() { return std::move(m_duplicates); }

    bool null() { return element(), m_dom.null(); }
    bool boolean(bool value) { return element(), m_dom.boolean(value); }
    bool number_integer(number_integer_t value) { return element(), m_dom.number_integer(value); }
    bool number_unsigned(number_unsigned_t value) { return element(), m_dom.number_unsigned(value); }
    bool number_float(number_float_t value, string_t const& text) { return element(), m_dom.number_float(value, text); }
    bool string(string_t& value) { return element(), m_dom.string(value); }
    bool binary(binary_t& value) { return element(), m_dom.binary(value); }
    bool start_object(std::size_t size)
    {
        element();
        m_stack.emplace_back().object = true;
        return m_dom.start_object(size);
    }
    bool key(string_t& name)
    {
        auto& frame = m_stack.back();
        if (frame.seen(name)) {
            std::string pointer;
            for (size_t i = 0; i + 1 < m_stack.size(); ++i)
                pointer += "/" + m_stack[i].position();
            m_duplicates.push_back(pointer + "/" + escape_pointer(name));
        }
        frame.current = name;
        return m_dom.key(name);
    }
    bool end_object()
    {
        m_stack.pop_back();
        return m_dom.end_object();
    }
    bool start_array(std::size_t size)
    {
        element();
        m_stack.emplace_back().object = false;
        return m_dom.start_array(size);
    }
    bool end_array()
    {
        m_stack.pop_back();
        return m_dom.end_array();
    }
    template <class Exception> bool parse_error(std::size_t at, std::string const& token, Exception const& error)
    {
        return m_dom.parse_error(at, token, error);
    }

private:
    struct Frame {
        bool object { true };
        std::string current; // the member being read
        size_t index { 0 }; // the element being read, plus one
        std::vector<std::string> keys; // few keys: a scan beats a tree
        std::set<std::string> many;

        bool seen(std::string const& name)
        {
            if (many.empty()) {
                if (std::find(keys.begin(), keys.end(), name) != keys.end())
                    return true;
                keys.push_back(name);
                if (keys.size() > 16) {
                    many.insert(keys.begin(), keys.end());
                    keys.clear();
                }
                return false;
            }
            return !many.insert(name).second;
        }
        std::string position() const { return object ? escape_pointer(current) : std::to_string(index - 1); }
    };

    // A value starts: inside an array it is the next element.
    void element()
    {
        if (!m_stack.empty() && !m_stack.back().object)
            ++m_stack.back().index;
    }

    nlohmann::detail::json_sax_dom_parser<Json> m_dom;
    std::vector<Frame> m_stack;
    std::vector<std::string> m_duplicates;
};

}

StrictJsonResult read_strict_json(std::string_view text)
{
    // JSON never holds a raw NUL, and the parser would stop reading at one: what follows it, deep
    // nesting included, must not slip past unseen.
    if (text.find('\0') != std::string_view::npos)
        return { std::nullopt, JsonRefusal::Invalid };
    if (nests_too_deeply(text))
        return { std::nullopt, JsonRefusal::TooDeep };
    Json value;
    DuplicateNoting reader(value);
    if (!Json::sax_parse(text.begin(), text.end(), &reader) || value.is_discarded())
        return { std::nullopt, JsonRefusal::Invalid };
    return { StrictJson { std::move(value), reader.take_duplicates() }, JsonRefusal::Invalid };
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
