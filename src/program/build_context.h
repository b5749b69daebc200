#pragma once

#include "framework/app_context.h"

namespace lumivane {

// The generated configuration with its texts parsed (the development URL); a text that does not
// parse is a defect of the build and fatal.
fw::Config complete_config(fw::Config config);

// Builds the application context from the generated configuration; takes over the assets.
// Safe off the main thread; no input or output.
fw::AppContext build_app_context(fw::WebAssets assets);

// Body of the start-up thread: builds the context and hands it back.
fw::AppContext context_thread_main(fw::WebAssets assets);

}
