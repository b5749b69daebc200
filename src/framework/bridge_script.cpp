/*
 * Builds the page-side bridge script and reads and writes the text protocol its JSON calls use
 * with the host. render_bridge_script fills the JavaScript template's placeholders with JSON
 * string literals. The script batches the calls of one turn into one message of length-prefixed
 * fields, and those lengths count UTF-16 units. On the host, IpcFieldReader splits such a message
 * into fields, read_ipc_call splits one field into id, command and body, and check_ipc_message
 * runs both over a whole message. append_ipc_answer builds the reply lines that the script's
 * answer function parses.
 */
#include "framework/bridge_script.h"

#include "framework/json.h"

#include <cstdint>
#include <cstring>

namespace fw {

namespace {

// The bridge runs once per page. invoke adds a JSON call to the message being gathered for the
// current turn and sends that message from a microtask, so calls made together share one post. A
// field is its length in UTF-16 units, a space, then the text: a call with id 1 to command ping
// with body {} becomes the field "10 1 4 ping{}" after the key's field. Each post is counted in
// held until received runs. When that leaves no post held but calls are still open, the key alone
// is posted so the host can answer them later.
constexpr char const* BRIDGE_TEMPLATE = R"JS((function () {
  if (Object.prototype.hasOwnProperty.call(window, "__LUMIVANE_INTERNALS__")) return;
  var KEY = @KEY@;
  var PLATFORM = @PLATFORM@;
  var CHANNEL_FETCH = @CHANNEL@;
  var callbacks = new Map();
  var nextId = 1;
  var metadata = { currentWindow: { label: "" } };
  function transformCallback(fn, once) {
    var id = nextId++;
    callbacks.set(id, { fn: fn, once: !!once });
    return id;
  }
  function unregisterCallback(id) { callbacks.delete(id); }
  function runCallback(id, value) {
    var entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    try { entry.fn(value); } catch (e) { console.error(e); }
  }
  // JSON calls go to the host through the function the platform gives the top frame of the
  // program's pages, taken here before any page script runs: the calls of one turn of the page's
  // loop travel as one message, a text of fields (the key, then each call), and come back as
  // lines "<id> <1|0><JSON>". Without it they go over fetch, as raw bytes always do.
  var POST = @POST@;
  var native = null;
  if (Object.prototype.hasOwnProperty.call(window, POST)) {
    native = window[POST];
    delete window[POST];
  }
  // What the bridge calls with the key or a call in hand, taken before any page script runs: a page
  // script that replaces one later sees none of them. The request's headers and options are objects
  // without a prototype, so the engine reads nothing a page script put on Object.prototype while it
  // takes them in.
  var request = fetch.bind(window);
  var uncurry = Function.prototype.bind.bind(Function.prototype.call);
  // A text with a lone UTF-16 surrogate has no UTF-8 form: the engine cuts it from the message the
  // call travels in, and the host, unable to read that message, refuses every call of the turn.
  var wellFormed = String.prototype.isWellFormed ? uncurry(String.prototype.isWellFormed)
    : function (text) { return !/\p{Cs}/u.test(text); };
  var later = queueMicrotask;
  var pending = new Map();
  var nextCall = 1;
  var gathering = null;
  // Messages the host holds: it answers calls that finish later with one of them, so while calls
  // are open it holds one.
  var held = 0;
  function field(text) {
    return text.length + " " + text;
  }
  var KEY_FIELD = field(KEY);
  function answer(line) {
    var space = line.indexOf(" ");
    if (space <= 0) return;
    var id = +line.slice(0, space);
    var entry = pending.get(id);
    if (!entry) return;
    pending.delete(id);
    var text = line.slice(space + 2);
    var value = null;
    if (text !== "null" && text) { try { value = JSON.parse(text); } catch (e) { value = text; } }
    if (line.charAt(space + 1) === "1") entry.resolve(value);
    else entry.reject(value);
  }
  function received(ok, text) {
    held--;
    if (!ok) {
      // The channel failed: no answer of any open call can come back.
      var failed = Array.from(pending.values());
      pending.clear();
      failed.forEach(function (entry) { entry.reject(String(text)); });
      return;
    }
    var from = 0;
    while (from < text.length) {
      var end = text.indexOf("\n", from);
      if (end < 0) end = text.length;
      answer(text.slice(from, end));
      from = end + 1;
    }
    if (held === 0 && pending.size > 0) send(KEY_FIELD);
  }
  function send(message) {
    held++;
    native(message, received);
  }
  function flush() {
    var message = gathering;
    gathering = null;
    send(message);
  }
  function invokeJson(cmd, body) {
    if (!native) return fetchCall(cmd, body, "application/json", null);
    return new Promise(function (resolve, reject) {
      var id = nextCall++;
      pending.set(id, { resolve: resolve, reject: reject });
      if (gathering === null) {
        gathering = KEY_FIELD;
        later(flush);
      }
      gathering += field(id + " " + cmd.length + " " + cmd + body);
    });
  }
  function fetchCall(cmd, body, type, extra) {
    var headers = { __proto__: null };
    if (extra) {
      if (typeof Headers !== "undefined" && extra instanceof Headers) extra.forEach(function (v, k) { headers[k] = v; });
      else Object.keys(extra).forEach(function (k) { headers[k] = String(extra[k]); });
    }
    headers["Content-Type"] = type;
    headers["Lumivane-Invoke-Key"] = KEY;
    return request("ipc://localhost/" + encodeURIComponent(cmd), { __proto__: null, method: "POST", body: body, headers: headers })
      .then(function (response) {
        return response.text().then(function (text) {
          var value = null;
          if (text) { try { value = JSON.parse(text); } catch (e) { value = text; } }
          if (response.ok) return value;
          throw value;
        });
      });
  }
  function invoke(cmd, args, options) {
    var name;
    try {
      name = String(cmd);
    } catch (e) {
      return Promise.reject(e);
    }
    // Refused alone, so that the other calls of its turn still reach the host.
    if (!wellFormed(name)) return Promise.reject("invalid IPC command");
    if (!(args instanceof ArrayBuffer || ArrayBuffer.isView(args))) {
      // Headers travel only with raw bytes: the host reads none for a JSON call.
      var body = JSON.stringify(args === undefined ? {} : args);
      return invokeJson(name, body === undefined ? "" : body);
    }
    return fetchCall(name, args, "application/octet-stream", options && options.headers);
  }
  var internals = Object.freeze({
    invoke: invoke,
    transformCallback: transformCallback,
    unregisterCallback: unregisterCallback,
    runCallback: runCallback,
    metadata: metadata,
    platform: PLATFORM,
    channelFetch: CHANNEL_FETCH
  });
  Object.defineProperty(window, "__LUMIVANE_INTERNALS__", {
    value: internals, writable: false, configurable: false, enumerable: false
  });
})();
)JS";

