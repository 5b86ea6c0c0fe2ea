// The USB page's make page in the running program: the percent it shows
// from the make's two percents with timer 61, its one result window at a
// time with the reason it names, the finish's usage event, and the buttons
// of the result windows.
#include "tests/UI/usb/UsbPageFixture.h"

#include "UI/udisk/UDiskRenewPages.h"
#include "UI/udisk/UDiskRenewStartRenewHandler.h"
#include "app/StringUtil.h"
#include "kit/controls/STabCtrl.h"

#include <filesystem>
#include <fstream>

namespace usb_test {
namespace {

using udisk_make::MakeFailure;

// ShownWindows looks for these names and returns its finds in this order. A result window left out
// of the list could stand open beside another without a test noticing.
const wchar_t* const kResultWindows[] = {L"wnd_udisk_install", L"wnd_udisk_missing_error", L"wnd_udisk_error",
                                         L"wnd_udisk_finish"};

// Goes through Main() without a null check, so it is for steps that run after Started, while the
// main window exists.
UDiskRenewStartRenewHandler& MakePage()
{
    return Usb().StartRenew();
}

// The result windows shown, by name.
std::vector<std::wstring> ShownWindows()
{
    std::vector<std::wstring> shown;
    for (const wchar_t* name : kResultWindows)
        if (VisibleInPage(name)) shown.push_back(name);
    return shown;
}

std::wstring ReasonIn(const wchar_t* window)
{
    SOUI::SWindow* w = UsbChild(window);
    SOUI::SWindow* reason = w ? w->FindChildByName(L"text_error_reason") : nullptr;
    return reason ? std::wstring(reason->GetWindowText().c_str()) : L"<none>";
}

bool Quit()
{
    // This only posts the quit message, so the step still returns normally and the message loop
    // ends afterwards. The 0 is the code the tests expect back from Run.
    PostQuitMessage(0);
    return true;
}

// Timer 61 as the main window hands it on.
void TimerTick()
{
    // Sent, not posted: the tick has been handled when this returns, so the caller can read the
    // new percent on its next line.
    SendMessageW(Main()->m_hWnd, WM_TIMER, udisk_renew::kMakeTimerId, 0);
}

// Whether timer 61 is set on the main window (set again when it was).
bool TimerRunning()
{
    // KillTimer's return value is the answer, as it fails when no such timer exists. A running
    // timer is therefore stopped for a moment and must be set again below, while a stopped one
    // stays stopped.
    const bool running = KillTimer(Main()->m_hWnd, udisk_renew::kMakeTimerId) != FALSE;
    if (running) SetTimer(Main()->m_hWnd, udisk_renew::kMakeTimerId, 50, nullptr);
    return running;
}

// Adds to the USB page's fixture a help address, an opener that records addresses in place of
// starting a browser, and the steps that lead to a finished make.
class UsbMakePageTest : public UsbPageFixture {
protected:
    void SetUp() override
    {
        // The base must run first: it assigns env_.services as a whole from the service file,
        // which would wipe a help page set before it.
        UsbPageFixture::SetUp();
        env_.services.helpPage = "https://help.example.test/";
        env_.urlOpener = [this](HWND, const std::wstring& url) {
            opened_.push_back(url);
            return true;
        };
    }
    std::vector<std::wstring> opened_;
    // Picks the "process" events out of the log's report lines. A missing log gives an empty list,
    // so a test that expects a report has to check the size before it reads an element.
    std::vector<nlohmann::json> ProcessReports() const
    {
        std::vector<nlohmann::json> out;
        std::ifstream in(std::filesystem::path(data_.Join(L"vip_events.log")), std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            const size_t json = line.find('{');
            if (line.rfind("report\t", 0) != 0 || json == std::string::npos) continue;
            // With exceptions switched off, a broken line gives a discarded value, which is no
            // object and is passed over below.
            const auto event = nlohmann::json::parse(line.substr(json), nullptr, false);
            if (event.is_object() && event.value("type", "") == "process") out.push_back(event);
        }
        return out;
    }
    // The make page entered; without a stick the make finds no drive at its
    // first check and shows the drive missing, writing nothing.
    Step Entered()
    {
        // Selecting the page inside the work tab is what sets the make going, so the USB tab is
        // brought to the front before it.
        return [] {
            if (auto* tab = Main()->FindChildByName2<SOUI::STabCtrl>(L"tabctrl_main")) tab->SetCurSel(1);
            if (auto* work = Main()->FindChildByName2<SOUI::STabCtrl>(udisk_renew::kWorkTabName))
                work->SetCurSel(udisk_renew::kMakePage);
            return true;
        };
    }
    // False while the make still runs, so that the step is asked again until some result, good or
    // bad, stands.
    static Step ResultShown()
    {
        return [] { return MakePage().ResultKind() != UDiskRenewStartRenewHandler::kMaking; };
    }
};

// The two halves are cut to whole numbers before they are added: 49 and 51 give 24 + 25 = 49, not
// 50, and 99 and 100 give 49 + 50 = 99. So 100 appears only when both percents are full.
TEST_F(UsbMakePageTest, ThePercentIsHalfTheStageAndHalfTheCopyAndTheTimerStopsAt100)
{
    std::vector<std::wstring> shown;
    std::vector<bool> running;
    std::wstring statusPage;
    const int code = Run(L"", {Started(false), Entered(), ResultShown(), [&] {
                                   statusPage = std::to_wstring(Usb().WorkPage());
                                   // A failed run leaves the timer on.
                                   running.push_back(TimerRunning());
                                   // The full pair has to come last, since it is the one that
                                   // stops the timer; the pairs before it must leave the timer on,
                                   // even at 99.
                                   const int cases[][2] = {{0, 0}, {50, 0}, {99, 100}, {100, 99}, {49, 51}, {100, 100}};
                                   for (const auto& c : cases) {
                                       MakePage().SetPercents(c[0], c[1]);
                                       TimerTick();
                                       shown.push_back(TextOf(L"text_install_progress"));
                                       running.push_back(TimerRunning());
                                   }
                                   return Quit();
                               }});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(statusPage, L"2");
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"0", L"25", L"99", L"99", L"49", L"100"}));
    // Seven values for six pairs: the first was taken after the failed make, before any pair was
    // set.
    EXPECT_EQ(running, (std::vector<bool>{true, true, true, true, true, true, false}));
}

