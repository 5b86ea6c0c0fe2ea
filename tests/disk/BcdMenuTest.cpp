// The boot-menu entries through the fake bcdedit.exe (code page 936, CR LF)
// and the boot-menu dialog under Wine, answered through the modal-dialog
// observer: the listing, the in-use entry, the confirmation and deletion,
// the refresh after every answer, and the log lines.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "disk/boot/BcdEdit.h"
#include "UI/dialogs/BcdMenuDlg.h"
#include "uikit/CustomControlRegistration.h"
#include "uikit/CustomControls/SComboBoxEx.h"
#include "tests/fakes/DialogAnswers.h"
#include "tests/uikit/dialog/DialogTestEnv.h"
#include "tests/fakes/FakeTools.h"
#include "app/Log.h"
#include "app/StringUtil.h"
#include "tests/fakes/TestScratch.h"

namespace {

using namespace bcd;
using ov_test::DialogAnswers;
using ov_test::FakeSystemFolders;
using ov_test::FakeToolCopy;

// Tests the boot-menu code at three levels: the two parsers on literal output, the list, read and
// delete calls through the fake tool, and the dialog driven by callbacks while DoModal runs. The
// fake answers from a store file that a test writes first, and it records its calls in a log. The
// dialog tests count the listings in that log to know how far the dialog has got. A callback
// returns false until the state it waits for is reached, so its answer must be registered before
// DoModal starts.
const char kGuid7[] = "{5b8e7c1a-3f2d-11ee-9a4c-806e6f6e6963}";
const char kGuid11[] = "{9f0a2b3c-4d5e-11ef-8a1b-00155d010203}";

TEST(BcdParse, TheDisplayOrderSpansItsContinuationLines)
{
    const std::string listing = "Windows Boot Manager\r\n--------------------\r\n"
                                "identifier              {bootmgr}\r\n"
                                "description             Windows Boot Manager\r\n"
                                "displayorder            {current}\r\n"
                                "                        {5b8e7c1a-3f2d-11ee-9a4c-806e6f6e6963}\r\n"
                                "                        no braces here\r\n"
                                "                        {ntldr}\r\n"
                                "toolsdisplayorder       {memdiag}\r\n"
                                "                        {other}\r\n";
    // A continuation line without braces yields an empty string instead of being skipped, so the
    // positions still match the lines. The list stops at toolsdisplayorder, whose own continuation
    // line {other} must not be taken for part of it, and {bootmgr} from the identifier line stays
    // out as well.
    EXPECT_EQ(ParseDisplayOrder(listing), (std::vector<std::string>{"{current}", kGuid7, "", "{ntldr}"}));
    // The label counts only at the start of a line, and only an unbroken run of following lines
    // belongs to it: after an empty line, {b} is lost although it is indented correctly. A brace
    // that is never closed gives an empty entry, not "{current".
    const struct {
        const char* what;
        std::string output;
        std::vector<std::string> expected;
    } cases[] = {
        {"no display order", "identifier              {bootmgr}\r\n", {}},
        {"not at the line's start", " displayorder           {current}\r\n", {}},
        {"LF only, last line without end", "displayorder            {a}\n                        {b}", {"{a}", "{b}"}},
        {"an empty line ends it", "displayorder            {a}\r\n\r\n                        {b}\r\n", {"{a}"}},
        {"an open brace only", "displayorder            {current\r\n", {""}},
        {"empty output", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ParseDisplayOrder(c.output), c.expected);
    }
}

TEST(BcdParse, TheLastDescriptionWinsWithoutItsCarriageReturn)
{
    // The value starts at column 24, after the padded label, so a bare "description" has nothing
    // to give and yields an empty string. Exactly one carriage return is dropped from the end:
    // "Win\r\r" comes back as "Win\r". Bytes above 0x7F pass through without conversion.
    const struct {
        const char* what;
        std::string output;
        std::string expected;
    } cases[] = {
        {"one", "identifier              {current}\r\ndescription             Windows 10\r\n", "Windows 10"},
        {"the last of two", "description             first\r\ndescription             second\r\n", "second"},
        {"LF only", "description             Windows 10\n", "Windows 10"},
        {"one CR removed", "description             Win\r\r\n", "Win\r"},
        {"code page 936 kept as bytes", "description             \xC9\xEE\xB6\xC8\r\n", "\xC9\xEE\xB6\xC8"},
        {"a line too short for the column", "description\r\n", ""},
        {"none", "identifier              {current}\r\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ParseDescription(c.output), c.expected);
    }
}

class BcdTest : public ::testing::Test {
protected:
    // Stores loaders in display order: "id", UTF-8 description.
    void SetStore(const std::vector<std::pair<std::string, std::wstring>>& entries) const
    {
        std::string text;
        // One entry per line, with a tab between id and description, so neither may hold a tab or
        // a line feed.
        for (const auto& e : entries) text += e.first + "\t" + ov_test::ToUtf8(e.second) + "\n";
        // A failed assertion here leaves only this helper; the calling test runs on.
        ASSERT_TRUE(ov_test::WriteFileBytes(bcdedit.File(L"bcdedit_store.txt"), text));
    }
    std::vector<std::wstring> CommandLines() const
    {
        std::vector<std::wstring> lines;
        for (const auto& call : bcdedit.Calls()) lines.push_back(call.commandLine);
        return lines;
    }
    size_t Listings() const
    {
        size_t n = 0;
        // A listing is started with the path of the executable as its whole command line, while
        // the other calls carry arguments, so equality picks out the listings alone.
        for (const auto& call : bcdedit.Calls()) n += call.commandLine == bcdedit.ExePath();
        return n;
    }

    // Must stay declared before bcdedit, whose initialiser uses it: members are built in
    // declaration order.
    FakeSystemFolders sys;
    FakeToolCopy bcdedit = sys.AddBcdedit(sys.Folders().system32);
};

TEST_F(BcdTest, ListsReadsAndDeletesThroughTheTool)
{
    SetStore({{"{current}", L"Windows 10"}, {kGuid7, L"Windows 7 旗舰版"}, {kGuid11, L"深度技术 Win11"}});
    EXPECT_EQ(BcdListDisplayOrder(), (std::vector<std::string>{"{current}", kGuid7, kGuid11}));
    // The store holds UTF-8 but the function returns ANSI bytes, so the expected text is converted
    // before the comparison.
    EXPECT_EQ(BcdGetDescription(kGuid7), WideToAnsi(std::wstring(L"Windows 7 旗舰版")));
    EXPECT_EQ(BcdGetDescription("{unknown}"), "");
    BcdDeleteEntry(kGuid7);
    // The fake really takes the entry out of its store, so a second listing shows the effect of
    // the deletion.
    EXPECT_EQ(BcdListDisplayOrder(), (std::vector<std::string>{"{current}", kGuid11}));

    const std::wstring exe = bcdedit.ExePath();
    const std::wstring guid7 = AnsiToWide(kGuid7);
    // Pins the exact strings, including the two leading spaces of the calls with arguments. The
    // unknown id still starts the tool, and its empty answer comes from that run.
    EXPECT_EQ(CommandLines(),
              (std::vector<std::wstring>{exe, L"  /enum " + guid7, L"  /enum {unknown}", L"  /delete " + guid7, exe}));
}

TEST_F(BcdTest, ASlowListingIsReadToItsEnd)
{
    std::vector<std::pair<std::string, std::wstring>> entries = {{"{current}", L"Windows 10"}};
    // The index fills the last of the eight digits in the first group, so it has to stay below 10.
    for (int i = 0; i < 6; ++i)
        entries.push_back(
            {"{0000000" + std::to_string(i) + "-0000-0000-0000-000000000000}", L"系统 " + std::to_wstring(i)});
    SetStore(entries);
    // 120 ms between the pieces: the display order comes well after the
    // first output.
    bcdedit.SetMode("slow=120\n");
    const std::vector<std::string> ids = BcdListDisplayOrder();
    // Fatal on a mismatch, because the loop below uses the size of ids to index entries.
    ASSERT_EQ(ids.size(), entries.size());
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], entries[i].first);
}

