// The custom text dialog: buttons by their texts, and a box that grows with
// its body text.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>

#include "tests/uikit/dialog/DialogTestEnv.h"
#include "uikit/dialog/CustomTextDlg.h"
#include "uikit/text/WindowText.h"

namespace {

using namespace SOUI;

// Checks the dialog from inside its own modal loop. `Run` hooks the dialog's init and timer
// callbacks, and a posted timer message brings control to the test's `check` once the loop is
// running; the dialog is then ended and DoModal returns. The body text has to be written before
// `Run`, while the two helpers read child windows by name and so work only inside `check`.
class CustomTextTest : public ::testing::Test {
protected:
    // Runs the dialog and hands its window to `check` once it is up.
    static INT_PTR Run(CustomTextDlg& dlg, const std::function<void(SDlgBase&)>& check)
    {
        dlg.m_dialog.m_onTimer = [&](UINT_PTR id, LPARAM) {
            if (id != 92) return;
            check(dlg.m_dialog);
            // Reached even if an ASSERT in `check` fails, as that returns from the lambda alone;
            // the modal loop can't be left hanging.
            dlg.m_dialog.EndDialog(1);
        };
        const auto init = dlg.m_dialog.m_onInit;
        dlg.m_dialog.m_onInit = [init](SDlgBase* d, HWND f, LPARAM l) {
            // Posted, not sent: it waits in the queue until the original init below has returned
            // and the dialog is laid out.
            d->PostMessage(WM_TIMER, 92);
            return init(d, f, l);
        };
        return dlg.DoModal(nullptr);
    }
    // A missing child gives -1 by -1, which matches no real size, so the comparison fails instead
    // of crashing.
    static CSize SizeOf(SDlgBase& d, const wchar_t* name)
    {
        SWindow* w = d.FindChildByName(name);
        return w ? w->GetWindowRect().Size() : CSize(-1, -1);
    }
    // A child that isn't found counts as not shown.
    static bool Shown(SDlgBase& d, const wchar_t* name)
    {
        SWindow* w = d.FindChildByName(name);
        return w && w->IsVisible();
    }
};

TEST_F(CustomTextTest, ButtonsWithoutTextAreHidden)
{
    struct Case {
        const wchar_t* confirm;
        const wchar_t* cancel;
        bool confirmShown, cancelShown;
    };
    // The last case leaves both buttons without text; the close button is still checked as visible
    // in every case.
    const Case cases[] = {{L"确定", L"取消", true, true}, {L"确定", L"", true, false}, {L"", L"", false, false}};
    for (const Case& c : cases) {
        CustomTextDlg dlg(L"提示", c.confirm, c.cancel, 320, 204);
        dlg.m_body << L"确定要清理缓存吗？";
        Run(dlg, [&](SDlgBase& d) {
            EXPECT_EQ(Shown(d, L"btn_confirm"), c.confirmShown);
            EXPECT_EQ(Shown(d, L"btn_cancel"), c.cancelShown);
            EXPECT_TRUE(Shown(d, L"btn_close"));
            if (SWindow* b = d.FindChildByName(L"btn_confirm")) {
                EXPECT_EQ(b->GetWindowText(), SStringW(c.confirm));
            }
        });
    }
}

TEST_F(CustomTextTest, ABodyWiderThanTheBoxWidensItAndTheShadowStaysTenLarger)
{
    struct Case {
        const wchar_t* body;
        int width;
        bool grows;
    };
    const Case cases[] = {
        {L"短的文字", 320, false},
        {L"这是一段很长很长的文字，它比对话框的宽度还要宽得多，所以对话框会变宽。", 300, true},
    };
    for (const Case& c : cases) {
        CustomTextDlg dlg(L"提示", L"清理", L"取消", c.width, 224);
        dlg.m_body << c.body << L"\n" << L"第二行";
        Run(dlg, [&](SDlgBase& d) {
            SWindow* content = d.FindChildByName(L"text_content");
            ASSERT_NE(content, nullptr);
            EXPECT_EQ(content->GetWindowText(), SStringW((std::wstring(c.body) + L"\n第二行").c_str()));
            const CSize main = SizeOf(d, L"dlg_main");
            const CSize shadow = SizeOf(d, L"wnd_shadow");
            EXPECT_EQ(main.cy, 224);
            // The shadow follows the final size of the box: an unchanged 320x224 box has a 330x234
            // shadow. Growth affects the width only, the height stays 224.
            EXPECT_EQ(shadow.cx, main.cx + 10);
            EXPECT_EQ(shadow.cy, main.cy + 10);
            if (c.grows) {
                EXPECT_GT(main.cx, c.width);
            } else {
                EXPECT_EQ(main.cx, c.width);
            }
            // The text sits at 30,36 in the box, with 5 px between its lines.
            const CRect box = d.FindChildByName(L"dlg_main")->GetWindowRect();
            EXPECT_EQ(content->GetWindowRect().left - box.left, 30);
            EXPECT_EQ(content->GetWindowRect().top - box.top, 36);
            EXPECT_EQ(content->GetStyle().GetLineSpacing(100), 5);
            // Both lines show: the text is two lines and a spacing high.
            const SIZE oneLine = MeasureWindowText(content, L"第二行");
            EXPECT_GE(content->GetWindowRect().Height(), 2 * oneLine.cy + 5);
        });
        // Read after the dialog has closed, and checked in both directions: the short body must
        // leave the width at 320, the long one must take it above 300.
        EXPECT_EQ(dlg.BoxWidth() > c.width, c.grows);
    }
}

}  // namespace
