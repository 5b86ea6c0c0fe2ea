// The account module's interfaces, as the module and the program share them.
// Each interface is a table of virtual operations called by slot number, so
// the order of declaration is the contract: the reserved slots keep the later
// operations at their numbers and must never be removed or reordered. No
// virtual destructor either, since it would take slots of its own.
#pragma once

#include <windows.h>

// The slot tables are kept by hand, a slot number beside each operation.
// clang-format off
#define OV_ACCOUNT_RESERVED(n) virtual void Reserved##n() {}

// Only pointers and plain numbers cross these calls, so the module and the program need not agree
// on the layout of std::wstring. Operation n sits n pointers into the table: GetSavedLogin at 8 is
// 64 bytes in on a 64-bit build and 32 on a 32-bit one. With one reserved slot less, a call to
// SetSavedLogin would run the module's GetSavedLogin.
class IAccountSettings {
public:
    virtual const wchar_t* GetText(const wchar_t* key) = 0;                 // 0
    virtual long long GetNumber(const wchar_t* key) = 0;                     // 1
    // Getter and setter need different names. MSVC puts virtual overloads of one name next to each
    // other in the table, whatever their place in the class, so an overload added here would shift
    // the slots after it.
    virtual void SetText(const wchar_t* key, const wchar_t* value) = 0;      // 2
    virtual void SetNumber(const wchar_t* key, long long value) = 0;         // 3
    OV_ACCOUNT_RESERVED(4) OV_ACCOUNT_RESERVED(5) OV_ACCOUNT_RESERVED(6) OV_ACCOUNT_RESERVED(7)
    virtual const wchar_t* GetSavedLogin() = 0;                              // 8
    // RefreshLogin writes here when an automatic login has left no user id. CheckSavedLogin takes
    // null or empty text from slot 8 to mean that nothing is saved.
    virtual void SetSavedLogin(const wchar_t* record) = 0;                   // 9

    // The dialogs read local settings under this name; the same slot.
    const wchar_t* GetString(const wchar_t* key) { return GetText(key); }

protected:
    // Protected, so that deleting through an interface pointer does not compile: the object comes
    // from the module and has to be let go there.
    ~IAccountSettings() = default;
};

// Makes page addresses from a JSON text, a path and a base site. CAccountModule copies each
// address it gets at once and turns null into empty text, so its callers never hold a pointer into
// the module.
class IAccountWebHelper {
public:
    virtual long long GetContextValue(int which) = 0;                        // 0
    OV_ACCOUNT_RESERVED(1) OV_ACCOUNT_RESERVED(2) OV_ACCOUNT_RESERVED(3) OV_ACCOUNT_RESERVED(4)
    OV_ACCOUNT_RESERVED(5) OV_ACCOUNT_RESERVED(6) OV_ACCOUNT_RESERVED(7)
    virtual const wchar_t* BuildPageUrl(const wchar_t* json, const wchar_t* path,
                                        const wchar_t* base) = 0;            // 8
    // Slots are counted by declaration, not by line: BuildPageUrl above spans two lines but takes
    // only slot 8, which makes this one 9.
    virtual int OpenCustomerService(const wchar_t* title, const wchar_t* source, int flags,
                                    const wchar_t* base) = 0;                // 9
    OV_ACCOUNT_RESERVED(10) OV_ACCOUNT_RESERVED(11) OV_ACCOUNT_RESERVED(12) OV_ACCOUNT_RESERVED(13)
    OV_ACCOUNT_RESERVED(14) OV_ACCOUNT_RESERVED(15) OV_ACCOUNT_RESERVED(16) OV_ACCOUNT_RESERVED(17)
    OV_ACCOUNT_RESERVED(18) OV_ACCOUNT_RESERVED(19)
    virtual const wchar_t* BuildSignedPageUrl(const wchar_t* json, const wchar_t* path,
                                              const wchar_t* base, const wchar_t* salt) = 0;  // 20
    virtual const wchar_t* GetSystemInfo() = 0;                              // 21

protected:
    ~IAccountWebHelper() = default;
};

