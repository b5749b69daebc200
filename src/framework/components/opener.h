#pragma once

#include "framework/component.h"

#include <optional>
#include <string>

namespace fw {

// Opening URLs and files with the desktop's default handler.
class Opener final : public Component {
public:
    std::string_view name() const override { return "opener"; }

    // Opens a URL outside the program, on behalf of the program itself (no window's permission
    // set applies). Any thread.
    static Result<void> open_url(App& app, std::string const& url);
};

}
