// The common tooltip: a hidden topmost popup (layout
// "LAYOUTGLOBAL:dlg_tooltip") that shows the tip 300 ms after the pointer
// comes to rest over a control with one, 24 px below the pointer, keeps it
// for at most 5000 ms and moves it back inside the monitor.
//
// States: hidden without text; hidden with text and the show timer running;
// shown with the hide timer running. A button press, a move out of the
// tool rectangle, ClearTip or the hide timer return it to hidden without
// text.
//
// EXIT POINT: the object deletes itself once its window is gone
// (OnFinalMessage), so destroying the window is how it is freed.
#pragma once

#include <windows.h>

#include "kit/core/SString.h"
#include "uikit/dialog/SDlgBaseWnd.h"
#include "kit/host/IToolTip.h"
#include "kit/host/SMessageLoop.h"

namespace SOUI {

class STooltipCmn : public IToolTip, public IMessageFilter, public SDlgBaseWnd {
public:
    // The window text of the tooltip window; the tooltip factory gives a
    // window with this text no tooltip of its own.
    static constexpr const wchar_t* kWindowTitle = L"template_stooltipcmn";
    static constexpr UINT_PTR kShowTimerId = 1;
    static constexpr UINT_PTR kHideTimerId = 2;
    static constexpr int kOffsetBelowPointer = 24;

    explicit STooltipCmn(LPCWSTR layoutId = L"LAYOUTGLOBAL:dlg_tooltip");
    ~STooltipCmn() override;

    BOOL FilterMessage(MSG* pMsg) override;
    void UpdateTip(const TIPID& id, RECT rcTool, LPCWSTR text, int scale) override;
    void ClearTip() override;
    void RelayEvent(const MSG* pMsg) override;

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;
    // The layout's title replaces the window text; the tooltip window keeps
    // its own, so that the factory never gives it a tooltip (which would be
    // another tooltip window, and so on).
    BOOL InitFromXml(SXmlNode xmlNode) override;

    int ShowDelayMs() const { return m_showDelayMs; }
    int HideDelayMs() const { return m_hideDelayMs; }
    const SStringW& TipText() const { return m_tipText; }
    const RECT& ToolRect() const { return m_toolRect; }

protected:
    void OnFinalMessage(HWND hWnd) override;

private:
    void Show();
    void Hide();

    int m_showDelayMs = 300;
    int m_hideDelayMs = 5000;
    SStringW m_tipText;
    RECT m_toolRect{0, 0, 0, 0};
    SWindow* m_textCtrl = nullptr;  // "txt_tip", part of the window's tree
};

}  // namespace SOUI
