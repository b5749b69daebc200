// Compiled as a source of the program: it must not build, since the program never sees the
// backend's interface.
#include "framework/platform.h"