// Init sets the default product site (slot 12) before it calls Initialize. The service requests
// read single values by key through GetValue (slot 28), where a null answer becomes empty text.
class IAccountServerConfig {
public:
    virtual const wchar_t* GetLatestVersion() = 0;                           // 0
    OV_ACCOUNT_RESERVED(1) OV_ACCOUNT_RESERVED(2) OV_ACCOUNT_RESERVED(3) OV_ACCOUNT_RESERVED(4)
    OV_ACCOUNT_RESERVED(5) OV_ACCOUNT_RESERVED(6) OV_ACCOUNT_RESERVED(7) OV_ACCOUNT_RESERVED(8)
    OV_ACCOUNT_RESERVED(9)
    virtual bool IsAccountEnabled() = 0;                                     // 10
    virtual const wchar_t* GetProductSite() = 0;                             // 11
    virtual void SetDefaultProductSite(const wchar_t* site) = 0;             // 12
    OV_ACCOUNT_RESERVED(13) OV_ACCOUNT_RESERVED(14) OV_ACCOUNT_RESERVED(15) OV_ACCOUNT_RESERVED(16)
    OV_ACCOUNT_RESERVED(17) OV_ACCOUNT_RESERVED(18) OV_ACCOUNT_RESERVED(19) OV_ACCOUNT_RESERVED(20)
    virtual bool IsBottomAdEnabled() = 0;                                    // 21
    OV_ACCOUNT_RESERVED(22) OV_ACCOUNT_RESERVED(23) OV_ACCOUNT_RESERVED(24) OV_ACCOUNT_RESERVED(25)
    virtual const wchar_t* GetReportSwitch() = 0;                            // 26
    // The report switch is 26, so without this single filler GetValue would be called as 27 and
    // the operations after it would be one too low as well.
    OV_ACCOUNT_RESERVED(27)
    virtual const wchar_t* GetValue(const wchar_t* key) = 0;                 // 28
    // The result comes back in one byte. Declared as BOOL, the caller would read four bytes of
    // which the module need set only the first, and a false could look true.
    virtual bool LoadServerConfig(long long context) = 0;                    // 29
    virtual void EnableServerConfig(bool enable) = 0;                        // 30
    virtual const wchar_t* GetPluginInfo() = 0;                              // 31

protected:
    ~IAccountServerConfig() = default;
};

// Facts about the device and the program, with no setters. The service requests take the machine
// id and the version info from here each time they ask, not from a stored copy.
class IAccountDeviceInfo {
public:
    virtual const wchar_t* GetCurrentVersion() = 0;                          // 0
    OV_ACCOUNT_RESERVED(1) OV_ACCOUNT_RESERVED(2) OV_ACCOUNT_RESERVED(3) OV_ACCOUNT_RESERVED(4)
    OV_ACCOUNT_RESERVED(5)
    virtual const wchar_t* GetKey() = 0;                                     // 6
    OV_ACCOUNT_RESERVED(7) OV_ACCOUNT_RESERVED(8) OV_ACCOUNT_RESERVED(9)
    virtual const wchar_t* GetVersionInfo() = 0;                             // 10
    virtual const wchar_t* GetMachineId() = 0;                               // 11

protected:
    ~IAccountDeviceInfo() = default;
};

// The state of the login. A login record can be read (45) and put back (34), and CheckSavedLogin
// does both in that order when no login is saved.
class IAccountUser {
public:
    // Empty or null text counts as a failed automatic login in RefreshLogin. The page addresses
    // are still built then, with an empty u_id.
    virtual const wchar_t* GetUserId() = 0;                                  // 0
    OV_ACCOUNT_RESERVED(1) OV_ACCOUNT_RESERVED(2) OV_ACCOUNT_RESERVED(3) OV_ACCOUNT_RESERVED(4)
    OV_ACCOUNT_RESERVED(5) OV_ACCOUNT_RESERVED(6) OV_ACCOUNT_RESERVED(7) OV_ACCOUNT_RESERVED(8)
    OV_ACCOUNT_RESERVED(9) OV_ACCOUNT_RESERVED(10) OV_ACCOUNT_RESERVED(11) OV_ACCOUNT_RESERVED(12)
    OV_ACCOUNT_RESERVED(13)
    virtual const wchar_t* GetLoginKind() = 0;                               // 14
    OV_ACCOUNT_RESERVED(15) OV_ACCOUNT_RESERVED(16) OV_ACCOUNT_RESERVED(17) OV_ACCOUNT_RESERVED(18)
    virtual const wchar_t* GetHeadImageUrl() = 0;                            // 19
    OV_ACCOUNT_RESERVED(20) OV_ACCOUNT_RESERVED(21)
    virtual void SetLoginScene(const wchar_t* scene) = 0;                    // 22
    OV_ACCOUNT_RESERVED(23) OV_ACCOUNT_RESERVED(24)
    virtual bool IsLoggedIn() = 0;                                           // 25
    // Seven slots, 26 to 32, so that AutoLogin lands on 33. RefreshLogin calls SetLoginScene
    // before it; AutoLogin returns nothing, so the user id is read afterwards to learn the
    // outcome.
    OV_ACCOUNT_RESERVED(26) OV_ACCOUNT_RESERVED(27) OV_ACCOUNT_RESERVED(28) OV_ACCOUNT_RESERVED(29)
    OV_ACCOUNT_RESERVED(30) OV_ACCOUNT_RESERVED(31) OV_ACCOUNT_RESERVED(32)
    virtual void AutoLogin(bool enable) = 0;                                 // 33
    virtual void SetLoginRecord(const wchar_t* record, bool save) = 0;       // 34
    OV_ACCOUNT_RESERVED(35) OV_ACCOUNT_RESERVED(36)
    virtual void Logout() = 0;                                               // 37
    OV_ACCOUNT_RESERVED(38) OV_ACCOUNT_RESERVED(39) OV_ACCOUNT_RESERVED(40) OV_ACCOUNT_RESERVED(41)
    OV_ACCOUNT_RESERVED(42) OV_ACCOUNT_RESERVED(43)
    virtual const wchar_t* GetUserJsonOverride() = 0;                        // 44
    virtual const wchar_t* GetLoginRecord() = 0;                             // 45
    virtual const wchar_t* GetDisplayId() = 0;                               // 46
    virtual bool VerifyLogin(int* code) = 0;                                 // 47
    OV_ACCOUNT_RESERVED(48) OV_ACCOUNT_RESERVED(49)
    virtual const wchar_t* GetUserJson() = 0;                                // 50

protected:
    ~IAccountUser() = default;
};

