// The entry points of the engine that the program resolves but never calls:
// each answers null. The ones the program calls are real (NodeEngine.cpp).
//
// One list holds every name (WkeApiNames.inc); a name whose form is
// WkeUntyped gets a stub here, the others are left to the engine.
#include "standins/node/NodeExport.h"

#define NODE_STUB_1(name)                                                                                              \
    NODE_EXPORT void* name()                                                                                           \
    {                                                                                                                  \
        return nullptr;                                                                                                \
    }
#define NODE_STUB_0(name)
#define NODE_STUB_(flag, name) NODE_STUB_##flag(name)
#define NODE_STUB(flag, name) NODE_STUB_(flag, name)

extern "C" {

#define WKE_ENTRY(name, ...) NODE_STUB(NODE_IS_UNTYPED(__VA_ARGS__), name)
#include "uikit/WkeApiNames.inc"
#undef WKE_ENTRY
}
