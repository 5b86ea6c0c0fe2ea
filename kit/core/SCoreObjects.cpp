#include "core/SCoreObjects.h"

#include "core/SObjectFactory.h"
#include "core/SWindow.h"

namespace SOUI {

void RegisterCoreObjects(SObjectFactoryMgr& mgr) {
    mgr.Register<SWindow>();
}

}  // namespace SOUI
