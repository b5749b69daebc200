#include "framework/bridge_script.h"

#include "framework/json.h"

#include <cstdint>
#include <cstring>

namespace fw {

namespace {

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
  // JSON calls go to the relay of the host's own script world, which posts them to the host's
  // message handler: only the top frame of the program's pages has that relay. Both hops are
  // synchronous events; answers come back the same way, as "<id> <1|0><JSON>".
  var Custom = CustomEvent;
  var dispatch = EventTarget.prototype.dispatchEvent;
  var initCustom = Custom.prototype.initCustomEvent;
  var REQUEST = @REQUEST_EVENT@;
  var pending = new Map();
  var nextCall = 1;
  // One request event serves every call: a new event per call costs an object and a wrapper in
  // each world. A call made while it is being dispatched gets an event of its own.
  var request = null;
  var requesting = false;
  document.addEventListener(@REPLY_EVENT@, function (event) {
    var detail = event.detail;
    if (typeof detail !== "string") return;
    var space = detail.indexOf(" ");
    var id = +detail.slice(0, space);
    var entry = pending.get(id);
    if (!entry) return;
    pending.delete(id);
    var text = detail.slice(space + 2);
    var value = null;
    if (text !== "null" && text) { try { value = JSON.parse(text); } catch (e) { value = text; } }
    if (detail.charAt(space + 1) === "1") entry.resolve(value);
    else entry.reject(value);
  });
  function send(detail) {
    if (requesting) {
      dispatch.call(document, new Custom(REQUEST, { detail: detail }));
      return;
    }
    requesting = true;
    try {
      if (request) initCustom.call(request, REQUEST, false, false, detail);
      else request = new Custom(REQUEST, { detail: detail });
      dispatch.call(document, request);
    } finally {
      requesting = false;
    }
  }
  function invokeJson(cmd, body) {
    return new Promise(function (resolve, reject) {
      var id = nextCall++;
      var name = String(cmd);
      pending.set(id, { resolve: resolve, reject: reject });
      send(id + " " + name.length + " " + name + body);
    });
  }
  function invoke(cmd, args, options) {
    var body;
    if (!(args instanceof ArrayBuffer || ArrayBuffer.isView(args))) {
      // Headers travel only with raw bytes: the host reads none for a JSON call.
      body = JSON.stringify(args === undefined ? {} : args);
      return invokeJson(cmd, body === undefined ? "" : body);
    }
    body = args;
    var headers = {};
    var extra = options && options.headers;
    if (extra) {
      if (typeof Headers !== "undefined" && extra instanceof Headers) extra.forEach(function (v, k) { headers[k] = v; });
      else Object.keys(extra).forEach(function (k) { headers[k] = String(extra[k]); });
    }
    headers["Content-Type"] = "application/octet-stream";
    headers["Lumivane-Invoke-Key"] = KEY;
    return fetch("ipc://localhost/" + encodeURIComponent(cmd), { method: "POST", body: body, headers: headers })
      .then(function (response) {
        return response.text().then(function (text) {
          var value = null;
          if (text) { try { value = JSON.parse(text); } catch (e) { value = text; } }
          if (response.ok) return value;
          throw value;
        });
      });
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

constexpr char const* RELAY_TEMPLATE = R"JS((function () {
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers[@HANDLER@];
  if (!handler) return;
  var KEY = @KEY@;
  var post = handler.postMessage.bind(handler);
  var Custom = CustomEvent;
  var dispatch = EventTarget.prototype.dispatchEvent;
  var initCustom = Custom.prototype.initCustomEvent;
  var REPLY = @REPLY_EVENT@;
  var open = new Set();
  var gathering = null;
  var held = 0;
  // One reply event serves every answer, as the bridge's request event does.
  var reply = null;
  var replying = false;
  // detail is the answer as the bridge reads it: "<id> <1|0><JSON>".
  function answer(id, detail) {
    if (!open.delete(id)) return;
    if (replying) {
      dispatch.call(document, new Custom(REPLY, { detail: detail }));
      return;
    }
    replying = true;
    try {
      if (reply) initCustom.call(reply, REPLY, false, false, detail);
      else reply = new Custom(REPLY, { detail: detail });
      dispatch.call(document, reply);
    } finally {
      replying = false;
    }
  }
  // The host answers calls that finish later with a message of this page it holds: while calls
  // are open, it holds one.
  function field(text) {
    return text.length + " " + text;
  }
  var KEY_FIELD = field(KEY);
  function settle() {
    if (held === 0 && open.size > 0) send(KEY_FIELD);
  }
  function received(text) {
    held--;
    if (typeof text === "string" && text) {
      var from = 0;
      for (;;) {
        var end = text.indexOf("\n", from);
        var line = end < 0 ? text.slice(from) : text.slice(from, end);
        var space = line.indexOf(" ");
        if (space > 0) answer(line.slice(0, space), line);
        if (end < 0) break;
        from = end + 1;
      }
    }
    settle();
  }
  function failed(error) {
    held--;
    // The channel failed: no answer of any open call can come back.
    var text = "0" + JSON.stringify(String(error && error.message || error));
    Array.from(open).forEach(function (id) { answer(id, id + " " + text); });
  }
  function send(message) {
    held++;
    post(message).then(received, failed);
  }
  function flush() {
    var message = gathering;
    gathering = null;
    send(message);
  }
  document.addEventListener(@REQUEST_EVENT@, function (event) {
    var detail = event.detail;
    if (typeof detail !== "string") return;
    var id = detail.slice(0, Math.max(detail.indexOf(" "), 0));
    if (!/^[0-9]{1,15}$/.test(id) || open.has(id)) return;
    open.add(id);
    // The calls of one turn travel together, each as the bridge wrote it.
    if (!gathering) {
      gathering = KEY_FIELD;
      queueMicrotask(flush);
    }
    gathering += field(detail);
  });
})();
)JS";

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
    replace(script, "@KEY@", Json(invoke_key).dump());
    replace(script, "@PLATFORM@", Json(platform_name).dump());
    replace(script, "@CHANNEL@", Json(channel_fetch_command).dump());
    replace(script, "@REPLY_EVENT@", Json(IPC_REPLY_EVENT).dump());
    replace(script, "@REQUEST_EVENT@", Json(IPC_REQUEST_EVENT).dump());
    return script;
}

