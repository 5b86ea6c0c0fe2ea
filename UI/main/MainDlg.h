// The program's main window: the caption part, the navigation column, the
// three work pages (online reinstall, USB boot drive, toolbox) and the
// bottom part. It routes messages, timers and events to its parts and
// pages, refuses to switch or close while a reinstall or a drive job runs,
// starts the download engine on its start-up timer and shows the welcome or
// the success dialog.
//
// Notes (ends of the window's life):
//  - EXIT POINT close: OnClose posts WM_QUIT (after a confirmation while a
//    flow is busy); the message loop ends, the window is not destroyed yet.
//  - EXIT POINT success: a "/success" start whose success dialog showed no
//    advert posts WM_QUIT when the dialog closes.
//  - DestroyInstance shuts the pages' schedulers down while the UI thread
//    still answers sent messages, so a worker waiting in 0x8005 or 0x8006
//    cannot hold the shutdown.
#pragma once

#include "UI/online/OnlineRenewHandler.h"
#include "UI/toolbox/ToolboxHandler.h"
#include "UI/udisk/UDiskRenewHandler.h"
#include "app/MainWindowMessages.h"
#include "uikit/dialog/SDlgBaseWnd.h"

#include <atomic>
#include <functional>
#include <string>

class SPartCaption;
class SPartBottom;
namespace SOUI {
class SCtrlPart;
class STabCtrl;
}  // namespace SOUI

using main_window::kMainWindowCallbackMessage;
using main_window::kStartupDoneMessage;
using main_window::kStartupTimerId;

class CMainDlg : public SOUI::SDlgBaseWnd {
public:
    // The one main window, created hidden on the first call (its parts'
    // start-up runs inside that call).
    static CMainDlg* GetInstance();
    // The window if it exists, else null.
    static CMainDlg* Existing();
    // Shuts the pages down and deletes the window object.
    static void DestroyInstance();

    ~CMainDlg() override;

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

    bool EngineReady() const { return engineReady_.load(); }
    OnlineRenewHandler& OnlinePage() { return onlinePage_; }
    UDiskRenewHandler& UsbPage() { return usbPage_; }
    ToolboxHandler& ToolboxPage() { return toolboxPage_; }
    SPartCaption* Caption() const { return captionHandler_; }
    SPartBottom* Bottom() const { return bottomHandler_; }

    void OnClose();
    void OnCommand(UINT code, UINT id);
    LRESULT OnStartupDone();
    void ReportDeviceInfo();

protected:
    BOOL _HandleEvent(SOUI::EventArgs* evt) override;
    // The first whole frame on the screen ends the start-up's trace.
    void OnFramePresented() override;

private:
    CMainDlg();
    int OnInitDialog();
    void OnTimer(UINT_PTR id);
    bool OnNavigationClick(SOUI::EventArgs* evt);
    void CleanCache();
    void SwitchPePlus();
    void ShowTip(const std::wstring& line1, const std::wstring& line2, const std::wstring& confirm, int width,
                 int height);
    int MainPage() const;
    bool OnlineBusy() const;
    bool OnlineBusyForClose() const;
    bool UsbBusy() const;
    void ShutdownPages();

    int initialised_ = 0;
    SOUI::SCtrlPart* captionPart_ = nullptr;
    SOUI::SCtrlPart* bottomPart_ = nullptr;
    SPartCaption* captionHandler_ = nullptr;
    SPartBottom* bottomHandler_ = nullptr;
    OnlineRenewHandler onlinePage_;
    UDiskRenewHandler usbPage_;
    ToolboxHandler toolboxPage_;
    std::atomic<bool> engineReady_{false};
    SOUI::STabCtrl* tabMain_ = nullptr;
};
