// After a reinstall: the success dialog reports the result as a usage
// event, shows a video advert page (two fixed recommendations when it does
// not load) and first warns, with the network-error dialog, when the new
// system has no network adapter.
#pragma once

#include "uikit/dialog/SDlgBase.h"

#include <memory>
#include <string>

class CBLLWkeWebAd;

namespace SOUI {

class SWkeWebkit;

class SDlgErrorNetwork : public SDlgBase {
public:
    SDlgErrorNetwork() : SDlgBase(L"LAYOUT:XML_DLG_ERROR_NETWORK") {}

protected:
    BOOL _HandleEvent(EventArgs* evt) override;
};

class SDlgSuccess : public SDlgBase {
public:
    SDlgSuccess();
    ~SDlgSuccess() override;

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

    // 1 while the advert page is loaded, else 0.
    int AdLoaded() const { return adLoaded_; }
    CBLLWkeWebAd* AdPanel() const { return adPanel_.get(); }
    // The load notification's effect on the advert area.
    void OnAdLoadState(int kind);

protected:
    BOOL _HandleEvent(EventArgs* evt) override;

private:
    void OnInit();
    void ReportResult();

    SWkeWebkit* adView_ = nullptr;
    std::unique_ptr<CBLLWkeWebAd> adPanel_;
    SWindow* adButton1_ = nullptr;
    SWindow* adButton2_ = nullptr;
    int adLoaded_ = 0;
};

}  // namespace SOUI

// "win11", "win10", "win7" or "" for a build number (0: unreadable).
std::wstring SystemNameForBuild(int build);
// The "system" text of the result report: name, version and architecture
// joined by single blanks ("win10 22H2 x64", "win7 SP1 x64").
std::wstring SystemReportText(int build, const std::wstring& displayVersion, WORD processorArchitecture);