// Reached through the export object and stopped before that object is released, while the module's
// code is still loaded.
class IAccountReporter {
public:
    virtual void Start() = 0;                                                // 0
    virtual void Stop() = 0;                                                 // 1
    virtual int Report(const wchar_t* type, const wchar_t* json) = 0;        // 2
    // May be empty or null: GetFeedbackUrl then sends the text "isNothing" in its place.
    virtual const wchar_t* GetSessionId() = 0;                               // 3
    OV_ACCOUNT_RESERVED(4)
    virtual void SetAppKey(const wchar_t* key) = 0;                          // 5
    OV_ACCOUNT_RESERVED(6)
    virtual void SetProductCode(const wchar_t* code) = 0;                    // 7
    virtual void SetReportOption(int option) = 0;                            // 8
    virtual void SetServiceUrl(const wchar_t* url) = 0;                      // 9

protected:
    ~IAccountReporter() = default;
};

// The root from which the other interfaces are fetched. The tables and code behind all of them lie
// in the loaded library, so no pointer obtained here may be used once AccountDll::Unload has run.
class IAccountExport {
public:
    // First in the table but last in use: the wrapper's destructor calls it after the reporter's
    // Stop and before the library is freed.
    virtual void Release() = 0;                                              // 0
    virtual void SetMainWindow(HWND window) = 0;                             // 1
    // Init calls this before Initialize, so the path is already set when the module starts up.
    virtual void SetConfigPath(const wchar_t* path) = 0;                     // 2
    OV_ACCOUNT_RESERVED(3)
    virtual IAccountSettings* GetSettings() = 0;                             // 4
    virtual IAccountWebHelper* GetWebHelper() = 0;                           // 5
    virtual IAccountServerConfig* GetServerConfig() = 0;                     // 6
    virtual IAccountDeviceInfo* GetDeviceInfo() = 0;                         // 7
    virtual IAccountUser* GetUser() = 0;                                     // 8
    virtual IAccountReporter* GetReporter() = 0;                             // 9
    OV_ACCOUNT_RESERVED(10) OV_ACCOUNT_RESERVED(11) OV_ACCOUNT_RESERVED(12)
    virtual void SetManageSite(const wchar_t* site, int flags) = 0;          // 13
    // Five fillers, 14 to 18, put Initialize on 19. A new operation of the module takes over the
    // filler with its own number; it is not added beside it.
    OV_ACCOUNT_RESERVED(14) OV_ACCOUNT_RESERVED(15) OV_ACCOUNT_RESERVED(16) OV_ACCOUNT_RESERVED(17)
    OV_ACCOUNT_RESERVED(18)
    virtual void Initialize(const wchar_t* versionCode, const wchar_t* secondCode,
                            const wchar_t* thirdCode, const wchar_t* appKey,
                            const wchar_t* accountSite, int flags,
                            const wchar_t* extra) = 0;                        // 19

protected:
    ~IAccountExport() = default;
};

#undef OV_ACCOUNT_RESERVED

// The module's one export.
using GetVIPExportFn = IAccountExport* (*)();
// clang-format on
