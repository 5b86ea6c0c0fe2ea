// Registers the objects of the headless core (the plain window and the
// skins) with a factory manager. The application's default registration
// calls it before adding the controls.
#pragma once

namespace SOUI {

class SObjectFactoryMgr;
void RegisterCoreObjects(SObjectFactoryMgr& mgr);

}  // namespace SOUI
