// The hot-plug module's interface, called by slot number (no virtual
// destructor: it would take slots of its own).
#pragma once

class IKrHotPlugExport {
public:
    virtual void Release() = 0;                                                                    // 0
    virtual int Initialize(const wchar_t* cmsBaseUrl, const wchar_t* initJson, int reserved) = 0;  // 1
    virtual void SetUserInfo(const wchar_t* userJson) = 0;                                         // 2
    virtual void Notify(unsigned code, const wchar_t* text) = 0;                                   // 3

protected:
    ~IKrHotPlugExport() = default;
};

// Both exports are optional.
using GetHotPlugExportFn = IKrHotPlugExport* (*)();
using FreeHotPlugExportFn = void (*)(IKrHotPlugExport* iface);

constexpr char kHotPlugGetExport[] = "GetHotPlugExport";
constexpr char kHotPlugFreeExport[] = "FreeHotPlugExport";

// Event codes of Notify.
constexpr unsigned kHotPlugEventInitialized = 0;
constexpr unsigned kHotPlugEventUserCentre = 2;
constexpr unsigned kHotPlugEventUserTip = 3;
constexpr unsigned kHotPlugEventMainClosing = 6;