// Drives the page through four results in one run, without closing a window in between, so each
// new result has to hide the one before it.
TEST_F(UsbMakePageTest, OneResultWindowAtATimeWithItsReason)
{
    struct Seen {
        std::vector<std::wstring> windows;
        std::wstring reason;
        int finishState;
    };
    std::vector<Seen> seen;
    // The name given here only says where to read the reason; the list of shown windows is taken
    // over all four, so a leftover window shows up in it.
    const auto look = [&seen](const wchar_t* window) {
        seen.push_back({ShownWindows(), ReasonIn(window), Usb().WriteFinishState()});
    };
    const int code = Run(L"", {Started(false), Entered(), ResultShown(), [&] {
                                   look(L"wnd_udisk_missing_error");
                                   // The failures are handed to the page directly, since without a
                                   // drive the make never gets far enough to meet them.
                                   MakePage().OnMakeFailure(MakeFailure::kDataPartitionFull);
                                   look(L"wnd_udisk_error");
                                   MakePage().OnMakeFailure(MakeFailure::kCopyImage);
                                   look(L"wnd_udisk_error");
                                   MakePage().ShowFinish();
                                   look(L"wnd_udisk_finish");
                                   return Quit();
                               }});
    EXPECT_EQ(code, 0);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].windows, std::vector<std::wstring>{L"wnd_udisk_missing_error"});
    EXPECT_EQ(seen[0].reason, L"检测不到U盘设备");
    EXPECT_EQ(seen[0].finishState, 1);
    EXPECT_EQ(seen[1].windows, std::vector<std::wstring>{L"wnd_udisk_error"});
    EXPECT_EQ(seen[1].reason, L"U盘主数据分区空间不足");
    EXPECT_EQ(seen[2].reason, L"拷贝镜像到U盘失败");
    EXPECT_EQ(seen[2].finishState, 3);
    EXPECT_EQ(seen[3].windows, std::vector<std::wstring>{L"wnd_udisk_finish"});
    EXPECT_EQ(seen[3].finishState, 4);
    // The make wrote nothing without a drive, and the finish reported once.
    const std::vector<nlohmann::json> reports = ProcessReports();
    // Exactly one: neither the missing drive nor the two failures may add a process report of
    // their own.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].value("window", ""), "MainWnd");
    EXPECT_EQ(reports[0]["ext_data"].value("condition_result", ""), "1");
    EXPECT_EQ(reports[0]["ext_data"].value("event_type", ""), "parameter");
    EXPECT_TRUE(ProgramLog().find("===BEGIN===  U盘重装 开始制作 开始 ===BEGIN===") != std::string::npos);
}

// Two help buttons are pressed with different outcomes: one address is opened, and one dialog
// comes up.
TEST_F(UsbMakePageTest, ResultButtons)
{
    // The answers from SetUp cover the welcome, text and format dialogs, so the test brings its
    // own for this one.
    answers_.push_back({L"LAYOUT:XML_DLG_RUN_LIST_KEY", L"", 2});
    std::vector<int> pages;
    const int code = Run(L"",
                         {Started(false), Entered(), ResultShown(),
                          [&] {
                              // No help on the drive-missing window.
                              Click(L"btn_back_home");
                              pages.push_back(WorkPage());
                              MakePage().OnMakeFailure(MakeFailure::kExtractPE);
                              // The button is looked up inside its window because the finish
                              // window has a btn_help too; Click searches the whole page and could
                              // hit the wrong one.
                              if (SOUI::SWindow* w = UsbChild(L"wnd_udisk_error"))
                                  if (SOUI::SWindow* help = w->FindChildByName(L"btn_help")) help->FireCommand();
                              MakePage().ShowFinish();
                              return true;
                          },
                          Later([] {
                              // Pressed outside the steps, as the dialog it opens is modal and
                              // would hold up a step until it closed. The wait below then keeps
                              // the program from quitting before that dialog, the second after the
                              // welcome, has been seen.
                              if (SOUI::SWindow* w = UsbChild(L"wnd_udisk_finish"))
                                  if (SOUI::SWindow* help = w->FindChildByName(L"btn_help")) help->FireCommand();
                          }),
                          WaitFor([this] { return seen_.size() >= 2; }), [] { return Quit(); }});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(pages, std::vector<int>{0});
    EXPECT_EQ(opened_, std::vector<std::wstring>{L"https://help.example.test/"});
    ASSERT_GE(seen_.size(), 2u);
    EXPECT_EQ(seen_.back().layout, L"LAYOUT:XML_DLG_RUN_LIST_KEY");
}

}  // namespace
}  // namespace usb_test
