// The test observer of modal dialogs: it sees the dialogs that code opens
// (the message box, a simple dialog, a system-modal box, a dialog opened
// from another dialog's button), answers them, and changes nothing when no
// observer is set.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/fakes/DialogAnswers.h"
#include "tests/uikit/dialog/DialogTestEnv.h"
#include "uikit/dialog/CDlgStack.h"
#include "uikit/dialog/CustomTextDlg.h"
#include "uikit/dialog/SDlgTipChina.h"
#include "kit/host/ModalDialogHook.h"
#include "kit/host/SHostDialog.h"

namespace {

using namespace SOUI;
using ov_test::DialogAnswers;

bool Has(const std::vector<std::wstring>& texts, const std::wstring& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Stands for product code: opens a box and hands back the answer.
INT_PTR AskToReinstall()
{
    SDlgTipChina box(L"提示", L"确定要立即重装系统吗？", L"", L"", L"确定", L"取消");
    return box.DoModal(CDlgStack::Instance()->FindModalParent());
}

// Stands for product code: a confirm dialog whose confirm button asks again
// in a box above it, and ends only when that box is confirmed.
class ConfirmTwiceDlg : public CustomTextDlg {
public:
    ConfirmTwiceDlg() : CustomTextDlg(L"提示", L"删除", L"取消", 320, 204) { m_body << L"删除启动菜单？"; }
    int OnConfirm() override
    {
        boxResult = AskToReinstall();
        return boxResult == 1;
    }
    INT_PTR boxResult = 0;
};

TEST(ModalDialogHook, EndsABoxWithTheChosenCodeAndSeesWhatItShows)
{
    dlg_test::App();
    DialogAnswers answers;
    answers.Expect(L"LAYOUTGLOBAL:XML_TIP", DialogAnswers::EndWith(42));
    EXPECT_EQ(AskToReinstall(), 42);
    ASSERT_EQ(answers.SeenDialogs().size(), 1u);
    const DialogAnswers::Seen& seen = answers.SeenDialogs()[0];
    EXPECT_TRUE(seen.expected);
    EXPECT_FALSE(seen.info.systemBox);
    EXPECT_TRUE(Has(seen.texts, L"确定要立即重装系统吗？"));
    EXPECT_TRUE(Has(seen.texts, L"确定"));
    EXPECT_TRUE(seen.ended);
    EXPECT_EQ(seen.result, 42);
}

TEST(ModalDialogHook, PressesNamedButtonsAlsoOfADialogOpenedFromADialog)
{
    dlg_test::App();
    const struct {
        const char* what;
        const wchar_t* boxButton;
        INT_PTR boxResult;
        INT_PTR dialogResult;
    } cases[] = {{"box confirmed: the dialog ends with 1", L"btn_ok", 1, 1},
                 {"box declined: the dialog stays until closed", L"btn_no", 2, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DialogAnswers answers;
        // The confirm button opens the box inside the press; once it is
        // answered, the dialog is either gone or closed through its close button.
        answers.Expect(L"LAYOUT:XML_DLG_CUSTOM_TEXT", [pressed = false](ModalDialog& d) mutable {
            if (!pressed) {
                pressed = true;
                EXPECT_TRUE(d.Press(L"btn_confirm"));
                return d.Host()->HasResult();
            }
            return d.Press(L"btn_close");
        });
        answers.Expect(L"LAYOUTGLOBAL:XML_TIP", DialogAnswers::Press(c.boxButton));
        ConfirmTwiceDlg dlg;
        EXPECT_EQ(dlg.DoModal(nullptr), c.dialogResult);
        EXPECT_EQ(dlg.boxResult, c.boxResult);
        ASSERT_EQ(answers.SeenDialogs().size(), 2u);
        EXPECT_EQ(answers.SeenDialogs()[0].result, c.dialogResult);
        EXPECT_EQ(answers.SeenDialogs()[1].result, c.boxResult);
        EXPECT_TRUE(Has(answers.SeenDialogs()[0].texts, L"删除启动菜单？"));
    }
    // A disabled or unknown control is not pressed.
    DialogAnswers answers;
    answers.Expect(L"LAYOUT:XML_DLG_CUSTOM_TEXT", [](ModalDialog& d) {
        EXPECT_FALSE(d.Press(L"no_such_button"));
        d.Host()->GetRoot()->FindChildByName(L"btn_confirm")->EnableWindow(false);
        EXPECT_FALSE(d.Press(L"btn_confirm"));
        d.End(5);
        return true;
    });
    ConfirmTwiceDlg dlg;
    EXPECT_EQ(dlg.DoModal(nullptr), 5);
    EXPECT_EQ(dlg.boxResult, 0);
}

TEST(ModalDialogHook, TypesIntoANamedEditOfAPlainKitDialog)
{
    dlg_test::App();
    dlg_test::AddLayout(L"LAYOUT", L"hook_edit",
                        L"<SOUI title='验证码' width='300' height='120'><root colorBkgnd='#ffffff'>"
                        L"<edit name='edit_code' pos='10,10' size='200,30'/>"
                        L"<button name='btn_go' id='1' pos='10,60' size='80,30' text='确定'/></root></SOUI>");
    SHostDialog dlg(L"LAYOUT:hook_edit");
    DialogAnswers answers;
    std::vector<std::wstring> texts;
    answers.Expect(L"LAYOUT:hook_edit", [&](ModalDialog& d) {
        EXPECT_TRUE(d.Type(L"edit_code", L"8848"));
        EXPECT_FALSE(d.Type(L"edit_missing", L"1"));
        texts = d.Texts();
        return d.Press(L"btn_go");
    });
    EXPECT_EQ(dlg.DoModal(nullptr), 1);
    EXPECT_TRUE(Has(texts, L"8848"));
    EXPECT_TRUE(Has(texts, L"确定"));
    ASSERT_EQ(answers.SeenDialogs().size(), 1u);
    EXPECT_EQ(answers.SeenDialogs()[0].info.title, L"验证码");
}

TEST(ModalDialogHook, EndsAndPressesTheSystemModalBox)
{
    dlg_test::App();
    {
        DialogAnswers answers;
        answers.Expect(L"Tip", DialogAnswers::EndWith(IDCANCEL));
        EXPECT_EQ(ShowSystemModalBox(nullptr, L"can't load vip", L"Tip", MB_OKCANCEL), IDCANCEL);
        ASSERT_EQ(answers.SeenDialogs().size(), 1u);
        const DialogAnswers::Seen& seen = answers.SeenDialogs()[0];
        EXPECT_TRUE(seen.info.systemBox);
        EXPECT_EQ(seen.info.title, L"Tip");
        EXPECT_TRUE(Has(seen.texts, L"can't load vip"));
        EXPECT_EQ(seen.result, IDCANCEL);
    }
    {
        DialogAnswers answers;
        // Pressed by the text of its second button, whatever the language.
        answers.Expect(L"Tip", [](ModalDialog& d) {
            std::vector<std::wstring> buttons = d.Texts();
            buttons.erase(std::remove(buttons.begin(), buttons.end(), L"can't load vip"), buttons.end());
            EXPECT_EQ(buttons.size(), 2u);
            return buttons.size() == 2 && d.Press(buttons.back());
        });
        EXPECT_EQ(ShowSystemModalBox(nullptr, L"can't load vip", L"Tip", MB_YESNO), IDNO);
    }
}

// Closes itself once its loop runs, as a user's click would.
class SelfClosingBox : public SDlgTipChina {
public:
    using SDlgTipChina::SDlgTipChina;
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD id = 0) override
    {
        const BOOL r = SDlgTipChina::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, id);
        if (uMsg == WM_INITDIALOG) PostMessage(WM_CLOSE);
        return r;
    }
};

TEST(ModalDialogHook, AnUnforeseenDialogIsEndedAndWithoutAnObserverNothingChanges)
{
    dlg_test::App();
    {
        DialogAnswers answers;
        EXPECT_EQ(AskToReinstall(), DialogAnswers::kUnanswered);
        ASSERT_EQ(answers.SeenDialogs().size(), 1u);
        EXPECT_FALSE(answers.SeenDialogs()[0].expected);
    }
    ASSERT_EQ(GetModalDialogObserver(), nullptr);
    SelfClosingBox box(L"提示", L"确定要立即重装系统吗？", L"", L"", L"确定", L"取消");
    EXPECT_EQ(box.DoModal(CDlgStack::Instance()->FindModalParent()), 2);
}

}  // namespace