// Replaces only the first occurrence of token and does nothing when it is absent; each placeholder
// appears once in the template.
void replace(std::string& text, std::string const& token, std::string const& value)
{
    auto at = text.find(token);
    if (at != std::string::npos)
        text.replace(at, token.size(), value);
}

}

std::string render_bridge_script(
    std::string const& platform_name, std::string const& channel_fetch_command, std::string const& invoke_key)
{
    std::string script = BRIDGE_TEMPLATE;
    // Each value is dumped as a JSON string, so it lands in the script as a quoted literal with
    // its quotes and backslashes escaped.
    replace(script, "@KEY@", Json(invoke_key).dump());
    replace(script, "@PLATFORM@", Json(platform_name).dump());
    replace(script, "@CHANNEL@", Json(channel_fetch_command).dump());
    // The post function's global name also goes in as a string: the script looks it up with
    // window[POST] and deletes it.
    replace(script, "@POST@", Json(IPC_POST_GLOBAL).dump());
    return script;
}

std::string render_window_script(std::string const& label)
{
    // Writes through the global the bridge defines, so it must run after the bridge; the label
    // goes in as a JSON string literal.
    return "window.__LUMIVANE_INTERNALS__.metadata.currentWindow.label = " + Json(label).dump() + ";\n";
}

void append_ipc_answer(std::string& text, std::string_view id, bool ok, std::string_view json)
{
    // The first answer gets no leading break, so the reply is the answers joined by "\n". Id 3
    // resolved with true and then id 4 rejected with "no" give 3 1true, a break, then 4 0"no".
    if (!text.empty())
        text += '\n';
    text += id;
    text += ok ? " 1" : " 0";
    text += json;
}

