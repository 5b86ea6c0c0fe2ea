// The QQ login that the account web page hands over, in an embedded
// browser: a loading state, an error state with "refresh" and "customer
// service", and the page itself, each at its own size.
#pragma once

#include "uikit/dialog/SDlgBase.h"

#include <string>

namespace SOUI {

class SWkeWebkit;

class SDlgQQLogin : public SDlgBase {
public:
    explicit SDlgQQLogin(std::wstring loginUrl);

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

    const std::wstring& LoginUrl() const { return loginUrl_; }
    bool Loaded() const { return loaded_; }
    int LastResult() const { return lastResult_; }
    bool LoadingShown() const { return loadingShown_; }
    // A size of the layout in pixels at the dialog's scale.
    int Px(int n) const;

protected:
    BOOL _HandleEvent(EventArgs* evt) override;

private:
    void OnInit();
    void OnPageResult(int result);
    void ShowLoadingState();
    void ResizeKeepingCorner(int width, int height);
    void CentreOnParent();

    std::wstring loginUrl_;
    SWindow* mainPanel_ = nullptr;
    SWindow* loadingPanel_ = nullptr;
    SWindow* errorPanel_ = nullptr;
    SWkeWebkit* browser_ = nullptr;
    bool loadingShown_ = false;
    bool loaded_ = false;
    bool initialised_ = false;
    int lastResult_ = -1;
};

}  // namespace SOUI
