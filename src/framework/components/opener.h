#pragma once

#include "framework/component.h"

namespace fw {

// Opening URLs and files with the desktop's default handler.
class Opener final : public Component {
public:
    std::string_view name() const override { return "opener"; }
};

}
