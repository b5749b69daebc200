#pragma once

#include "framework/platform.h"

#include <memory>

namespace gtk {

// The desktop backend: GTK 3 and WebKitGTK 4.1. Opens the display; fatal when there is none.
std::unique_ptr<fw::Platform> make_platform();

}
