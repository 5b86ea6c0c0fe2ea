// The maker's hot-plug module, KrHotPlug.dll (else the file
// "KrHotPlug.node"), from the program's folder: initialised with the device's
// and the user's identity, told of the signed-in user and of a few moments of
// the program's life. Without the library every call goes to a do-nothing
// interface.
#pragma once

#include "UI/modules/HotPlugInterfaces.h"
#include "base/Handles.h"

#include <windows.h>

#include <string>

struct HotPlugModule {
    base::UniqueModule module;
    GetHotPlugExportFn exportFunction = nullptr;
    FreeHotPlugExportFn freeFunction = nullptr;
    IKrHotPlugExport* iface = nullptr;
};

class KrHotPlugExportFake final : public IKrHotPlugExport {
public:
    void Release() override {}
    int Initialize(const wchar_t*, const wchar_t*, int) override { return 0; }
    void SetUserInfo(const wchar_t*) override {}
    void Notify(unsigned, const wchar_t*) override {}
};

// The address of the process-wide holder pointer (null until loaded).
HotPlugModule** GetHotPlugModule();

// Creates the holder when there is none (one box when neither file loads),
// then initialises the interface with the CMS service's base address (service
// settings) and the init JSON.
void LoadHotPlugModule(HotPlugModule** holder, const std::wstring& configPath);
// Notify(code, ""); nothing without a holder.
void NotifyHotPlugEvent(HotPlugModule** holder, unsigned code);
// SetUserInfo with the user JSON; nothing without a holder.
void SendUserToHotPlug(HotPlugModule** holder);
// Release, FreeHotPlugExport, FreeLibrary; the holder is deleted and the
// pointer cleared.
void ReleaseHotPlugModule(HotPlugModule** holder);

// The JSON texts handed to the module (compact, keys ascending).
std::string BuildHotPlugInitJson(const std::wstring& configPath);
std::string BuildHotPlugUserJson();
