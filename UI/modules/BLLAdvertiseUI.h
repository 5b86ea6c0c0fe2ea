// The bottom bar's observer of the advert module: it forwards the module's
// status texts into the bottom advert page (as "adStatus('<text>')", sent to
// the main window with WM_COPYDATA code 20002) and answers the page's
// "adClick".
//
// Notes:
//  - The module may call OnAdStatus from any of its threads. The call sends
//    (not posts) to the main window, so the script text lives until the UI
//    thread has run it.
//  - Before the module is released the observer stops forwarding and waits
//    for calls in flight, serving the messages they send: no call reaches a
//    freed observer and none deadlocks against the UI thread.
#pragma once

#include "UI/modules/AdvertiseInterfaces.h"
#include "UI/modules/BLLAdvertiseMgrLoader.h"
#include "uikit/WkeTypes.h"

#include <windows.h>

#include <atomic>

namespace SOUI {
class SWkeWebkit;
}

class CBLLAdvertiseUI;

// What the bottom part does for the observer.
class IBLLAdvertiseUI {
public:
    // Gives the observer's manager the current user id.
    virtual void OnAdClick(CBLLAdvertiseUI* ui) = 0;

protected:
    ~IBLLAdvertiseUI() = default;
};

class CBLLAdvertiseUI : public IBLLAdvertiseMgrInterface {
public:
    // Loads adv.dll (the process ends when it cannot), takes the bottom
    // bar's manager and registers as its observer.
    CBLLAdvertiseUI();
    virtual ~CBLLAdvertiseUI();
    CBLLAdvertiseUI(const CBLLAdvertiseUI&) = delete;
    CBLLAdvertiseUI& operator=(const CBLLAdvertiseUI&) = delete;

    void OnAdStatus(const wchar_t* text) override;
    // Binds the page function "adClick" to this observer.
    virtual void BindAdClick();

    void Attach(SOUI::SWkeWebkit* view, HWND mainWindow, IBLLAdvertiseUI* part);
    IAdvertiseMgr* Manager() const { return manager_; }
    // Stops forwarding and waits for calls in flight; idempotent.
    void StopForwarding();

private:
    static jsValue OnPageAdClick(jsExecState es, void* target);

    SOUI::SWkeWebkit* view_ = nullptr;
    std::atomic<HWND> mainWindow_{nullptr};
    IBLLAdvertiseUI* part_ = nullptr;
    IAdvertiseMgr* manager_ = nullptr;
    CBLLAdvertiseMgrLoader loader_;
    std::atomic<bool> forwarding_{true};
    std::atomic<int> inFlight_{0};
};
