/*
 * Fits the dialog to its text when the window initialises. The body is measured first because the
 * width it yields sizes both the box and its shadow; button texts, line spacing and text position
 * follow. Layout elements that are missing are skipped.
 */
#include "uikit/dialog/CustomTextDlg.h"

#include "uikit/text/WindowText.h"

using SOUI::SStringW;
using SOUI::SWindow;

namespace {

SStringW Pair(int a, int b)
{
    SStringW s;
    s.Format(L"%d,%d", a, b);
    return s;
}

// An empty text hides the button instead of leaving a blank one.
void SetButton(SOUI::SDlgBase* dialog, const wchar_t* name, const std::wstring& text)
{
    SWindow* button = dialog->FindChildByName(name);
    if (!button) return;
    if (text.empty()) button->SetAttribute(L"visible", L"0");
    button->SetWindowText(text.c_str());
}

}  // namespace

CustomTextDlg::CustomTextDlg(const std::wstring& title, const std::wstring& confirmText, const std::wstring& cancelText,
                             int width, int height)
    : EasyDlgBase(L"LAYOUT:XML_DLG_CUSTOM_TEXT"), m_title(title), m_confirmText(confirmText), m_cancelText(cancelText),
      m_width(width), m_height(height)
{
}

int CustomTextDlg::OnInitDialog(SOUI::SDlgBase* dialog, HWND, LPARAM)
{
    const std::wstring body = m_body.str();
    if (SWindow* content = dialog->FindChildByName(L"text_content")) {
        content->SetWindowText(body.c_str());
        const SIZE size = MeasureWindowText(content, body.c_str());
        // With a width of 300, text 280 wide gives 330 and a shadow 340 wide; text 250 wide leaves
        // 300. The height never grows with the text.
        if (m_width < size.cx + 50) m_width = size.cx + 50;
    }
    if (SWindow* shadow = dialog->FindChildByName(L"wnd_shadow")) {
        shadow->SetAttribute(L"size", Pair(m_width + 10, m_height + 10));
    }
    if (SWindow* main = dialog->FindChildByName(L"dlg_main")) main->SetAttribute(L"size", Pair(m_width, m_height));
    SetButton(dialog, L"btn_cancel", m_cancelText);
    SetButton(dialog, L"btn_confirm", m_confirmText);
    if (SWindow* content = dialog->FindChildByName(L"text_content")) {
        SStringW spacing;
        spacing.Format(L"%d", m_lineSpacing);
        content->SetAttribute(L"interHeight", spacing);
        content->SetAttribute(L"pos", Pair(m_textLeft, m_textTop));
    }
    // Zero lets the base carry on with its own initialisation, including the mask timer.
    return 0;
}
