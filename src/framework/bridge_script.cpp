#include "framework/bridge_script.h"

#include "framework/json.h"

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
  function invoke(cmd, args, options) {
    var body, type;
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      body = args;
      type = "application/octet-stream";
    } else {
      body = JSON.stringify(args === undefined ? {} : args);
      type = "application/json";
    }
    var headers = {};
    var extra = options && options.headers;
    if (extra) {
      if (typeof Headers !== "undefined" && extra instanceof Headers) extra.forEach(function (v, k) { headers[k] = v; });
      else Object.keys(extra).forEach(function (k) { headers[k] = String(extra[k]); });
    }
    headers["Content-Type"] = type;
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
    return script;
}

std::string render_window_script(std::string const& label)
{
    return "window.__LUMIVANE_INTERNALS__.metadata.currentWindow.label = " + Json(label).dump() + ";\n";
}

}
