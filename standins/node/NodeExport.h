// What every file of the engine stand-in shares: the engine's C types and
// the export marker (empty when a .def file chooses the exports).
#pragma once

#include "uikit/WkeTypes.h"

#ifndef NODE_EXPORT
#define NODE_EXPORT __declspec(dllexport)
#endif

// 1 when an entry's form in WkeApiNames.inc is WkeUntyped (the program never
// calls it), else 0. Pasting the form's first token onto NODE_PROBE_ gives
// "~, 1" only for WkeUntyped; the second item of the list is the answer.
#define NODE_SECOND(a, b, ...) b
#define NODE_IS_UNTYPED_(...) NODE_SECOND(__VA_ARGS__, 0, ~)
#define NODE_IS_UNTYPED(x) NODE_IS_UNTYPED_(NODE_PROBE_##x)
#define NODE_PROBE_WkeUntyped ~, 1