TEST_F(BcdTest, FailuresGiveEmptyAnswersAndAMissingToolStartsNothing)
{
    bcdedit.SetMode("fail=1\n");
    EXPECT_TRUE(BcdListDisplayOrder().empty());
    EXPECT_EQ(BcdGetDescription("{current}"), "");
    BcdDeleteEntry("{current}");
    // A failing run is still a run: all three calls reached the tool, and the empty answers came
    // from its failure rather than from a skipped start.
    EXPECT_EQ(bcdedit.Calls().size(), 3u);

    // Only System32 counts.
    ASSERT_TRUE(DeleteFileW(bcdedit.ExePath().c_str()));
    // These copies are added after the one in System32 is gone. If the lookup fell back to another
    // folder, one of their call logs would fill.
    const FakeToolCopy elsewhere = sys.AddBcdedit(sys.Folders().sysWow64);
    const FakeToolCopy program = sys.AddBcdedit(sys.Folders().program);
    EXPECT_TRUE(BcdListDisplayOrder().empty());
    EXPECT_EQ(BcdGetDescription("{current}"), "");
    EXPECT_TRUE(elsewhere.Calls().empty());
    EXPECT_TRUE(program.Calls().empty());
}

// ---- the dialog ----

// The dialog with its listing state in view, so that a test presses only
// once a listing has finished, as a user would.
class TestBcdMenuDlg : public BcdMenuDlg {
public:
    using BcdMenuDlg::ListingIdle;
};

