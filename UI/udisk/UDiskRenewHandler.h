// The USB page of the main window: the controller of its tab, which turns a
// removable drive into a reinstall drive in three steps (drive and image,
// download, writing the drive) and reports the steps' failures on its error
// page. It owns the step handlers, binds them to their pages and hands them
// the events, device messages and timers that the main window passes on.
//
// The main window offers it the events the online page leaves and chains
// its window messages after the online page's; the steps set their timers
// (56, 59, 61) on the main window.
//
// Notes on ending: ShutdownSteps cancels and joins every step's tasks; the
// main window calls it while it still answers sent messages, before its
// windows go. The destructor does it again, in the order the steps depend
// on each other: the make step first, then the download, the drive page last.
#pragma once

#include "UI/udisk/UDiskRenewDownloadHandler.h"
#include "UI/udisk/UDiskRenewErrorHandler.h"
#include "UI/udisk/UDiskRenewSelectWorkHandler.h"
#include "UI/udisk/UDiskRenewStartRenewHandler.h"

#include <windows.h>

#include <atomic>
#include <string>

class UDiskRenewHandler {
public:
    UDiskRenewHandler();
    virtual ~UDiskRenewHandler();
    UDiskRenewHandler(const UDiskRenewHandler&) = delete;
    UDiskRenewHandler& operator=(const UDiskRenewHandler&) = delete;

    // Once, with the main window after its window tree exists. Without the
    // page the controller stays inert.
    void OnInit(SOUI::SHostWnd* mainWindow);
    // Events from inside the page, offered to the steps in turn.
    virtual bool HandleEvent(SOUI::EventArgs* evt);
    // Timers 56, 59 and 61, the media notification 0x8007 and
    // WM_DEVICECHANGE; anything else is not handled.
    BOOL HandleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

    // The error page with kind 4 and its text, or kind 2 with the drive and
    // the space it needs.
    void ShowCommonError(const std::wstring& text);
    void ShowNeedSpaceError(const std::wstring& drive, const std::wstring& size);

    UDiskRenewSelectWorkHandler& SelectWork() { return selectWork_; }
    const UDiskRenewSelectWorkHandler& SelectWork() const { return selectWork_; }
    UDiskRenewDownloadHandler& Download() { return download_; }
    UDiskRenewErrorHandler& Error() { return error_; }
    UDiskRenewStartRenewHandler& StartRenew() { return startRenew_; }

    SOUI::SHostWnd* Host() const { return host_; }
    SOUI::SWindow* Page() const { return page_; }
    SOUI::STabCtrl* WorkTab() const { return workTab_; }
    // The step the USB flow shows, 0 without one.
    int WorkPage() const;
    // The drive-writing step: 0 from the start of the write job until it has
    // ended, then the non-zero kind of its result.
    int WriteFinishState() const { return writeFinishState_.load(); }
    void SetWriteFinishState(int state) { writeFinishState_.store(state); }

    // Cancels and joins the steps' tasks; later calls do nothing more.
    void ShutdownSteps();

private:
    SOUI::SHostWnd* host_ = nullptr;
    SOUI::SWindow* page_ = nullptr;
    SOUI::STabCtrl* workTab_ = nullptr;
    UDiskRenewSelectWorkHandler selectWork_;
    UDiskRenewDownloadHandler download_;
    UDiskRenewErrorHandler error_;
    UDiskRenewStartRenewHandler startRenew_;
    std::atomic<int> writeFinishState_{0};
};
