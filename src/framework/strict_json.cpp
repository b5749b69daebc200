#include "framework/strict_json.h"

#include "framework/utf8.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <locale.h>
#include <set>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

// Checks that a text is one strict JSON value without building it: the grammar and the rules of
// the library's own parser (an optional UTF-8 byte order mark first, well-formed UTF-8, escapes and
// surrogate pairs, numbers that stay finite), with nesting counted as it goes.
class Checker {
public:
    enum class Outcome { Valid, Invalid, TooDeep };

    explicit Checker(std::string_view text)
        : m_at(reinterpret_cast<unsigned char const*>(text.data()))
        , m_end(m_at + text.size())
    {
    }

    Outcome run()
    {
        if (m_at != m_end && *m_at == 0xEF) {
            if (m_end - m_at < 3 || m_at[1] != 0xBB || m_at[2] != 0xBF)
                return Outcome::Invalid;
            m_at += 3;
        }
        // In an object: true; in an array: false. One more slot than the bound for the check.
        bool in_object[MAX_JSON_DEPTH + 2];
        size_t depth = 0;
        skip_space();
    value:
        if (m_at == m_end)
            return Outcome::Invalid;
        switch (*m_at) {
        case '{':
            if (++depth > MAX_JSON_DEPTH)
                return Outcome::TooDeep;
            in_object[depth] = true;
            ++m_at;
            skip_space();
            if (m_at != m_end && *m_at == '}') {
                ++m_at;
                --depth;
                goto next;
            }
            goto key;
        case '[':
            if (++depth > MAX_JSON_DEPTH)
                return Outcome::TooDeep;
            in_object[depth] = false;
            ++m_at;
            skip_space();
            if (m_at != m_end && *m_at == ']') {
                ++m_at;
                --depth;
                goto next;
            }
            goto value;
        case '"':
            if (!string())
                return Outcome::Invalid;
            goto next;
        case 't':
            if (!word("true"))
                return Outcome::Invalid;
            goto next;
        case 'f':
            if (!word("false"))
                return Outcome::Invalid;
            goto next;
        case 'n':
            if (!word("null"))
                return Outcome::Invalid;
            goto next;
        default:
            if (!number())
                return Outcome::Invalid;
            goto next;
        }
    key:
        if (m_at == m_end || *m_at != '"' || !string())
            return Outcome::Invalid;
        skip_space();
        if (m_at == m_end || *m_at != ':')
            return Outcome::Invalid;
        ++m_at;
        skip_space();
        goto value;
    next:
        skip_space();
        if (depth == 0)
            return m_at == m_end ? Outcome::Valid : Outcome::Invalid;
        if (m_at == m_end)
            return Outcome::Invalid;
        if (*m_at == ',') {
            ++m_at;
            skip_space();
            if (in_object[depth])
                goto key;
            goto value;
        }
        if (*m_at == (in_object[depth] ? '}' : ']')) {
            ++m_at;
            --depth;
            goto next;
        }
        return Outcome::Invalid;
    }

private:
    void skip_space()
    {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
            ++m_at;
    }

    bool word(std::string_view expected)
    {
        if (size_t(m_end - m_at) < expected.size() || std::memcmp(m_at, expected.data(), expected.size()) != 0)
            return false;
        m_at += expected.size();
        return true;
    }

    static bool digit(unsigned char c) { return c >= '0' && c <= '9'; }

    bool number()
    {
        auto const* start = m_at;
        if (m_at != m_end && *m_at == '-')
            ++m_at;
        if (m_at == m_end || !digit(*m_at))
            return false;
        if (*m_at == '0')
            ++m_at;
        else
            while (m_at != m_end && digit(*m_at))
                ++m_at;
        if (m_at != m_end && *m_at == '.') {
            ++m_at;
            if (m_at == m_end || !digit(*m_at))
                return false;
            while (m_at != m_end && digit(*m_at))
                ++m_at;
        }
        bool exponent = false;
        if (m_at != m_end && (*m_at == 'e' || *m_at == 'E')) {
            exponent = true;
            ++m_at;
            if (m_at != m_end && (*m_at == '+' || *m_at == '-'))
                ++m_at;
            if (m_at == m_end || !digit(*m_at))
                return false;
            while (m_at != m_end && digit(*m_at))
                ++m_at;
        }
        // The library refuses a number that overflows to infinity; without an exponent that takes
        // more than 300 digits.
        if (!exponent && m_at - start <= 300)
            return true;
        return finite(std::string(start, m_at));
    }

    static bool finite(std::string const& number)
    {
        // The decimal point of the user's locale must not cut the number short.
        static locale_t const c_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
        return std::isfinite(strtod_l(number.c_str(), nullptr, c_locale));
    }