std::string render_window_script(std::string const& label)
{
    return "window.__LUMIVANE_INTERNALS__.metadata.currentWindow.label = " + Json(label).dump() + ";\n";
}

std::string render_ipc_relay_script(std::string const& invoke_key)
{
    std::string script = RELAY_TEMPLATE;
    replace(script, "@HANDLER@", Json(IPC_MESSAGE_HANDLER).dump());
    replace(script, "@KEY@", Json(invoke_key).dump());
    replace(script, "@REQUEST_EVENT@", Json(IPC_REQUEST_EVENT).dump());
    replace(script, "@REPLY_EVENT@", Json(IPC_REPLY_EVENT).dump());
    return script;
}

void append_ipc_answer(std::string& text, std::string_view id, bool ok, std::string_view json)
{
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
    if (space == 0 || space > 15 || space == std::string_view::npos)
        return false;
    digits = text.substr(0, space);
    for (char c : digits)
        if (c < '0' || c > '9')
            return false;
    text.remove_prefix(space + 1);
    return true;
}

size_t number_value(std::string_view digits)
{
    size_t value = 0;
    for (char c : digits)
        value = value * 10 + size_t(c - '0');
    return value;
}

// How many bytes of the UTF-8 text the page's first units UTF-16 units take: a character past
// U+FFFF (four bytes) is two units. Nothing when the text is shorter or a character would be split.
std::optional<size_t> bytes_of_units(std::string_view text, size_t units)
{
    size_t at = 0;
    while (units > 0) {
        // ASCII, eight bytes at a time: most of any call.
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
        size_t bytes = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        size_t count = bytes == 4 ? 2 : 1;
        if (count > units || bytes > text.size() - at)
            return std::nullopt;
        units -= count;
        at += bytes;
    }
    return at;
}

}

std::optional<std::vector<std::string_view>> read_ipc_message(std::string_view text)
{
    std::vector<std::string_view> fields;
    while (!text.empty()) {
        std::string_view length;
        if (!take_number(text, length))
            return std::nullopt;
        auto bytes = bytes_of_units(text, number_value(length));
        if (!bytes)
            return std::nullopt;
        fields.push_back(text.substr(0, *bytes));
        text.remove_prefix(*bytes);
    }
    if (fields.empty())
        return std::nullopt;
    return fields;
}

std::optional<IpcCall> read_ipc_call(std::string_view text)
{
    IpcCall call;
    std::string_view length;
    if (!take_number(text, call.id) || !take_number(text, length))
        return std::nullopt;
    auto bytes = bytes_of_units(text, number_value(length));
    if (!bytes)
        return std::nullopt;
    call.command = text.substr(0, *bytes);
    call.body = text.substr(*bytes);
    return call;
}

}