class BcdMenuDlgTest : public BcdTest {
protected:
    void SetUp() override
    {
        // The program's element classes, as start-up registers them.
        custom_controls::RegisterCustomControls(dlg_test::App().Context().Factories(), 1,
                                                custom_controls::kLastRegistration);
        // The default store for the dialog tests. A test that needs other entries overwrites it
        // before DoModal, since the dialog lists as it opens.
        SetStore({{"{current}", L"Windows 10"}, {kGuid7, L"Windows 7 旗舰版"}, {kGuid11, L"深度技术 Win11"}});
    }
    static SOUI::SComboBoxEx* Combo(SOUI::ModalDialog& d)
    {
        return d.Host()->GetRoot()->FindChildByName2<SOUI::SComboBoxEx>(L"cbx_bcdmenu_select_system");
    }
    static bool DeleteEnabled(SOUI::ModalDialog& d)
    {
        SOUI::SWindow* button = d.Host()->GetRoot()->FindChildByName(L"btn_confirm");
        // Passing true counts a disabled parent as well. A button that isn't found reads as not
        // enabled.
        return button && !button->IsDisabled(true);
    }
    static std::vector<std::wstring> Entries(SOUI::ModalDialog& d)
    {
        std::vector<std::wstring> texts;
        SOUI::SComboBoxEx* combo = Combo(d);
        // A missing combo box gives an empty list instead of a crash. Once three entries have been
        // seen, callers can use Combo(d) without a null check.
        for (int i = 0; combo && i < combo->GetCount(); ++i) texts.emplace_back(combo->GetLBText(i).c_str());
        return texts;
    }
    bool Listed(const TestBcdMenuDlg& dlg, SOUI::ModalDialog& d, size_t listings, size_t entries) const
    {
        // Idle alone doesn't tell the first listing from the second, so the number of calls is
        // compared too, and for equality: a surplus refresh keeps this false.
        return dlg.ListingIdle() && Listings() == listings && Entries(d).size() == entries;
    }
};

