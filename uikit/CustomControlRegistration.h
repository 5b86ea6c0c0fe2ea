// The element classes that the program's layouts use beyond the kit's own:
// start-up registers a factory for each with the application, without
// replacing an existing one, in three steps around the web engine and the
// tooltip factory (see UiKitBootstrap in app/).
#pragma once

#include "kit/core/SObject.h"
#include "kit/core/SObjectFactory.h"

namespace custom_controls {

// One registration: the start-up order, the element name, the kind, the
// base element name, and how to register it (null while the class is not
// built yet).
struct Registration {
    int order;
    const wchar_t* element;
    SOUI::ObjectType kind;
    const wchar_t* baseName;
    bool (*add)(SOUI::SObjectFactoryMgr& factories);
};

// Every registration in start-up order.
const Registration* Registrations(int* count);

// Registers the built classes whose order lies in [firstOrder, lastOrder];
// returns how many registered newly (an element name already taken keeps
// its first factory).
int RegisterCustomControls(SOUI::SObjectFactoryMgr& factories, int firstOrder, int lastOrder);

// The three steps of start-up: before the web engine is loaded (1-4), after
// the DPI percent is known (5-13), after the tooltip factory is set (14).
inline constexpr int kLastBeforeWebEngine = 4;
inline constexpr int kLastBeforeToolTipFactory = 13;
inline constexpr int kLastRegistration = 14;

}  // namespace custom_controls
