#pragma once

// The core components every application has: event, app, path and the ones this host does not offer.

#include "framework/component.h"

#include <memory>
#include <vector>

namespace fw {

// The core components, added after the registered ones.
std::vector<std::unique_ptr<Component>> core_components();

}