TEST_F(BcdMenuDlgTest, TheRunningEntryIsMarkedAndCannotBeDeleted)
{
    ov_test::ScratchDir logs(L"bcdlog");
    // The directory is set before the logger opens its file, so that the lines land in the scratch
    // folder.
    SetLogDirectory(logs.Path());
    ASSERT_TRUE(InitFileLogger(L"OVLog.log"));

    TestBcdMenuDlg dlg;
    DialogAnswers answers;
    std::vector<std::wstring> entries;
    std::vector<bool> enabled;
    // The callback can run many times, and stage lives in the closure between the runs. The checks
    // are made once; after that only the press is repeated until it succeeds. The locals are
    // captured by reference and must outlive DoModal.
    answers.Expect(L"LAYOUT:XML_DLG_BCD_MENU", [&, stage = 0](SOUI::ModalDialog& d) mutable {
        if (stage == 0) {
            if (!Listed(dlg, d, 1, 3)) return false;
            entries = Entries(d);
            EXPECT_EQ(Combo(d)->GetCurSel(), 0);
            enabled.push_back(DeleteEnabled(d));
            Combo(d)->SetCurSel(2);
            // Read straight after the selection changes, so the button has to follow the selection
            // at once, both on leaving the running entry and on coming back to it.
            enabled.push_back(DeleteEnabled(d));
            Combo(d)->SetCurSel(0);
            enabled.push_back(DeleteEnabled(d));
            stage = 1;
        }
        return d.Press(L"btn_cancel");
    });
    EXPECT_EQ(dlg.DoModal(nullptr), 2);
    EXPECT_EQ(entries,
              (std::vector<std::wstring>{L"Windows 10(正在使用,不可删除)", L"Windows 7 旗舰版", L"深度技术 Win11"}));
    EXPECT_EQ(enabled, (std::vector<bool>{false, true, false}));
    ASSERT_EQ(answers.SeenDialogs().size(), 1u);
    EXPECT_EQ(answers.SeenDialogs()[0].info.title, L"启动菜单管理");

    // Lines may still be buffered in the logger, so they're flushed before the file is read.
    FlushDefaultLogger();
    const std::string log = ov_test::ReadFileBytes(logs.Join(L"OVLog.log"));
    const size_t begin = log.find("===BEGIN=== U盘重装 启动菜单管理弹窗 开始 ===BEGIN=== \r\n");
    const size_t end = log.find("===END===  U盘重装 启动菜单管理弹窗 结束 ===END=== \r\n");
    // Both positions are checked against npos first. As npos is the largest size_t, a missing end
    // line would otherwise pass the order check below.
    EXPECT_NE(begin, std::string::npos) << log;
    EXPECT_NE(end, std::string::npos) << log;
    EXPECT_LT(begin, end);
}

