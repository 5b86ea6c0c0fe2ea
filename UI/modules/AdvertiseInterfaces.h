// The advert module's interfaces, as the module and the program share them.
// Tables of virtual operations called by slot number: the order of
// declaration is the contract, and there is no virtual destructor (it would
// take slots of its own).
#pragma once

// The program's observer of one manager; the module may call it from any of
// its threads, also while OnAdClick runs.
class IBLLAdvertiseMgrInterface {
public:
    virtual void OnAdStatus(const wchar_t* text) = 0;  // 0

protected:
    ~IBLLAdvertiseMgrInterface() = default;
};

class IAdvertiseMgr {
public:
    virtual void Reserved0() {}                                                                 // 0
    virtual bool OnAdClick(const wchar_t* arg1, const wchar_t* arg2, const wchar_t* arg3) = 0;  // 1
    virtual void AddObserver(IBLLAdvertiseMgrInterface* observer) = 0;                          // 2
    virtual void SetUserId(const wchar_t* userId) = 0;                                          // 3
    virtual void SetSwitch(bool on) = 0;                                                        // 4

protected:
    ~IAdvertiseMgr() = default;
};

// The four exports, all required.
using GetAdvertiseMgrFn = IAdvertiseMgr* (*)();
using GetAdvertiseMgr2Fn = IAdvertiseMgr* (*)();
using ReleaseAdvertiseMgrFn = void (*)();
using ReleaseAdvertiseMgr2Fn = void (*)(IAdvertiseMgr** manager);

constexpr char kAdvGetMgrExport[] = "getBLLAdvertiseMgrDLL";
constexpr char kAdvGetMgr2Export[] = "getBLLAdvertiseMgrDLL2";
constexpr char kAdvReleaseMgrExport[] = "releaseBLLAdvertiseMgrDLL";
constexpr char kAdvReleaseMgr2Export[] = "releaseBLLAdvertiseMgrDLL2";
