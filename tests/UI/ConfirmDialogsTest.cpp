// The reinstall confirmation and the boot-key table, opened modally under
// Wine and answered through the modal-dialog observer: the confirmation's
// tips and heights from the power status and the BitLocker drives of the
// virtual disk system, its countdown, hint and end codes; the boot-key
// table's rows and the page kept in the account stand-in's local settings.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/UI/AccountTestFixture.h"
#include "tests/fakes/DialogAnswers.h"
#include "tests/uikit/dialog/DialogTestEnv.h"
#include "tests/disk/DiskTestSupport.h"
#include "tests/disk/ImageBuilders.h"
#include "UI/dialogs/ProtocolDlg.h"
#include "UI/dialogs/SDlgRunListKey.h"
#include "UI/startup/ProgramEnvironment.h"
#include "kit/controls/STabCtrl.h"

namespace {

using ov_test::DialogAnswers;
using SOUI::ModalDialog;
using SOUI::SWindow;

constexpr uint64_t kMiB = 1 << 20;

// Searches from the root of the dialog's host window and gives null when there is no such control.
SWindow* Child(ModalDialog& d, const wchar_t* name)
{
    return d.Host()->GetRoot()->FindChildByName(name);
}

std::wstring TextOf(SWindow* w)
{
    return w ? std::wstring(w->GetWindowText().c_str()) : L"<none>";
}

// ---- the reinstall confirmation ----

class ProtocolDlgTest : public disktest::DiskFixture {
protected:
    // A fixed disk with C, D and E; the letters in `bitlocker` carry the
    // BitLocker signature, the others NTFS.
    void MakeDrives(const std::string& bitlocker)
    {
        disktest::TempImage& img = MakeDisk(64 * kMiB, 512, false);
        // Partition tables count in sectors: 1 MiB is 1048576 / 512 = 2048 of them. The partitions
        // start at 1, 17 and 33 MiB and are 16 MiB each, so the last ends at 49 MiB, inside the 64
        // MiB disk.
        const uint32_t mib = static_cast<uint32_t>(kMiB / 512);
        disktest::WriteMbr(
            img, 0x1234ABCD,
            {{0x07, mib, 16 * mib, true}, {0x07, 17 * mib, 16 * mib, false}, {0x07, 33 * mib, 16 * mib, false}});
        const char letters[] = {'C', 'D', 'E'};
        for (int i = 0; i < 3; ++i) {
            // The same starts in bytes: i = 0, 1, 2 gives 1, 17 and 33 MiB. These must agree with
            // the partition table above, or the boot sectors and letters would not belong to the
            // partitions.
            const uint64_t offset = (1 + 16 * i) * kMiB;
            const bool locked = bitlocker.find(letters[i]) != std::string::npos;
            // Both signatures fill the 8-byte field of the boot sector, hence the spaces after
            // NTFS.
            disktest::WriteBootSector(img, offset, locked ? "-FVE-FS-" : "NTFS    ");
            // The count of images serves as the number of the disk just made. A test that removes
            // the disk has to use the same expression before another one is made.
            vds_.AssignLetter(letters[i], static_cast<uint32_t>(images_.size()), offset);
        }
    }
    // Builds a power query that succeeds with the given battery flag. The rest of the structure is
    // zeroed, so the dialog's choice can depend on nothing else, and the flag is captured by value
    // because the function outlives this call.
    static ProtocolDlg::PowerStatusFn Battery(BYTE flag)
    {
        return [flag](SYSTEM_POWER_STATUS* status) {
            *status = {};
            status->BatteryFlag = flag;
            return TRUE;
        };
    }
    // A query that fails and leaves the structure untouched, so the caller has to go by the return
    // value.
    static ProtocolDlg::PowerStatusFn FailingPower()
    {
        return [](SYSTEM_POWER_STATUS*) {
            SetLastError(ERROR_NOT_SUPPORTED);
            return FALSE;
        };
    }
    static std::wstring Number(SWindow* tip) { return tip ? TextOf(tip->FindChildByName(L"text_number")) : L"<none>"; }
    static int HeightOf(ModalDialog& d, const wchar_t* name)
    {
        SWindow* w = Child(d, name);
        // Showing or hiding a tip changes the layout, so it is brought up to date before the
        // rectangle is read. A missing control gives -1, which matches no expected height.
        d.Host()->UpdateLayout();
        return w ? w->GetWindowRect().Height() : -1;
    }
};

TEST_F(ProtocolDlgTest, TipsNumbersAndHeightsFollowTheBatteryAndTheBitLockerDrives)
{
    // The heights add up from a base of 380: the notebook tip adds 60 and the BitLocker tip 75, so
    // both give 380 + 60 + 75 = 515. The numbering closes up too: the first tip shown is 5, and
    // BitLocker becomes 6 only when the notebook tip is above it. Flags 128 (no battery) and 255
    // (unknown) do not count as a notebook. Every drive letter is followed by the same suffix,
    // including the last.
    const struct {
        const char* what;
        ProtocolDlg::PowerStatusFn power;
        std::string bitlocker;
        int height;
        bool notebook;
        std::wstring notebookNumber;
        bool locked;
        std::wstring lockedNumber;
        std::wstring letters;
    } cases[] = {
        {"desktop, no BitLocker", Battery(128), "", 380, false, L"", false, L"", L""},
        {"notebook on battery, D and E locked", Battery(1), "DE", 515, true, L"5", true, L"6", L"D盘、E盘、"},
        {"charging notebook", Battery(8), "", 440, true, L"5", false, L"", L""},
        {"unknown battery, system drive locked", Battery(255), "C", 455, false, L"", true, L"5", L"C盘、"},
        // A failing query hides the notebook tip, so the BitLocker tip is 5.
        {"power status fails", FailingPower(), "E", 455, false, L"", true, L"5", L"E盘、"},
        {"power status fails, no BitLocker", FailingPower(), "", 380, false, L"", false, L"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MakeDrives(c.bitlocker);
        ProtocolDlg dlg;
        dlg.targetText = L"Windows 10 专业版 22H2 64位";
        dlg.powerStatus = c.power;
        DialogAnswers answers;
        // The answer is registered before DoModal, which does not return until the dialog ends.
        // Returning true tells the observer that the dialog has been dealt with, and false asks
        // for another call later.
        answers.Expect(L"LAYOUT:XML_DLG_PROTOCOL", [&](ModalDialog& d) {
            SWindow* notebook = Child(d, L"text_notebook_tip");
            SWindow* locked = Child(d, L"text_bitlocker_tip");
            EXPECT_EQ(HeightOf(d, L"dlg_main"), c.height);
            EXPECT_EQ(HeightOf(d, L"dlg_main_shadow"), c.height + 10);
            EXPECT_EQ(notebook->IsVisible(), c.notebook);
            EXPECT_EQ(locked->IsVisible(), c.locked);
            if (c.notebook) {
                EXPECT_EQ(Number(notebook), c.notebookNumber);
            }
            if (c.locked) {
                EXPECT_EQ(Number(locked), c.lockedNumber);
                EXPECT_EQ(TextOf(locked->FindChildByName(L"text_bitlocker_letters")), c.letters);
            }
            EXPECT_EQ(TextOf(Child(d, L"text_dst_sys_version")), L"Windows 10 专业版 22H2 64位");
            for (const wchar_t* name : {L"text_sysdrive1", L"text_sysdrive2", L"text_sysdrive3", L"text_sysdrive4"})
                EXPECT_EQ(TextOf(Child(d, name)), L"C") << name;
            // The running system's name depends on the machine, so it only has to be present.
            EXPECT_FALSE(TextOf(Child(d, L"text_origin_sys_version")).empty());
            // Seen before the first tick, so the button still shows the full five seconds.
            EXPECT_EQ(TextOf(Child(d, L"btn_confirm")), L"继续重装(5s)");
            d.End(8);
            return true;
        });
        EXPECT_EQ(dlg.DoModal(nullptr), 8);
        // Takes the disk away so that the next case can give C, D and E to its own disk.
        vds_.RemoveDisk(static_cast<uint32_t>(images_.size()));
    }
}

TEST_F(ProtocolDlgTest, WithoutAQueryOfItsOwnTheProgramEnvironmentsPowerStatusIsAsked)
{
    MakeDrives("");
    // The environment is shared by the whole program. The copy is put back at the end so that
    // later tests do not ask this test's battery.
    const ProgramEnvironment saved = CurrentProgramEnvironment();
    const struct {
        const char* what;
        ProtocolDlg::PowerStatusFn power;
        bool notebook;
        int height;
    } cases[] = {
        {"notebook", Battery(2), true, 440},
        {"failing query", FailingPower(), false, 380},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from the saved environment and changes the power query alone, leaving the other
        // entries as the program has them.
        ProgramEnvironment env = saved;
        env.powerStatus = c.power;
        SetCurrentProgramEnvironment(env);
        // The dialog's own powerStatus is deliberately left unset here, since setting it would
        // keep the environment's query from being asked.
        ProtocolDlg dlg;
        DialogAnswers answers;
        answers.Expect(L"LAYOUT:XML_DLG_PROTOCOL", [&](ModalDialog& d) {
            EXPECT_EQ(Child(d, L"text_notebook_tip")->IsVisible(), c.notebook);
            EXPECT_EQ(HeightOf(d, L"dlg_main"), c.height);
            d.End(8);
            return true;
        });
        EXPECT_EQ(dlg.DoModal(nullptr), 8);
    }
    SetCurrentProgramEnvironment(saved);
}

TEST_F(ProtocolDlgTest, TheConfirmButtonCountsDownFiveTicksThenNeedsTheTickedBox)
{
    MakeDrives("");
    ProtocolDlg dlg;
    dlg.powerStatus = Battery(128);
    DialogAnswers answers(20000);
    std::vector<std::wstring> texts;
    // Starts true and is combined with each attempt, so a single press that succeeds during the
    // countdown turns it false for good.
    bool pressedWhileDisabled = true;
    bool hintShown = false, hintHiddenByTick = false;
    // The observer calls this repeatedly while the dialog is open, and stage remembers how far the
    // script has come: 0 waits for the button and presses it unticked, 1 waits for the hint and
    // ticks the box, 2 waits for the hint to go and presses again.
    answers.Expect(L"LAYOUT:XML_DLG_PROTOCOL", [&, stage = 0](ModalDialog& d) mutable {
        SWindow* confirm = Child(d, L"btn_confirm");
        SWindow* hint = Child(d, L"window_tip");
        SWindow* box = Child(d, L"chk_protocol");
        const std::wstring text = TextOf(confirm);
        // Many calls can fall within one tick, so a text is recorded only when it changes. The
        // list then holds each label once, in order.
        if (texts.empty() || texts.back() != text) texts.push_back(text);
        if (stage == 0) {
            if (confirm->IsDisabled(true)) {
                // A disabled button cannot be pressed.
                pressedWhileDisabled = pressedWhileDisabled && !d.Press(L"btn_confirm");
                return false;
            }
            // Enabled with the box unticked: the press shows the hint and
            // the dialog stays.
            EXPECT_TRUE(d.Press(L"btn_confirm"));
            stage = 1;
            return false;
        }
        if (stage == 1) {
            if (!hint->IsVisible()) return false;
            hintShown = true;
            box->SetCheck(true);
            stage = 2;
            return false;
        }
        if (stage == 2) {
            if (hint->IsVisible()) return false;
            // Time left on the hint means that ticking the box hid it, not its own timer running
            // out.
            hintHiddenByTick = dlg.hintRemainingMs > 0;
            stage = 3;
            return !d.Press(L"btn_confirm");
        }
        return true;
    });
    EXPECT_EQ(dlg.DoModal(nullptr), 1);
    // Five numbered labels and then the bare one: the "(0s)" step is never shown.
    EXPECT_EQ(texts,
              (std::vector<std::wstring>{L"继续重装(5s)", L"继续重装(4s)", L"继续重装(3s)", L"继续重装(2s)",
                                         L"继续重装(1s)", L"继续重装"}));
    EXPECT_TRUE(pressedWhileDisabled);
    EXPECT_TRUE(hintShown);
    EXPECT_TRUE(hintHiddenByTick);
    EXPECT_EQ(dlg.countdownSeconds, 0);
}

// The user ticks the agreement by clicking its text (mouse messages to the
// dialog's window, as a click comes), and the confirmation then goes on.
TEST_F(ProtocolDlgTest, AClickOnTheAgreementsTextTicksItAndTheConfirmationGoesOn)
{
    MakeDrives("");
    ProtocolDlg dlg;
    dlg.powerStatus = Battery(128);
    // Shortens the wait to a single tick, as the countdown itself is not under test here.
    dlg.countdownSeconds = 1;
    DialogAnswers answers;
    bool clicked = false, hintShown = false;
    answers.Expect(L"LAYOUT:XML_DLG_PROTOCOL", [&](ModalDialog& d) {
        if (Child(d, L"btn_confirm")->IsDisabled(true)) return false;
        SWindow* box = Child(d, L"chk_protocol");
        if (!clicked) {
            // Past the picture, on the last characters of "我已知晓，同意安装".
            const SOUI::CRect rc = box->GetWindowRect();
            // Six pixels in from the right edge and halfway down, so the click lands on the text
            // and not on the box's picture.
            const LPARAM at = MAKELPARAM(rc.right - 6, (rc.top + rc.bottom) / 2);
            ::PostMessageW(d.Info().hwnd, WM_MOUSEMOVE, 0, at);
            ::PostMessageW(d.Info().hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
            ::PostMessageW(d.Info().hwnd, WM_LBUTTONUP, 0, at);
            // The messages are only posted and get handled after this function returns. The flag
            // stops later calls from clicking again, which would untick the box, and those calls
            // wait for the check mark instead.
            clicked = true;
            return false;
        }
        if (!box->IsChecked()) return false;
        // The confirm button has not been pressed with the box unticked, so the hint has had no
        // reason to appear.
        hintShown = Child(d, L"window_tip")->IsVisible();
        return d.Press(L"btn_confirm");
    });
    EXPECT_EQ(dlg.DoModal(nullptr), 1);
    EXPECT_TRUE(clicked);
    EXPECT_FALSE(hintShown);
}

TEST_F(ProtocolDlgTest, TheHintStaysTwentyTicksUnlessTheBoxIsTicked)
{
    MakeDrives("");
    ProtocolDlg dlg;
    dlg.powerStatus = Battery(128);
    dlg.countdownSeconds = 1;
    DialogAnswers answers;
    DWORD shownAt = 0, hiddenAt = 0;
    // Here the box is never ticked, so only the timer can hide the hint. The stages press the
    // button, note when the hint appears and then note when it has gone.
    answers.Expect(L"LAYOUT:XML_DLG_PROTOCOL", [&, stage = 0](ModalDialog& d) mutable {
        SWindow* hint = Child(d, L"window_tip");
        if (stage == 0) {
            if (Child(d, L"btn_confirm")->IsDisabled(true)) return false;
            EXPECT_TRUE(d.Press(L"btn_confirm"));
            stage = 1;
            return false;
        }
        if (stage == 1) {
            if (!hint->IsVisible()) return false;
            shownAt = GetTickCount();
            stage = 2;
            return false;
        }
        if (hint->IsVisible()) return false;
        hiddenAt = GetTickCount();
        // Nothing is left of the hint's time, in contrast to the test where ticking the box hides
        // it early.
        EXPECT_EQ(dlg.hintRemainingMs, 0);
        return d.Press(L"btn_cancel");
    });
    EXPECT_EQ(dlg.DoModal(nullptr), 2);
    // Non-zero times show that both stages were reached. Without that, the difference below would
    // mean nothing.
    ASSERT_NE(shownAt, 0u);
    ASSERT_NE(hiddenAt, 0u);
    // 20 ticks of 100 ms; timers under load only come later.
    EXPECT_GE(hiddenAt - shownAt, 1500u);
}

TEST_F(ProtocolDlgTest, CancelAndCloseEndTheDialogDuringTheCountdown)
{
    MakeDrives("");
    // INT_PTR gives both pairs the same type, which the braced list needs. Cancel and close are
    // told apart by their end codes, 2 and 8.
    for (const auto& c : {std::make_pair(L"btn_cancel", INT_PTR{2}), std::make_pair(L"btn_close", INT_PTR{8})}) {
        SCOPED_TRACE(testing::Message() << c.second);
        ProtocolDlg dlg;
        dlg.powerStatus = Battery(128);
        DialogAnswers answers;
        answers.Expect(L"LAYOUT:XML_DLG_PROTOCOL", [&](ModalDialog& d) {
            EXPECT_TRUE(Child(d, L"btn_confirm")->IsDisabled(true));
            return d.Press(c.first);
        });
        EXPECT_EQ(dlg.DoModal(nullptr), c.second);
        // Still 5: the dialog ended before the first tick, so neither button has to wait for the
        // countdown.
        EXPECT_EQ(dlg.countdownSeconds, 5);
    }
}

// ---- the boot-key table ----

TEST(BootKeyTable, TheStoredSettingSelectsThePage)
{
    // Only leading digits count, so "1abc" gives 1 while "abc" gives 0. A leading space is not
    // skipped, which makes " 1" give 0 as well. An empty text, a negative number, a number past
    // the last page and one too long to hold all fall back to page 2.
    const struct {
        const wchar_t* text;
        int page;
    } cases[] = {
        {L"", 2},   {L"0", 0},   {L"1", 1},    {L"2", 2},  {L"7", 2},
        {L"-1", 2}, {L"abc", 0}, {L"1abc", 1}, {L" 1", 0}, {L"99999999999999999999", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SOUI::SDlgRunListKey::PageFromSetting(c.text), c.page)
            << "\"" << testing::PrintToString(std::wstring(c.text)) << "\"";
}

class BootKeyDialogTest : public account_test::AccountModuleFixture {
protected:
    void SetUp() override
    {
        AccountModuleFixture::SetUp();
        // The program's value tables, so that the rows' skins resolve.
        auto* pe = new SOUI::SResProviderPE;
        ASSERT_TRUE(pe->Init(::GetModuleHandleW(nullptr)));
        dlg_test::App().AddResProvider(pe, L"uidef:xml_init");
        // Gives up the reference from new once the application has the provider.
        pe->Release();
        // All three sites are loopback addresses, so the dialog is tested without any outside
        // server.
        ASSERT_TRUE(InitOnSites(L"http://127.0.0.1:1/", L"http://127.0.0.1:1/", L"http://127.0.0.1:1/"));
    }
    // Opens a dialog, lets `look` see it and ends it with 8; the selected page.
    int OpenAndLook(const std::function<void(ModalDialog&)>& look = {})
    {
        SOUI::SDlgRunListKey dlg;
        DialogAnswers answers;
        // Stays -1 if the dialog is never seen, which is no valid page.
        int page = -1;
        answers.Expect(L"LAYOUT:XML_DLG_RUN_LIST_KEY", [&](ModalDialog& d) {
            // The page is read before look runs. A caller that presses a tab therefore still gets
            // the page the dialog opened on, not the one it switched to.
            page = d.Host()->GetRoot()->FindChildByName2<SOUI::STabCtrl>(L"tab_moudle")->GetCurSel();
            if (look) look(d);
            d.End(8);
            return true;
        });
        EXPECT_EQ(dlg.DoModal(nullptr), 8);
        return page;
    }
    // The lines under a column's header: (skin name, name, key).
    static std::vector<std::vector<std::wstring>> Lines(ModalDialog& d, const wchar_t* column)
    {
        std::vector<std::vector<std::wstring>> lines;
        SWindow* col = Child(d, column);
        // A missing column gives no lines, so the size checks fail instead of a null pointer being
        // followed.
        if (!col) return lines;
        // The first child is the header; a row is text, spacer, text.
        for (SWindow* row = col->GetFirstChild() ? col->GetFirstChild()->GetNextSibling() : nullptr; row;
             row = row->GetNextSibling()) {
            SWindow* name = row->GetFirstChild();
            SWindow* key = name && name->GetNextSibling() ? name->GetNextSibling()->GetNextSibling() : nullptr;
            lines.push_back(
                {row->GetSkin() ? std::wstring(row->GetSkin()->GetName()) : L"", TextOf(name), TextOf(key)});
        }
        return lines;
    }
    std::string LocalIni() const { return account_test::ReadText(dir_ / L"vip_local.ini"); }
};

TEST_F(BootKeyDialogTest, FillsThreePagesOfThreeColumnsPaddedToEqualLength)
{
    std::map<std::wstring, std::vector<std::vector<std::wstring>>> lines;
    std::wstring title, brandChecked;
    // The controls live only as long as the dialog, so everything is copied into strings here and
    // compared after it has closed.
    const int page = OpenAndLook([&](ModalDialog& d) {
        for (const wchar_t* col : {L"wd_diy_1", L"wd_diy_2", L"wd_diy_3", L"wd_notebook_1", L"wd_notebook_2",
                                   L"wd_notebook_3", L"wd_brand_1", L"wd_brand_2", L"wd_brand_3"})
            lines[col] = Lines(d, col);
        title = TextOf(Child(d, L"text_title"));
        // One digit per tab in the order brand, notebook, home-built, so "100" means that only the
        // brand tab is checked.
        brandChecked = std::wstring(Child(d, L"btn_brand_computer")->IsChecked() ? L"1" : L"0") +
            (Child(d, L"btn_notebook")->IsChecked() ? L"1" : L"0") +
            (Child(d, L"btn_computer_diy")->IsChecked() ? L"1" : L"0");
    });
    // Nothing stored: "品牌电脑".
    EXPECT_EQ(page, 2);
    EXPECT_EQ(brandChecked, L"100");
    EXPECT_EQ(title, L"Osvin一键系统重装(联运版)");
    // Columns have the row count divided by three, rounded up: 24 boards give 8, 23 notebooks also
    // 8, and 10 brands give 4. The places left over become blank rows.
    for (const auto& [col, n] : std::vector<std::pair<std::wstring, size_t>>{{L"wd_diy_1", 8},
                                                                             {L"wd_diy_3", 8},
                                                                             {L"wd_notebook_1", 8},
                                                                             {L"wd_notebook_3", 8},
                                                                             {L"wd_brand_1", 4},
                                                                             {L"wd_brand_3", 4}})
        EXPECT_EQ(lines[col].size(), n) << testing::PrintToString(col);
    // Row 3i in column 1, 3i + 1 in column 2; skins alternate from bg_list_1.
    using Line = std::vector<std::wstring>;
    EXPECT_EQ(lines[L"wd_diy_1"][0], (Line{L"bg_list_1", L"华硕主板", L"F8"}));
    EXPECT_EQ(lines[L"wd_diy_2"][0], (Line{L"bg_list_1", L"技嘉主板", L"F12"}));
    EXPECT_EQ(lines[L"wd_diy_3"][7], (Line{L"bg_list_2", L"冠铭主板", L"F9"}));
    EXPECT_EQ(lines[L"wd_notebook_1"][7], (Line{L"bg_list_2", L"小米笔记本", L"F12"}));
    EXPECT_EQ(lines[L"wd_notebook_2"][7], (Line{L"bg_list_2", L"外星人笔记本", L"F12"}));
    // This is place 3 * 7 + 2 = 23, one past the last notebook at 22. The blank row keeps its
    // alternating skin, so the stripes run down to the end.
    EXPECT_EQ(lines[L"wd_notebook_3"][7], (Line{L"bg_list_2", L"", L""}));
    EXPECT_EQ(lines[L"wd_notebook_3"][6], (Line{L"bg_list_1", L"苹果笔记本", L"长按“Option”"}));
    EXPECT_EQ(lines[L"wd_brand_1"][3], (Line{L"bg_list_2", L"明基台式机", L"F12"}));
    // The ten brands end at place 9, in the first column. Places 10 and 11 are the blanks in the
    // other two.
    EXPECT_EQ(lines[L"wd_brand_2"][3], (Line{L"bg_list_2", L"", L""}));
    EXPECT_EQ(lines[L"wd_brand_3"][3], (Line{L"bg_list_2", L"", L""}));
    EXPECT_EQ(SOUI::SDlgRunListKey::BoardRows().size(), 24u);
    EXPECT_EQ(SOUI::SDlgRunListKey::NotebookRows().size(), 23u);
    EXPECT_EQ(SOUI::SDlgRunListKey::BrandRows().size(), 10u);
}

TEST_F(BootKeyDialogTest, ATabSwitchIsStoredAndTheNextDialogOpensOnIt)
{
    // The order makes every press a real switch. With nothing stored the first dialog opens on 2
    // and goes to 1, the second opens on 1 and goes to 0, and the third opens on 0 and goes back
    // to 2.
    const struct {
        const wchar_t* button;
        int page;
        const char* stored;
    } cases[] = {
        {L"btn_notebook", 1, "RunListKeyIndex=1"},
        {L"btn_computer_diy", 0, "RunListKeyIndex=0"},
        {L"btn_brand_computer", 2, "RunListKeyIndex=2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.button)));
        int shown = -1;
        bool marked = false;
        OpenAndLook([&](ModalDialog& d) {
            EXPECT_TRUE(d.Press(c.button));
            shown = d.Host()->GetRoot()->FindChildByName2<SOUI::STabCtrl>(L"tab_moudle")->GetCurSel();
            marked = Child(d, c.button)->IsChecked();
            int checkedCount = 0;
            for (const wchar_t* b : {L"btn_computer_diy", L"btn_notebook", L"btn_brand_computer"})
                checkedCount += Child(d, b)->IsChecked();
            // Exactly one tab may be checked, so the one left behind must have been cleared.
            EXPECT_EQ(checkedCount, 1);
        });
        EXPECT_EQ(shown, c.page);
        EXPECT_TRUE(marked);
        // The stand-in keeps its local settings as UTF-16 text.
        const std::string ini = LocalIni();
        // Dropping the zero bytes turns the plain Latin letters and digits of UTF-16 into single
        // bytes, enough to find the setting by a narrow search.
        std::string narrow;
        for (size_t i = 0; i < ini.size(); ++i)
            if (ini[i] != '\0') narrow += ini[i];
        EXPECT_NE(narrow.find(c.stored), std::string::npos) << narrow;
        // A new dialog, opened without touching a tab, has to take its page from what was stored.
        EXPECT_EQ(OpenAndLook(), c.page);
    }
}

TEST_F(BootKeyDialogTest, AStoredValueOutsideThePagesOpensTheBrandPage)
{
    // The values follow one another in the same settings. The "-1" case comes right after page 1
    // was shown, so its result of 2 is the fallback and not a page left over.
    for (const auto& [text, page] :
         std::vector<std::pair<const wchar_t*, int>>{{L"7", 2}, {L"abc", 0}, {L"1", 1}, {L"-1", 2}}) {
        // Written straight to the account's settings, because pressing a tab could not store such
        // values.
        account_->GetSettings()->SetText(SOUI::SDlgRunListKey::kSettingName, text);
        EXPECT_EQ(OpenAndLook(), page) << testing::PrintToString(std::wstring(text));
    }
}

}  // namespace
