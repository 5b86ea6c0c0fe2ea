/*
 * Collects a message box's texts and callbacks, puts them into the controls at WM_INITDIALOG,
 * sizes the box to them and ends it from its buttons. The setters only store values and return the
 * box, so calls can be chained. ProcessWindowMessage routes WM_INITDIALOG to OnInitDialog, which
 * fills the controls, then hands the same message to SDlgBase, and settles size and position last.
 * Button clicks arrive in _HandleEvent, which asks the callback before EndDialog.
 */
#include "uikit/dialog/SDlgTipChina.h"

#include <cmath>

#include "uikit/text/WindowText.h"
#include "uikit/theme/ThemeName.h"

namespace SOUI {

namespace {

SStringW Num(int v)
{
    SStringW s;
    s.Format(L"%d", v);
    return s;
}

}  // namespace

SDlgTipChina::SDlgTipChina(const SStringW& title, const SStringW& line1, const SStringW& line2,
                           const SStringW& iconSkin, const SStringW& okText, const SStringW& noText)
    : SDlgTipChina()
{
    m_title = title;
    m_iconSkin = iconSkin;
    m_okText = okText;
    m_noText = noText;
    m_lines.push_back(line1);
    m_lines.push_back(line2);
}

SDlgTipChina::SDlgTipChina(const SStringW& title, const SStringW& okText, const SStringW& noText) : SDlgTipChina()
{
    m_title = title;
    m_okText = okText;
    m_noText = noText;
}

// The other two constructors delegate here, so the layout and the theme name are set in one place
// for all of them.
SDlgTipChina::SDlgTipChina() : SDlgBase(L"LAYOUTGLOBAL:XML_TIP")
{
    m_themeName = DialogThemeName;
}

SDlgTipChina::~SDlgTipChina() = default;

SDlgTipChina& SDlgTipChina::AddText(const SStringW& line)
{
    m_lines.push_back(line);
    return *this;
}
SDlgTipChina& SDlgTipChina::SetTitle(const SStringW& title)
{
    m_title = title;
    return *this;
}
SDlgTipChina& SDlgTipChina::SetOkText(const SStringW& text)
{
    m_okText = text;
    return *this;
}
SDlgTipChina& SDlgTipChina::SetNoText(const SStringW& text)
{
    m_noText = text;
    return *this;
}
SDlgTipChina& SDlgTipChina::SetOkCallback(Callback callback)
{
    m_okCallback = std::move(callback);
    return *this;
}
SDlgTipChina& SDlgTipChina::SetNoCallback(Callback callback)
{
    m_noCallback = std::move(callback);
    return *this;
}

void SDlgTipChina::CenterOnParent()
{
    CenterWindow(GetParent());
}

// OnInitDialog passes the message on to the base itself, so WM_INITDIALOG must not take the other
// branch as well, or the base would see it twice.
BOOL SDlgTipChina::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult, DWORD)
{
    const BOOL savedHandled = IsMsgHandled();
    BOOL handled = TRUE;
    if (uMsg == WM_INITDIALOG) {
        OnInitDialog(hWnd, wParam, lParam, lResult);
    } else {
        // The base reflects native notifications first thing.
        handled = SDlgBase::HandleMessage(hWnd, uMsg, wParam, lParam, lResult);
    }
    SetMsgHandled(savedHandled);
    return handled;
}

SWindow* SDlgTipChina::AddLine(const SStringW& line)
{
    SWindow* child = m_wndTip->CreateChildren(m_bCenter ? L"<edit class=\"cls_tip_txt\" align=\"center\"/>"
                                                        : L"<edit class=\"cls_tip_txt\" align=\"left\"/>");
    if (!child) return nullptr;
    child->SetWindowText(line);
    child->SetToolTipText(line);
    return child;
}

// A null button is one the layout lacks. Empty text hides the button, so a box given only an OK
// text shows one button.
void SDlgTipChina::SetButton(SWindow* button, const SStringW& text)
{
    if (!button) return;
    button->SetWindowText(text);
    button->SetToolTipText(text);
    button->RequestRelayout();
    button->SetVisible(!text.IsEmpty(), true);
}

