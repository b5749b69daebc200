#pragma once

#include "framework/desktop.h"
#include "framework/json.h"
#include "framework/permissions.h"
#include "framework/shared_bytes.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace fw {

// The one-shot answer to a page's call. Thread-safe; the first resolve or reject wins. A reply
// dropped without an answer rejects, so a page never waits forever.
class Reply {
public:
    using Sink = std::function<void(bool ok, Json value)>;
    Reply() = default;
    explicit Reply(Sink sink);
    Reply(Reply&&) noexcept = default;
    Reply& operator=(Reply&&) noexcept = default;
    Reply(Reply const&) = delete;
    Reply& operator=(Reply const&) = delete;
    ~Reply();

    void resolve(Json value);
    void reject(Json value);
    bool answered() const;

private:
    struct State {
        std::mutex lock;
        Sink sink;
        bool done { false };
    };
    void answer(bool ok, Json value);
    std::shared_ptr<State> m_state;
};

struct RawBody {
    SharedBytes bytes;
    std::map<std::string, std::string> headers;
};

// A JSON body the strict reader has accepted, kept as text: most commands never read their
// arguments, and a large body costs nothing until one does.
struct CheckedJson {
    SharedBytes text;
};

using Payload = std::variant<Json, RawBody, CheckedJson>;

// A page's call as the framework hands it to a component or to the program's dispatcher. One
// thread at a time handles it.
struct Invocation {
    std::string command;
    Caller caller;
    // Read through json() and raw(): a checked body turns into its value on the first read.
    mutable Payload payload;
    Reply reply;
    // The scope entries the permission check granted the call with (component commands).
    ScopeSet scope;

    // The body's JSON value, built on the first call; nullptr for a raw body.
    Json const* json() const;
    RawBody const* raw() const { return std::get_if<RawBody>(&payload); }
    // JSON pointers of object keys the body gave twice (the value keeps the last).
    std::vector<std::string> const& duplicate_keys() const;

private:
    mutable std::vector<std::string> m_duplicate_keys;
};

}
