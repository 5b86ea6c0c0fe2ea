// Buttons, check box and caption inside a real host, clicked with window
// messages.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "tests/kit/controls/ControlTestUtil.h"
#include "kit/controls/SImageButton.h"
#include "kit/core/SEvents.h"
#include "kit/core/SResProvider.h"
#include "kit/host/SApplication.h"
#include "kit/host/SHostDialog.h"

namespace {

using namespace SOUI;
using kit_test::StepDialog;

class ButtonsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* res = new SResProviderMem;
        res->AddText(L"LAYOUT", L"buttons",
                     L"<SOUI title='按钮' width='300' height='200'><root>"
                     L"<imgbtn name='btn_ok' id='1' pos='10,10' size='80,30' accel='enter'/>"
                     L"<imgbtn name='btn_off' id='2' pos='100,10' size='80,30' enable='0' accel='esc'/>"
                     L"<check name='chk' pos='10,60' size='80,20'/>"
                     L"<caption name='cap' pos='0,100' size='-2,30'/>"
                     L"<text name='txt_sign' pos='10,140' size='60,20' text='登录'/>"
                     L"<text name='txt_off' pos='80,140' size='60,20' text='关' enable='0'/>"
                     L"<window pos='150,140' size='60,20'/>"
                     L"<img name='img_logo' pos='220,140' size='20,20'/>"
                     L"<check name='chk_text' pos='10,170' size='120,20' text='近期不再提醒'/>"
                     L"</root></SOUI>");
        app.AddResProvider(res, nullptr);
        res->Release();
    }
    SApplication app{nullptr, ::GetModuleHandleW(nullptr), L"MainClsOVSysRefit"};
};

TEST_F(ButtonsTest, ClickingTheOkButtonEndsTheDialogWithItsId)
{
    StepDialog dlg(L"LAYOUT:buttons");
    dlg.steps = {[](StepDialog& d) { d.SendClick(120, 20); },  // disabled: nothing
                 [](StepDialog& d) {
                     EXPECT_FALSE(d.HasResult());
                     d.SendClick(20, 20);
                 }};
    EXPECT_EQ(dlg.DoModal(nullptr), 1);
    int commands = 0;
    for (auto& e : dlg.hostEvents) commands += e.first == EVT_CMD;
    EXPECT_EQ(commands, 1);
}

TEST_F(ButtonsTest, AcceleratorsPressEnabledButtonsOnly)
{
    StepDialog dlg(L"LAYOUT:buttons");
    dlg.steps = {[](StepDialog& d) { d.SendMessage(WM_KEYDOWN, VK_ESCAPE, 0); },  // its button is disabled
                 [](StepDialog& d) {
                     EXPECT_FALSE(d.HasResult());
                     d.SendMessage(WM_KEYDOWN, VK_RETURN, 0);
                 }};
    EXPECT_EQ(dlg.DoModal(nullptr), 1);
}

TEST_F(ButtonsTest, CheckBoxTogglesAndReportsStateThenCommand)
{
    StepDialog dlg(L"LAYOUT:buttons");
    bool checkedAfterFirst = false, checkedAfterSecond = true;
    dlg.steps = {[&](StepDialog& d) {
        d.SendClick(20, 65);
        checkedAfterFirst = d.FindChildByName(L"chk")->IsChecked();
        d.SendClick(20, 65);
        checkedAfterSecond = d.FindChildByName(L"chk")->IsChecked();
        d.EndDialog(5);
    }};
    EXPECT_EQ(dlg.DoModal(nullptr), 5);
    EXPECT_TRUE(checkedAfterFirst);
    EXPECT_FALSE(checkedAfterSecond);
    // Press, state change (check), then the command, for each click.
    std::vector<int> chk;
    for (auto& e : dlg.hostEvents) {
        if (e.second == L"chk" && (e.first == EVT_LBUTTONDOWN || e.first == EVT_CMD)) chk.push_back(e.first);
    }
    const std::vector<int> expected = {EVT_LBUTTONDOWN, EVT_CMD, EVT_LBUTTONDOWN, EVT_CMD};
    EXPECT_EQ(chk, expected);
    bool sawState = false;
    for (auto& e : dlg.hostEvents) sawState |= e.second == L"chk" && e.first == EVT_STATECHANGED;
    EXPECT_TRUE(sawState);
}

// A click on the check box's text ticks it as a click on its picture does;
// a click beside it does nothing. The clicks are mouse messages to the
// host window.
TEST_F(ButtonsTest, ClickingTheCheckBoxsTextTogglesIt)
{
    StepDialog dlg(L"LAYOUT:buttons");
    std::vector<bool> ticks;
    dlg.steps = {[&](StepDialog& d) {
        auto* box = d.FindChildByName2<SCheckBox>(L"chk_text");
        const CRect picture = box->GetCheckRect();
        d.SendClick(120, 180);  // the end of the text
        ticks.push_back(box->IsChecked());
        d.SendClick(140, 180);  // beside the box
        ticks.push_back(box->IsChecked());
        d.SendClick(picture.CenterPoint().x, picture.CenterPoint().y);
        ticks.push_back(box->IsChecked());
        d.SendClick(picture.right + 8, 180);  // the start of the text
        ticks.push_back(box->IsChecked());
        d.EndDialog(5);
    }};
    EXPECT_EQ(dlg.DoModal(nullptr), 5);
    EXPECT_EQ(ticks, (std::vector<bool>{true, true, false, true}));
}

// Not only buttons: a click on any window with a name (text, image) fires
// its command; an unnamed window, a disabled one or a press that is
// released elsewhere fires none.
TEST_F(ButtonsTest, AClickOnANamedWindowOfAnyKindFiresItsCommand)
{
    StepDialog dlg(L"LAYOUT:buttons");
    dlg.steps = {[](StepDialog& d) {
        d.SendClick(40, 150);   // txt_sign
        d.SendClick(110, 150);  // txt_off, disabled
        d.SendClick(180, 150);  // unnamed
        d.SendClick(230, 150);  // img_logo
        d.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 150));
        d.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(180, 150));
        d.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(180, 150));  // released outside txt_sign
        d.EndDialog(5);
    }};
    EXPECT_EQ(dlg.DoModal(nullptr), 5);
    std::vector<std::wstring> commands;
    for (auto& e : dlg.hostEvents)
        if (e.first == EVT_CMD) commands.push_back(e.second);
    EXPECT_EQ(commands, (std::vector<std::wstring>{L"txt_sign", L"img_logo"}));
}

TEST_F(ButtonsTest, ElementNamesAreRegisteredByTheDefaultRegistrar)
{
    SObjectFactoryMgr& f = app.Context().Factories();
    for (const wchar_t* name : {L"window", L"button", L"imgbtn", L"check", L"caption", L"IMGBTN"}) {
        SObject* o = f.CreateObject(ObjectType::Window, name);
        EXPECT_NE(o, nullptr) << static_cast<const void*>(name);
        delete o;
    }
}

}  // namespace
