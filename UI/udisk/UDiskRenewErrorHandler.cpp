/*
 * Puts one error window at a time on the error page and decides where its buttons lead. Show hides
 * the window before it, fills in the texts and only then makes the new one visible. The kind it
 * stores outlives the call, because a later click on retry picks its target page from it.
 */
#include "UI/udisk/UDiskRenewErrorHandler.h"

#include "UI/udisk/UDiskRenewHandler.h"
#include "UI/renew/PageEvents.h"
#include "UI/udisk/UDiskRenewPages.h"
#include "app/ServiceSettings.h"
#include "base/TextConvert.h"
#include "kit/controls/STabCtrl.h"
#include "kit/core/SEvents.h"
#include "kit/core/SUrlOpener.h"
#include "kit/host/SHostWnd.h"

namespace {

// Null for an unknown kind, which leaves the error page without a window.
const wchar_t* WindowOfKind(int kind)
{
    switch (kind) {
    case udisk_renew::kWorkspaceError:
        return L"wnd_download_error_workspace";
    case udisk_renew::kNeedSpaceError:
        return L"wnd_download_error_need_space";
    case udisk_renew::kNetworkError:
        return L"wnd_download_error_network";
    case udisk_renew::kCommonError:
        return L"wnd_download_error_common";
    default:
        return nullptr;
    }
}

void OpenSettingPage(const std::string& url)
{
    // An address that is not configured makes the click do nothing, though HandleEvent still takes
    // it.
    if (!url.empty()) SOUI::OpenWebAddress(GetDesktopWindow(), base::WideFromUtf8(url));
}

}  // namespace

void UDiskRenewErrorHandler::OnInit(SOUI::SHostWnd* host, SOUI::STabCtrl* workTab)
{
    BindPage(host, L"page_udisk_renew_error");
    workTab_ = workTab;
}

void UDiskRenewErrorHandler::Show(int kind, const std::wstring& text, const std::wstring& drive,
                                  const std::wstring& needSpace)
{
    if (workTab_) workTab_->SetCurSel(udisk_renew::kErrorPage);
    kind_ = kind;
    // Hidden before the lookup, so the old window does not stay visible when the new kind has
    // none.
    if (shown_) shown_->SetVisible(false, true);
    const wchar_t* name = WindowOfKind(kind);
    shown_ = page_ && name ? page_->FindChildByName(name) : nullptr;
    // kind_ is already the new one here, so retry follows the latest error even without a window.
    if (!shown_) return;
    if (kind == udisk_renew::kCommonError) {
        if (SOUI::SWindow* t = shown_->FindChildByName(L"text_common_error")) t->SetWindowText(text.c_str());
    } else if (kind == udisk_renew::kNeedSpaceError) {
        if (SOUI::SWindow* t = shown_->FindChildByName(L"text_drive")) t->SetWindowText(drive.c_str());
        if (SOUI::SWindow* t = shown_->FindChildByName(L"text_need_space")) t->SetWindowText(needSpace.c_str());
    }
    shown_->SetVisible(true, true);
}

bool UDiskRenewErrorHandler::HandleEvent(SOUI::EventArgs* evt)
{
    if (!IsClickFromPage(page_, evt)) return false;
    const SOUI::SStringW& name = evt->nameFrom;
    if (name == L"btn_error_back_home") {
        if (workTab_) workTab_->SetCurSel(udisk_renew::kSelectPage);
    } else if (name == L"btn_error_retry") {
        if (!workTab_) return TakeEvent(evt);
        // Selecting the download page raises the tab event that starts a new run, so a network
        // error needs no further call. For the common kind neither branch applies: the click is
        // taken and the page stays.
        if (kind_ == udisk_renew::kNeedSpaceError)
            workTab_->SetCurSel(udisk_renew::kSelectPage);
        else if (kind_ == udisk_renew::kWorkspaceError || kind_ == udisk_renew::kNetworkError)
            workTab_->SetCurSel(udisk_renew::kDownloadPage);
    } else if (name == L"link_udisk_partition_tutorial" || name == L"link_udisk_bitlocker_tutorial") {
        OpenSettingPage(CurrentServiceSettings().tutorialPage);
    } else if (name == L"btn_ad") {
        OpenSettingPage(CurrentServiceSettings().productPage);
    } else {
        // Unknown names go back to the owner, which offers them to the next step.
        return false;
    }
    return TakeEvent(evt);
}