void SDlgTipChina::OnInitDialog(HWND hWnd, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    m_titleName = FindChildByName(L"title_name");
    m_btnOk = FindChildByName(L"btn_ok");
    m_btnNo = FindChildByName(L"btn_no");
    m_btnClose = FindChildByName(L"btn_close");
    m_imgTip = FindChildByName(L"img_tip");
    m_wndBkgnd = FindChildByName(L"wnd_bkgnd");
    m_wndTip = FindChildByName(L"wnd_tip");

    if (m_titleName) m_titleName->SetWindowText(m_title);
    SetWindowText(m_title);
    if (m_imgTip) {
        m_imgTip->SetAttribute(L"skin", m_iconSkin);
        if (m_iconSkin.IsEmpty()) m_imgTip->SetAttribute(L"extend", L"0,0,0,0");
    }
    if (m_wndTip) {
        if (m_bCenter) m_wndTip->SetAttribute(L"gravity", L"center");
        // The width of a line includes the child's own padding: text 780 wide with 15 on each side
        // counts as 810, which is over the default limit of 800 and sets the body to that limit.
        int widest = 0;
        for (const SStringW& line : m_lines) {
            if (line.IsEmpty()) continue;
            SWindow* child = AddLine(line);
            if (!child) continue;
            const CRect pad = child->GetStyle().GetPadding(child->GetScale());
            const int width = MeasureWindowText(child, line).cx + pad.left + pad.right;
            if (width > widest) widest = width;
        }
        if (widest > m_maxBodyWidth) {
            SStringW size;
            size.Format(L"%d,-1", m_maxBodyWidth);
            m_wndTip->SetAttribute(L"size", size);
            m_wndTip->SetAttribute(L"viewSize", L"-2,-1");
        }
        // No line at all: one of spaces gives the box its width.
        if (!m_wndTip->GetFirstChild()) AddLine(SStringW(L' ', 28));
    }
    SetButton(m_btnOk, m_okText);
    SetButton(m_btnNo, m_noText);

    // The base's DPI handling belongs to this message and may change the scale, so the scale, the
    // root padding and the window rectangle are read only afterwards.
    SDlgBase::HandleMessage(hWnd, WM_INITDIALOG, wParam, lParam, lResult);

    UpdateLayout();
    const int scale = GetScale();
    CRect rootPad;
    if (SWindow* root = GetRoot()) rootPad = root->GetStyle().GetPadding(scale);
    // Adding 0.5 before floor rounds to the nearest pixel: 320 at 125 percent gives 400, and the
    // root's left and right padding is added to that.
    const int minWidth =
        static_cast<int>(std::floor(m_defaultWidth * scale / 100.0 + 0.5)) + rootPad.left + rootPad.right;
    RECT rc{};
    GetWindowRect(&rc);
    if (rc.right - rc.left < minWidth) {
        if (SWindow* content = FindChildByName(L"wnd_content")) content->SetAttribute(L"width", L"-2");
        if (m_wndTip) m_wndTip->SetAttribute(L"width", L"-2");
        // Only the right edge moves, so the box has to be centred after this step, not before.
        MoveWindow(rc.left, rc.top, minWidth, rc.bottom - rc.top, TRUE);
    }
    CenterOnParent();

    GetWindowRect(&rc);
    SetHostAttribute(L"width", Num(rc.right - rc.left));
    SetHostAttribute(L"height", Num(rc.bottom - rc.top));
    if (m_wndBkgnd) m_wndBkgnd->SetAttribute(L"size", L"-2,-2");
    lResult = TRUE;
}

// A callback that returns false keeps the box open, an unset one counts as consent, and the close
// button asks neither. The click is consumed in all these cases; other events go to the base.
BOOL SDlgTipChina::_HandleEvent(EventArgs* evt)
{
    if (evt && evt->GetID() == EVT_CMD) {
        const SStringW& name = evt->nameFrom;
        if (name == L"btn_close" || name == L"btn_no" || name == L"btn_ok") {
            evt->bubbleUp = false;
            if (name == L"btn_close") {
                EndDialog(IDCLOSE);
            } else if (name == L"btn_no") {
                if (!m_noCallback || m_noCallback()) EndDialog(IDCANCEL);
            } else if (!m_okCallback || m_okCallback()) {
                EndDialog(IDOK);
            }
            return TRUE;
        }
    }
    return SDlgBase::_HandleEvent(evt);
}

}  // namespace SOUI
