// The script functions that the maker's web pages call in the web-page
// dialog. Bindings are process-wide in the engine: the latest registration of
// a name wins and stays after the dialog that made it has ended.
//
// A function acts only for a page whose address lies on one of the product's
// own sites (IsProductSitePage); for any other page it does nothing and
// returns undefined, so a page reached by a link cannot close dialogs, post
// commands, open programs or read the system information.
#pragma once

#include <windows.h>

#include <string>

#include "kit/core/SUrlOpener.h"

// Messages the functions post.
constexpr UINT kMsgWkePageCommand = WM_USER + 133;  // 1157, to the host window
constexpr UINT kMsgWkeOpenLogin = WM_USER + 142;    // 1166, to the main window
constexpr UINT kMsgWkeOpenQQLogin = WM_USER + 144;  // 1168, to the main window

// The path of the registration page; a page can replace it (followed by "?")
// for the rest of the process.
extern std::wstring WkeDlgRegisterPath;

// What the functions need of the dialog that hosts the calling page.
class IWkePageDialog {
public:
    virtual int GetPageType() const = 0;
    virtual void SetQQLoginText(const std::wstring& text) = 0;

protected:
    ~IWkePageDialog() = default;
};

// jsCopyTextData, jsCommonTipDlg, jsGetSystemInfo, ShowFeedbackWindow.
void BindCommonScriptFunctions();
// The functions of one dialog type (none for types without any).
void BindPageScriptFunctions(int dialogType);

// How every product address is opened (pages, links, the product site, the
// adverts): the process's one URL opener of the kit, by default the system's
// browser (ShellExecuteW "open"). Tests put a recorder in its place; an empty
// opener restores the default. Only http and https addresses ever reach it.
using WkeUrlOpener = SOUI::UrlOpener;
void SetWkeUrlOpener(WkeUrlOpener opener);
