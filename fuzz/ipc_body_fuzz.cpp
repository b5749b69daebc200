// A page call's JSON body and the reading of its arguments.
#include "framework/args.h"
#include "framework/json_body.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    auto body = fw::parse_json_body(std::vector<uint8_t>(data, data + size));
    if (!body)
        return 0;
    fw::Invocation invocation;
    invocation.command = "fuzz";
    invocation.duplicate_keys = body->duplicate_keys;
    (void)fw::describe_json(body->value);
    invocation.payload = std::move(body->value);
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