TEST_F(BcdMenuDlgTest, OnlyTheAnswerOnTheButtonReadingYesDeletesAndEveryAnswerRefreshes)
{
    // The buttons' names run against their texts: the one named cancel reads as yes, ends with 2
    // and deletes, while the one named confirm ends with 1 and keeps the entry. Code that treats 1
    // as consent would delete on a refusal.
    const struct {
        const char* what;
        const wchar_t* button;  // of the confirmation
        INT_PTR answer;
        bool deleted;
    } cases[] = {
        {"确定 (its cancel button)", L"btn_cancel", 2, true},
        {"取消 (its confirm button)", L"btn_confirm", 1, false},
        {"its close button", L"btn_close", 8, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetStore({{"{current}", L"Windows 10"}, {kGuid7, L"Windows 7 旗舰版"}, {kGuid11, L"深度技术 Win11"}});
        // Each row counts from an empty call log. With the first row's two listings left in it,
        // the wait for exactly one listing would never be met in the next.
        DeleteFileW(bcdedit.File(L"bcdedit_calls.txt").c_str());
        TestBcdMenuDlg dlg;
        DialogAnswers answers;
        std::vector<std::wstring> after;
        answers.Expect(L"LAYOUT:XML_DLG_BCD_MENU", [&, stage = 0](SOUI::ModalDialog& d) mutable {
            if (stage == 0) {
                if (!Listed(dlg, d, 1, 3)) return false;
                Combo(d)->SetCurSel(1);
                // Opens the confirmation, answered below, inside the press.
                EXPECT_TRUE(d.Press(L"btn_confirm"));
                stage = 1;
                return false;
            }
            // The second listing is expected after a refusal too, then still with three entries.
            if (!Listed(dlg, d, 2, c.deleted ? 2 : 3)) return false;
            after = Entries(d);
            d.End(8);
            return true;
        });
        answers.Expect(L"LAYOUT:XML_DLG_CUSTOM_TEXT", DialogAnswers::Press(c.button));
        EXPECT_EQ(dlg.DoModal(nullptr), 8);
        ASSERT_EQ(answers.SeenDialogs().size(), 2u);
        // Dialogs are kept in the order they opened: the menu at 0, the confirmation at 1.
        const DialogAnswers::Seen& confirm = answers.SeenDialogs()[1];
        EXPECT_EQ(confirm.result, c.answer);
        EXPECT_NE(std::find(confirm.texts.begin(), confirm.texts.end(), L"确定删除Windows 7 旗舰版开机启动菜单吗?"),
                  confirm.texts.end());
        const std::vector<std::wstring> lines = CommandLines();
        const bool deleteRun = std::find(lines.begin(), lines.end(), L"  /delete " + AnsiToWide(kGuid7)) != lines.end();
        EXPECT_EQ(deleteRun, c.deleted);
        EXPECT_EQ(after.size(), c.deleted ? 2u : 3u);
        EXPECT_EQ(std::find(after.begin(), after.end(), L"Windows 7 旗舰版") == after.end(), c.deleted);
    }
}

TEST_F(BcdMenuDlgTest, DeleteWithoutASelectionAsksNothingButRefreshes)
{
    // Replaces the three entries from SetUp, so that the combo box has nothing to select.
    SetStore({});
    TestBcdMenuDlg dlg;
    DialogAnswers answers;
    answers.Expect(L"LAYOUT:XML_DLG_BCD_MENU", [&, stage = 0](SOUI::ModalDialog& d) mutable {
        if (stage == 0) {
            if (!Listed(dlg, d, 1, 0)) return false;
            // The button is disabled in the layout; its handler runs all the same
            // when the dialog is asked to confirm.
            EXPECT_FALSE(DeleteEnabled(d));
            EXPECT_EQ(dlg.OnConfirm(), 0);
            stage = 1;
            return false;
        }
        // Only a refresh made by the handler can bring the count to two.
        if (!Listed(dlg, d, 2, 0)) return false;
        d.End(8);
        return true;
    });
    EXPECT_EQ(dlg.DoModal(nullptr), 8);
    EXPECT_EQ(answers.SeenDialogs().size(), 1u);  // no confirmation
}

TEST_F(BcdMenuDlgTest, ARefreshDuringASlowListingIsIgnoredAndEveryEntryArrives)
{
    std::vector<std::pair<std::string, std::wstring>> entries = {{"{current}", L"Windows 10"}};
    for (int i = 0; i < 5; ++i)
        entries.push_back(
            {"{0000000" + std::to_string(i) + "-0000-0000-0000-000000000000}", L"系统 " + std::to_wstring(i)});
    SetStore(entries);
    // The listing holds after its first piece until the refresh is made, so
    // that the refresh surely falls inside it however slowly this runs.
    bcdedit.SetMode("slow=150\nhold=1\n");
    TestBcdMenuDlg dlg;
    DialogAnswers answers;
    std::vector<std::wstring> shown;
    answers.Expect(L"LAYOUT:XML_DLG_BCD_MENU", [&, refreshed = false](SOUI::ModalDialog& d) mutable {
        if (!refreshed) {
            // The listing has started and not ended yet.
            if (bcdedit.Calls().empty()) return false;
            // No exit code yet means that the tool is still running, so the refresh below falls
            // inside the listing.
            EXPECT_FALSE(bcdedit.Calls()[0].exitCode.has_value());
            dlg.UpdateItems();
            refreshed = true;
            // Releases the held tool, and so must come after UpdateItems; written earlier, the
            // listing could end before the refresh.
            EXPECT_TRUE(ov_test::WriteFileBytes(bcdedit.File(L"bcdedit_go.txt"), ""));
            return false;
        }
        if (Entries(d).size() != entries.size()) return false;
        shown = Entries(d);
        d.End(8);
        return true;
    });
    EXPECT_EQ(dlg.DoModal(nullptr), 8);
    // The refresh was dropped, not queued: a queued one would have started a second listing.
    EXPECT_EQ(Listings(), 1u);
    ASSERT_EQ(shown.size(), entries.size());
    EXPECT_EQ(shown.back(), L"系统 4");
}

}  // namespace
