// Stand-in of the web engine: it exports every entry point the program
// resolves, so the program starts without a warning, but renders nothing:
// no view is ever created and every call answers null or zero.
#include <windows.h>

#ifndef NODE_EXPORT
#define NODE_EXPORT __declspec(dllexport)
#endif

extern "C" {

NODE_EXPORT void wkeInitializeEx(const void*) {}

#define WKE_ENTRY(name, ...) \
    NODE_EXPORT void* name() { return nullptr; }
#include "WkeApiNames.inc"
#undef WKE_ENTRY

}
