/*
 * Drives the bottom bar: OnInit finds the controls by name, subscribes the buttons and decides
 * whether the update button shows, while the advert view gets its address from the account module.
 * Clicks lead to the product site, to customer service or, as a posted command, back to the host
 * window. A control missing from the layout is skipped by a null check. SetLoadAdvert and
 * SetUpdateCheck matter only before OnInit, the one place that reads their flags.
 */
#include "UI/main/PartBottom.h"

#include "UI/modules/AccountModule.h"
#include "UI/main/CopyDataRecord.h"
#include "UI/common/ProductSite.h"
#include "app/ServiceSettings.h"
#include "app/StringUtil.h"
#include "uikit/Wke/SWkeWebkit.h"
#include "UI/common/UiText.h"
#include "app/VersionCompare.h"
#include "uikit/WkeEngine.h"

#include "app/ObjJson.h"
#include "kit/core/SWindow.h"
#include "uikit/theme/ThemeName.h"

using namespace SOUI;

namespace {

std::wstring Text(const wchar_t* text)
{
    return text ? std::wstring(text) : std::wstring();
}

}  // namespace

SPartBottom::SPartBottom(HWND host, SWindow* partRoot) : host_(host), partRoot_(partRoot)
{
}

SPartBottom::~SPartBottom() = default;

void SPartBottom::SetButtonSkins(const std::wstring& web, const std::wstring& customer, const std::wstring& update)
{
    if (!web.empty()) webSkin_ = web;
    if (!customer.empty()) customerSkin_ = customer;
    if (!update.empty()) updateSkin_ = update;
    // Before OnInit the button pointers are still null, so the names are only stored and OnInit
    // applies them itself.
    if (initialised_) ApplySkins();
}

void SPartBottom::ApplySkins()
{
    const std::pair<SWindow*, const std::wstring*> buttons[] = {
        {webButton_, &webSkin_}, {customerButton_, &customerSkin_}, {updateButton_, &updateSkin_}};
    // An empty name leaves the skin from the layout in place.
    for (const auto& [button, skin] : buttons)
        if (button && !skin->empty()) button->SetAttribute(L"skin", skin->c_str());
}

void SPartBottom::OnInit(UINT, WPARAM, LPARAM)
{
    // Without a root the part stays uninitialised, so later skin names are stored but not applied.
    if (!partRoot_) return;
    if (loadAdvert_) LoadBottomAd();
    webButton_ = partRoot_->FindChildByName(L"btn_web");
    customerButton_ = partRoot_->FindChildByName(L"btn_customer");
    updateButton_ = partRoot_->FindChildByName(L"btn_update");
    versionText_ = partRoot_->FindChildByName(L"version");
    ApplySkins();
    // The handlers capture this, so the part must outlive the events of its controls.
    if (webButton_)
        webButton_->SubscribeEvent(EventCmd::EventID, Subscriber([this](EventArgs*) {
                                       OpenProductSite(host_);
                                       return true;
                                   }));
    if (customerButton_)
        customerButton_->SubscribeEvent(EventCmd::EventID, Subscriber([this](EventArgs*) {
                                            OnBtnCustomer();
                                            return true;
                                        }));
    if (updateButton_)
        updateButton_->SubscribeEvent(EventCmd::EventID, Subscriber([this](EventArgs*) {
                                          OnBtnUpdate();
                                          return true;
                                      }));
    if (versionText_) versionText_->SetWindowText((TrText(L"版本号：v") + kVersionText).c_str());
    if (updateButton_) {
        // The button shows only if the check is on, a server configuration exists and
        // IsNewerVersion accepts its latest version against "350"; the "3.5.0" above is display
        // text and takes no part.
        bool show = false;
        if (updateCheck_) {
            IAccountServerConfig* server = CAccountModule::Instance()->GetServerConfig();
            show = server && IsNewerVersion(Text(server->GetLatestVersion()), kVersionCode);
        }
        updateButton_->SetVisible(show, true);
    }
    initialised_ = true;
}

void SPartBottom::LoadBottomAd()
{
    advertView_ = partRoot_->FindChildByName2<SWkeWebkit>(L"ui_ad");
    if (advertView_) {
        // Subscribed before the url attribute is set below, so that no notification of that load
        // is missed.
        advertView_->SubscribeEvent(EventWkeNotify::EventID, Subscriber([this](EventArgs* e) {
                                        auto* notify = static_cast<EventWkeNotify*>(e);
                                        if (notify->kind == EventWkeNotify::NotifyLoadingFinish)
                                            advertView_->SetVisible(true, true);
                                        else if (notify->kind == EventWkeNotify::NotifyLoadUrlFail)
                                            advertView_->SetVisible(false, true);
                                        return false;
                                    }));
        CAccountModule* account = CAccountModule::Instance();
        IAccountServerConfig* server = account->GetServerConfig();
        IAccountWebHelper* web = account->GetWebHelper();
        if (server && server->IsBottomAdEnabled() && web) {
            CObjJson json;
            json.SetString("dev", "soui");
            json.SetString("theme", ThemeName);
            const std::wstring base = Utf8ToWide(CurrentServiceSettings().advertService);
            const std::wstring url =
                Text(web->BuildPageUrl(json.ToWideString().c_str(), L"Index/Ad/newClientAd?", base.c_str()));
            advertView_->SetAttribute(L"url", url.c_str());
        } else {
            advertView_->SetVisible(false, true);
        }
    }
    // Runs whichever branch was taken above, with a null view if the layout has no ui_ad.
    advertise_.Attach(advertView_, host_, this);
    advertise_.BindAdClick();
}

LRESULT SPartBottom::OnCopyData(WPARAM, LPARAM lParam)
{
    const CopyDataRecord* record = CopyDataRecordOf(lParam, kCopyDataRunBottomScript);
    // Only an address this process registered for its own send is followed.
    if (!record || !IsRegisteredScriptAddress(record->script)) return 0;
    // The view, its page handle and the wkeRunJSW pointer must all be set, otherwise the script is
    // dropped; the sender gets 0 either way.
    if (advertView_ && advertView_->GetView() && wkeRunJSW) wkeRunJSW(advertView_->GetView(), record->script);
    return 0;
}

// Posts the command so that the click handler returns first. A wParam of 4 has a zero high word
// and so reads as code 0, id 4, the pair SPartCaption::OnCommand answers with an update check.
bool SPartBottom::OnBtnUpdate()
{
    ::PostMessageW(host_, WM_COMMAND, kUpdateCommandId, 0);
    return true;
}

bool SPartBottom::OnBtnCustomer()
{
    CAccountModule* account = CAccountModule::Instance();
    IAccountWebHelper* web = account->GetWebHelper();
    if (!web) return false;
    return web->OpenCustomerService(L"Osvin一键系统重装(联运版)", L"pc_button", 0, account->GetAppSiteBase().c_str()) !=
        0;
}

void SPartBottom::OnAdClick(CBLLAdvertiseUI* ui)
{
    IAccountUser* user = CAccountModule::Instance()->GetUser();
    // The string made by Text lives until the end of this whole statement, so the pointer stays
    // valid during SetUserId but not after it.
    if (ui && ui->Manager()) ui->Manager()->SetUserId(user ? Text(user->GetUserId()).c_str() : L"");
}