namespace {

// Takes a number of 1 to 15 decimal digits and the space after it off the front of text.
bool take_number(std::string_view& text, std::string_view& digits)
{
    auto space = text.find(' ');
    // Nothing is taken when the text starts with a space, has no space, or has more than 15 digits
    // before it. Fifteen digits stay below 10^15, so number_value cannot overflow a 64-bit size_t.
    if (space == 0 || space > 15 || space == std::string_view::npos)
        return false;
    digits = text.substr(0, space);
    for (char c : digits)
        if (c < '0' || c > '9')
            return false;
    // text shrinks only once the digits are known good, so a failed take leaves it as it was.
    text.remove_prefix(space + 1);
    return true;
}

size_t number_value(std::string_view digits)
{
    size_t value = 0;
    // take_number has already checked the digits; "042" reads as 42.
    for (char c : digits)
        value = value * 10 + size_t(c - '0');
    return value;
}

// How many bytes of the UTF-8 text the page's first units UTF-16 units take: a character past
// U+FFFF (four bytes) is two units. Nothing when the text is shorter or a character would be split.
std::optional<size_t> bytes_of_units(std::string_view text, size_t units)
{
    // at grows only by a character's bytes after checking they fit, so it never passes text.size()
    // and the subtractions below cannot wrap.
    size_t at = 0;
    while (units > 0) {
        // ASCII, 32 bytes and then eight at a time: most of any call.
        while (units >= 32 && text.size() - at >= 32) {
            uint64_t words[4];
            std::memcpy(words, text.data() + at, 32);
            // A byte is ASCII when its high bit is clear. Any set high bit among the 32 bytes
            // drops to the eight-byte and per-character steps. memcpy reads the bytes whatever
            // their alignment.
            if ((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ULL)
                break;
            at += 32;
            units -= 32;
        }
        if (units == 0)
            break;
        if (units >= 8 && text.size() - at >= 8) {
            uint64_t word;
            std::memcpy(&word, text.data() + at, 8);
            if (!(word & 0x8080808080808080ULL)) {
                at += 8;
                units -= 8;
                continue;
            }
        }
        if (at >= text.size())
            return std::nullopt;
        auto lead = static_cast<unsigned char>(text[at]);
        // The lead byte sets the length: one byte below 0x80, three from 0xE0, four from 0xF0,
        // else two. For a, é and then a character past U+FFFF, 4 units take 1 + 2 + 4 = 7 bytes.
        // Asked for 3 units, the last character would be split, so the answer is nothing.
        size_t bytes = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        // Only a four-byte character lies past U+FFFF, so only it takes a surrogate pair in
        // UTF-16.
        size_t count = bytes == 4 ? 2 : 1;
        if (count > units || bytes > text.size() - at)
            return std::nullopt;
        units -= count;
        at += bytes;
    }
    return at;
}

}

std::optional<std::string_view> IpcFieldReader::next()
{
    // Once a field fails to read, the reader stays failed and yields nothing more.
    if (m_failed || m_rest.empty())
        return std::nullopt;
    std::string_view length;
    std::optional<size_t> bytes;
    // A bad length prefix and a length past the end of the text both leave bytes empty, and both
    // mark the reader failed.
    if (take_number(m_rest, length))
        bytes = bytes_of_units(m_rest, number_value(length));
    if (!bytes) {
        m_failed = true;
        return std::nullopt;
    }
    // The field is a view into the message text and is valid only while that text lives.
    auto field = m_rest.substr(0, *bytes);
    m_rest.remove_prefix(*bytes);
    return field;
}

std::optional<std::vector<std::string_view>> read_ipc_message(std::string_view text)
{
    std::vector<std::string_view> fields;
    IpcFieldReader reader(text);
    while (auto field = reader.next())
        fields.push_back(*field);
    // An empty text yields no fields, so it is refused like a malformed one.
    if (reader.failed() || fields.empty())
        return std::nullopt;
    return fields;
}

std::optional<IpcCall> read_ipc_call(std::string_view text)
{
    IpcCall call;
    std::string_view length;
    // The id keeps its digits as text; only the command length is turned into a count.
    if (!take_number(text, call.id) || !take_number(text, length))
        return std::nullopt;
    auto bytes = bytes_of_units(text, number_value(length));
    if (!bytes)
        return std::nullopt;
    call.command = text.substr(0, *bytes);
    // The body is whatever follows the command and is not checked here; for "1 4 ping{}" the
    // command is ping and the body is {}.
    call.body = text.substr(*bytes);
    return call;
}

std::optional<std::string_view> check_ipc_message(std::string_view text)
{
    IpcFieldReader fields(text);
    // The first field is the key. A message of the key alone passes, which is how the bridge
    // leaves the host a message to answer later calls with.
    auto key = fields.next();
    if (!key)
        return std::nullopt;
    while (auto field = fields.next())
        if (!read_ipc_call(*field))
            return std::nullopt;
    // The loop also stops when a field fails to read, and only failed() tells that apart from
    // reaching the end.
    if (fields.failed())
        return std::nullopt;
    return key;
}

}
