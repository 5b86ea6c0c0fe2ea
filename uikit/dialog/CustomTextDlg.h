// A text dialog with a confirm and a cancel button; callers write the body
// (with line breaks) into `m_body` before DoModal. The box grows to the
// text's width + 50 when the text is wider than the given width.
#pragma once

#include <sstream>
#include <string>

#include "uikit/dialog/EasyDlgBase.h"

class CustomTextDlg : public EasyDlgBase {
public:
    // Empty button texts hide the buttons.
    CustomTextDlg(const std::wstring& title, const std::wstring& confirmText, const std::wstring& cancelText, int width,
                  int height);

    int OnInitDialog(SOUI::SDlgBase* dialog, HWND focus, LPARAM lParam) override;
    int OnClose() override { return 1; }
    int OnConfirm() override { return 1; }
    int OnCancel() override { return 1; }

    // Read once, at WM_INITDIALOG.
    std::wostringstream m_body;

    // Before the run: the space between the lines and the text's top-left.
    void SetLineSpacing(int spacing) { m_lineSpacing = spacing; }
    void SetTextPosition(int left, int top)
    {
        m_textLeft = left;
        m_textTop = top;
    }
    int BoxWidth() const { return m_width; }
    int BoxHeight() const { return m_height; }

private:
    std::wstring m_title;  // the caption shows the layout's own "提示"
    std::wstring m_confirmText;
    std::wstring m_cancelText;
    int m_width;
    int m_height;
    int m_lineSpacing = 5;
    int m_textLeft = 30;
    int m_textTop = 36;
};
