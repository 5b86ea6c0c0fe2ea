// The main window's bottom bar: the product-site, customer-service and
// update buttons, the version text and the text advert between them, backed
// by the advert module through CBLLAdvertiseUI.
#pragma once

#include "UI/modules/BLLAdvertiseUI.h"

#include "uikit/part/ISCtrlPartHandler.h"

#include <windows.h>

#include <string>

namespace SOUI {
class SWindow;
class SWkeWebkit;
}  // namespace SOUI

class SPartBottom : public SOUI::ISCtrlPartHandler, public IBLLAdvertiseUI {
public:
    static constexpr wchar_t kVersionText[] = L"3.5.0";
    // The version the update button compares the server's latest with.
    static constexpr wchar_t kVersionCode[] = L"350";
    static constexpr UINT kUpdateCommandId = 4;

    // Loads the advert module at once; the process ends when it cannot.
    SPartBottom(HWND host, SOUI::SWindow* partRoot);
    ~SPartBottom() override;
    SPartBottom(const SPartBottom&) = delete;
    SPartBottom& operator=(const SPartBottom&) = delete;

    void OnInit(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnCommand(UINT, UINT, LPARAM) override {}
    LRESULT OnMessage(UINT, WPARAM, LPARAM) override { return 0; }
    // Runs a code-20002 record's script in the advert view; always 0.
    LRESULT OnCopyData(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR) override {}

    virtual bool OnBtnCustomer();
    virtual bool OnBtnUpdate();
    // Each non-empty text replaces the stored skin; applied at once when the
    // part is initialised.
    virtual void SetButtonSkins(const std::wstring& web, const std::wstring& customer, const std::wstring& update);

    void OnAdClick(CBLLAdvertiseUI* ui) override;

    void SetLoadAdvert(bool load) { loadAdvert_ = load; }
    void SetUpdateCheck(bool check) { updateCheck_ = check; }
    CBLLAdvertiseUI& Advertise() { return advertise_; }
    bool IsInitialised() const { return initialised_; }

private:
    void LoadBottomAd();
    void ApplySkins();

    HWND host_;
    SOUI::SWindow* partRoot_;
    SOUI::SWindow* webButton_ = nullptr;
    SOUI::SWindow* customerButton_ = nullptr;
    SOUI::SWindow* updateButton_ = nullptr;
    SOUI::SWindow* versionText_ = nullptr;
    std::wstring webSkin_, customerSkin_, updateSkin_;
    bool initialised_ = false;
    bool loadAdvert_ = true;
    SOUI::SWkeWebkit* advertView_ = nullptr;
    CBLLAdvertiseUI advertise_;
    bool updateCheck_ = true;
};
