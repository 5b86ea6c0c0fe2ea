#include "app/DpiScalePercent.h"

// Part of the runtime, so that the web engine's control reads it without the
// start-up code that sets it.
int DpiScalePercent = 100;
