// Compiled as a source of the program: it must not build, since only the framework reaches the
// backend of an application.
#include "framework/app.h"

void reach_backend(fw::App& app)
{
    (void)&app.platform();
}
