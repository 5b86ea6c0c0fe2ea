// The modal dialog that shows one of the maker's web pages (login,
// registration, user centre, about, feedback) in a browser control. The type
// chooses the page; the dialog shows a loading view while the page loads,
// then takes the page's size and shows it without its own caption (the page
// draws its own), or an error view with "刷新" and "联系客服" when the page
// fails or times out. The page drives the dialog through message 1157.
//
// Notes on ending:
//  - EXIT POINT: a close button, WM_CLOSE: 2.
//  - EXIT POINT: page commands 0, 1, -1 (8), -2, -3 (1), -4, -5.
//  - EXIT POINT: a dialog beneath it ended: 100 (the dialog base).
#pragma once

#include "uikit/Wke/SWkeWebkit.h"
#include "uikit/Wke/WkeScriptBindings.h"

#include "uikit/dialog/SDlgBase.h"

#include <map>
#include <string>

namespace SOUI {

class SDlgWke : public SDlgBase, public IWkePageDialog {
public:
    static constexpr int kPageStateLoaded = 0;
    static constexpr int kPageStateFailed = -9999;

    SDlgWke();
    ~SDlgWke() override;

    // Set by the creator before DoModal.
    void SetType(int type) { m_type = type; }
    void SetLoginKind(int kind) { m_loginKind = kind; }

    int GetPageType() const override { return m_type; }
    int GetLoginKind() const { return m_loginKind; }
    void SetQQLoginText(const std::wstring& text) override { m_qqLoginText = text; }
    const std::wstring& GetQQLoginText() const { return m_qqLoginText; }
    int GetPageState() const { return m_pageState; }
    const std::wstring& GetPageUrl() const { return m_pageUrl; }
    SWkeWebkit* GetWebView() const { return m_web; }
    // Loads the page of a dialog type again.
    void InitPageByType(int type);

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

protected:
    BOOL _HandleEvent(EventArgs* evt) override;
    BOOL HandleMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult);

private:
    BOOL OnInitDialog(HWND hWnd, WPARAM wParam, LPARAM lParam, LRESULT& lResult);
    void ShowLoading(bool on);
    void HideCaption();
    void ShowError(bool on);
    void SetCorner(int corner);
    void OnPageState(int code);
    void OnPageCommand(int command);
    void SwitchPage();
    void Reload();
    void OpenCustomerService();
    void OnDpiChanged(WPARAM wParam, LPARAM lParam);

    int Px(int n) const;
    CRect Padding() const;
    void Resize(int width, int height);
    void FadeIn();

    int m_type = 1;
    int m_loginKind = 0;
    std::wstring m_pageUrl;
    int m_pageState = kPageStateFailed;
    bool m_loadingShown = false;
    bool m_initialised = false;
    std::wstring m_qqLoginText;

    SWindow* m_wndError = nullptr;
    SWindow* m_wndRoot = nullptr;
    SWindow* m_caption = nullptr;
    SWindow* m_wndLoading = nullptr;
    SWkeWebkit* m_web = nullptr;
    SWindow* m_title = nullptr;
};

// The size of each page type when it is reloaded, at 100 % scale; a type
// not in it reloads at 400 x 400, unscaled.
extern const std::map<int, SIZE> WkeDlgSizeTable;

}  // namespace SOUI
