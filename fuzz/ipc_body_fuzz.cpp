// A page call as the host reads it: the page's message and its calls, the JSON body, its arguments.
#include "framework/args.h"
#include "framework/bridge_script.h"
#include "framework/json_body.h"

#include <cstdint>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    auto body = fw::parse_json_body(std::vector<uint8_t>(data, data + size));
    std::string_view text(reinterpret_cast<char const*>(data), size);
    // The same bytes as a page's message and as one call of it.
    // The check the host makes without building anything takes exactly the messages whose fields
    // are all read and whose every call after the key is.
    bool whole = false;
    if (auto fields = fw::read_ipc_message(text)) {
        whole = true;
        for (size_t i = 0; i < fields->size(); ++i)
            if (!fw::read_ipc_call((*fields)[i]) && i > 0)
                whole = false;
        if (whole && fw::check_ipc_message(text) != fields->front())
            __builtin_trap();
    }
    if (!whole && fw::check_ipc_message(text))
        __builtin_trap();
    // The check that builds no value must accept exactly what the JSON library's own parser does.
    auto accepted = fw::Json::accept(text.begin(), text.end());
    if (body
            ? !accepted
            : (body.error() == "invalid JSON in the IPC body" && text.find('\0') == std::string_view::npos && accepted))
        __builtin_trap();
    if (!body)
        return 0;
    fw::Invocation invocation;
    invocation.command = "fuzz";
    (void)fw::describe_json(body->value);
    invocation.payload = fw::CheckedJson { fw::Bytes(data, data + size) };
    if (!invocation.json() || *invocation.json() != body->value || invocation.duplicate_keys() != body->duplicate_keys)
        __builtin_trap();
    fw::Args args("fuzz", invocation);
    (void)args.text("path");
    (void)args.boolean("isDefault");
    (void)args.bytes("png");
    (void)args.optional("options");
    (void)args.optional_text("title");
    (void)args.record<int>("options", [](fw::Json const& value, std::vector<std::string> const& duplicates) {
        (void)fw::describe_json(value);
        return fw::Result<int>(int(duplicates.size()));
    });
    return 0;
}
