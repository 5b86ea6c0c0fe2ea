// The handler of the main window's caption part: the program's start-up
// business sequence (account module, server configuration, saved login,
// hot-plug module, the start-up animation's progress, the update check),
// and then the account area (head image, sign button), the caption menu and
// its commands, the messages of the account module and the web dialogs, and
// the close preparation.
//
// Everything runs on the UI thread.
#pragma once

#include "app/MainWindowMessages.h"
#include "uikit/part/ISCtrlPartHandler.h"

#include <windows.h>

#include <map>
#include <string>

class CMainDlg;
namespace SOUI {
class SWindow;
class SImageWndEx;
class SDlgWke;
class SDlgQQLogin;
class SDlgTipChina;
struct EventArgs;
}  // namespace SOUI

using main_window::kImageLoadedMessage;
using main_window::kLoginAnotherMessage;
using main_window::kLoginChangedMessage;
using main_window::kLoginCustomerMessage;
using main_window::kLoginResultMessage;
using main_window::kLoginStateNotifyMessage;
using main_window::kPostInitMessage;
using main_window::kQQLoginMessage;

class SPartCaption : public SOUI::ISCtrlPartHandler {
public:
    SPartCaption(CMainDlg* owner, SOUI::SWindow* partWindow);
    ~SPartCaption() override;
    SPartCaption(const SPartCaption&) = delete;
    SPartCaption& operator=(const SPartCaption&) = delete;

    void OnInit(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnCommand(UINT notifyCode, UINT id, LPARAM lParam) override;
    LRESULT OnMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCopyData(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR) override {}

    void InitBusinessModules();
    void OnStartupFinished();
    void CompleteStartupIfDone();

    void RefreshUserArea();
    int ShowLoginDialog(int preset);
    void ShowUserInfoDialog();
    bool Logout();
    // The result box of a failed login; true when the user chose to log in
    // again.
    bool ShowLoginResult(int code);
    bool OnBtnSign(SOUI::EventArgs* evt);
    bool ShowMenu(SOUI::EventArgs* evt);
    void OnLoginChanged(WPARAM wParam, LPARAM lParam);
    bool PrepareQuit();
    // The user-info tip under the head image, once the start-up has shown
    // the main window, for the users it is meant for.
    void OfferUserInfoTip();
    // The tip placed under the head image's centre; after it, hot-plug
    // event 3 and "DoNotShowUserInfoCompletionTipRecently" written as 0.
    void ShowUserInfoTip();

    bool QuittingForUpdate() const { return quittingForUpdate_; }
    SOUI::SDlgWke* LoginDialog() const { return loginDialog_; }
    // The menu's top-left for the button's rectangle (screen) and scale.
    static POINT MenuPosition(const RECT& buttonOnScreen, int scalePercent);

private:
    void ApplyLoggedInLook();
    HWND MainHwnd() const;

    CMainDlg* owner_;
    SOUI::SWindow* partWindow_;
    SOUI::SWindow* titleText_ = nullptr;
    SOUI::SImageWndEx* headImage_ = nullptr;
    SOUI::SWindow* signButton_ = nullptr;
    SOUI::SWindow* menuButton_ = nullptr;
    SOUI::SDlgWke* loginDialog_ = nullptr;
    SOUI::SDlgQQLogin* qqLoginDialog_ = nullptr;
    std::wstring menuResource_ = L"SMENUEX:menu";
    bool quittingForUpdate_ = false;
    std::map<std::wstring, bool> startupSteps_;
};

// The account module's server configuration loaded (asking the service
// only when enabled) and, when its report switch is "1", the usage reporter
// started; the load's result.
bool LoadServerConfigAndStartReporter(bool enableServerConfig);

// Whether a login kind is one the user-info tip is offered to: a kind that
// is "1", "4" and "2" at once, so no login has it yet (when the tip should
// appear is not settled).
bool UserInfoTipQualifies(const std::wstring& loginKind);

// The text of a login result code ("未知的错误，请联系客服" for codes not in
// the table).
std::wstring LoginResultText(int code);
