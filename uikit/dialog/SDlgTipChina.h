// The program's message box: a title, an optional icon, text lines and up
// to two buttons ("OK" confirms, "No" declines), each with an optional
// callback that can keep the box open by returning false.
//
// Results: 1 OK, 2 No (and WM_CLOSE), 8 the close button (and Esc), 100
// closed because a dialog beneath it ended. Texts and callbacks may change
// until WM_INITDIALOG; the box shows what it had then.
#pragma once

#include <functional>
#include <vector>

#include "kit/core/SString.h"
#include "uikit/dialog/SDlgBase.h"

namespace SOUI {

class SDlgTipChina : public SDlgBase {
public:
    using Callback = std::function<bool()>;
    static constexpr int kDefaultWidth = 320;
    static constexpr int kMaxBodyWidth = 800;

    SDlgTipChina(const SStringW& title, const SStringW& line1, const SStringW& line2, const SStringW& iconSkin,
                 const SStringW& okText, const SStringW& noText);
    SDlgTipChina(const SStringW& title, const SStringW& okText, const SStringW& noText);
    SDlgTipChina();
    ~SDlgTipChina() override;

    SDlgTipChina& AddText(const SStringW& line);
    SDlgTipChina& SetTitle(const SStringW& title);
    SDlgTipChina& SetOkText(const SStringW& text);
    SDlgTipChina& SetNoText(const SStringW& text);
    SDlgTipChina& SetOkCallback(Callback callback);
    SDlgTipChina& SetNoCallback(Callback callback);

    // Centres the box on its parent (the mask when one is shown).
    virtual void CenterOnParent();

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

    // Callers set it right after construction: the body lines are centred.
    bool m_bCenter = false;

protected:
    BOOL _HandleEvent(EventArgs* evt) override;

private:
    void OnInitDialog(HWND hWnd, WPARAM wParam, LPARAM lParam, LRESULT& lResult);
    SWindow* AddLine(const SStringW& line);
    static void SetButton(SWindow* button, const SStringW& text);

    SStringW m_title;
    SStringW m_iconSkin;
    SStringW m_okText;
    SStringW m_noText;
    std::vector<SStringW> m_lines;
    Callback m_okCallback;
    Callback m_noCallback;
    int m_defaultWidth = kDefaultWidth;
    int m_maxBodyWidth = kMaxBodyWidth;

    SWindow* m_titleName = nullptr;
    SWindow* m_btnOk = nullptr;
    SWindow* m_btnNo = nullptr;
    SWindow* m_btnClose = nullptr;
    SWindow* m_imgTip = nullptr;
    SWindow* m_wndBkgnd = nullptr;
    SWindow* m_wndTip = nullptr;
};

}  // namespace SOUI
