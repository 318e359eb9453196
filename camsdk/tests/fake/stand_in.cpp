// A library that stands for one the SDK looks for but does not call: a
// grabber runtime, or a library an interface library imports.
#include "os/export.h"

extern "C" __attribute__((visibility("default"))) int camsdk_stand_in_value() { return 1; }