    static bool hex(unsigned char c, unsigned& value)
    {
        if (c >= '0' && c <= '9')
            value = value * 16 + (c - '0');
        else if (c >= 'a' && c <= 'f')
            value = value * 16 + (c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            value = value * 16 + (c - 'A' + 10);
        else
            return false;
        return true;
    }

    // After "\u": four hex digits.
    bool code_unit(unsigned& value)
    {
        if (m_end - m_at < 4)
            return false;
        value = 0;
        for (int i = 0; i < 4; ++i)
            if (!hex(*m_at++, value))
                return false;
        return true;
    }

    bool escape()
    {
        if (m_at == m_end)
            return false;
        switch (*m_at++) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
            return true;
        case 'u': {
            unsigned unit = 0;
            if (!code_unit(unit))
                return false;
            if (unit >= 0xDC00 && unit <= 0xDFFF)
                return false;
            if (unit < 0xD800 || unit > 0xDBFF)
                return true;
            // A high surrogate needs its low one right after it.
            if (m_end - m_at < 2 || m_at[0] != '\\' || m_at[1] != 'u')
                return false;
            m_at += 2;
            return code_unit(unit) && unit >= 0xDC00 && unit <= 0xDFFF;
        }
        default:
            return false;
        }
    }

    // One well-formed UTF-8 sequence of two to four bytes, its lead byte at m_at.
    bool multibyte()
    {
        auto rest = std::string_view(reinterpret_cast<char const*>(m_at), size_t(m_end - m_at));
        int length = utf8_sequence_at(rest, 0);
        if (length < 2)
            return false;
        m_at += length;
        return true;
    }

    // Passes over printable ASCII other than the quote and the backslash, 16 bytes at a time while
    // it can.
    void skip_plain()
    {
#ifdef __SSE2__
        auto const quote = _mm_set1_epi8('"');
        auto const backslash = _mm_set1_epi8('\\');
        // A signed compare: bytes below 0x20 and from 0x80 on (negative) both count as less.
        auto const space = _mm_set1_epi8(0x20);
        while (m_end - m_at >= 16) {
            auto chunk = _mm_loadu_si128(reinterpret_cast<__m128i const*>(m_at));
            auto stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)),
                _mm_cmplt_epi8(chunk, space));
            auto mask = unsigned(_mm_movemask_epi8(stop));
            if (mask) {
                m_at += __builtin_ctz(mask);
                return;
            }
            m_at += 16;
        }
#endif
        while (m_at != m_end && *m_at >= 0x20 && *m_at < 0x80 && *m_at != '"' && *m_at != '\\')
            ++m_at;
    }

    // A string, its opening quote at m_at.
    bool string()
    {
        ++m_at;
        for (;;) {
            // Plain printable ASCII is most of any text: pass over it first.
            skip_plain();
            if (m_at == m_end)
                return false;
            unsigned char c = *m_at;
            if (c == '"') {
                ++m_at;
                return true;
            }
            if (c == '\\') {
                ++m_at;
                if (!escape())
                    return false;
            } else if (c < 0x20 || !multibyte()) {
                return false;
            }
        }
    }

    unsigned char const* m_at;
    unsigned char const* m_end;
};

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

std::optional<JsonRefusal> check_strict_json(std::string_view text)
{
    switch (Checker(text).run()) {
    case Checker::Outcome::Valid:
        // Valid JSON holds no raw NUL and nests no deeper than the bound.
        return std::nullopt;
    case Checker::Outcome::TooDeep:
        // Too deep before anything else went wrong; a NUL anywhere still counts first.
        if (text.find('\0') != std::string_view::npos)
            return JsonRefusal::Invalid;
        return JsonRefusal::TooDeep;
    case Checker::Outcome::Invalid:
        break;
    }
    // A refused text gets the same word whatever part of it the check stopped at: JSON never holds
    // a raw NUL, and deep nesting anywhere, even after the fault, says "too deep".
    if (text.find('\0') != std::string_view::npos)
        return JsonRefusal::Invalid;
    if (nests_too_deeply(text))
        return JsonRefusal::TooDeep;
    return JsonRefusal::Invalid;
}

std::optional<StrictJson> build_checked_json(std::string_view text)
{
    Json value;
    DuplicateNoting reader(value);
    if (!Json::sax_parse(text.begin(), text.end(), &reader) || value.is_discarded())
        return std::nullopt;
    return StrictJson { std::move(value), reader.take_duplicates() };
}

StrictJsonResult read_strict_json(std::string_view text)
{
    if (auto refused = check_strict_json(text))
        return { std::nullopt, *refused };
    auto built = build_checked_json(text);
    if (!built)
        return { std::nullopt, JsonRefusal::Invalid };
    return { std::move(built), JsonRefusal::Invalid };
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
