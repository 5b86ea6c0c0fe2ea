// The USB tab's drive page in the running program over virtual sticks: the
// make button's size floor and the tip, the refresh after device messages
// (a burst of node changes folded, the refreshes asked while one runs folded
// into one scan after it), the drop-down refused on an empty list, the drive
// kept selected across refreshes while it is listed, the stick's row in the
// open list, the proposed image, and the image chooser.
#include "tests/UI/usb/UsbPageFixture.h"

#include "UI/udisk/UDiskRenewPages.h"
#include "app/StringUtil.h"
#include "base/Handles.h"
#include "kit/controls/STileView.h"
#include "kit/host/SHostDialog.h"
#include "tests/service/TestService.h"
#include "uikit/CustomControls/SComboBoxEx.h"

#include <dbt.h>

#include <algorithm>
#include <atomic>

namespace usb_test {
namespace {

constexpr uint64_t kFloor = 8065646592ULL;  // the make button wants more than this

class UsbDrivePageTest : public UsbPageFixture {
protected:
    static LRESULT DeviceChange(WPARAM event) { return SendMessageW(Main()->m_hWnd, WM_DEVICECHANGE, event, 0); }
    static bool MakeEnabled()
    {
        SOUI::SWindow* make = UsbChild(L"btn_make_boot_udisk");
        return make && !make->IsDisabled(true);
    }
    static bool TipShown() { return VisibleInPage(L"wnd_space_not_enough_tip"); }
};

// At the floor the make button stays disabled and the tip shows; one byte
// more enables it. Without an image neither a small nor a large stick shows
// the tip, and make stays disabled.
TEST_F(UsbDrivePageTest, MakeButtonWantsADiskAboveTheFloorAndAnImage)
{
    OfferImage(5LL << 30);
    Stick atFloor, above;
    bool enabledAtFloor = true, tipAtFloor = false, enabledAbove = false, tipAbove = true;
    std::wstring chosen;
    EXPECT_EQ(
        Run(L"",
            {Started(),
             [&] {
                 chosen = TextOf(L"text_select_system");
                 atFloor = Plug(1, kFloor, "FLOOR0000001");
                 DeviceChange(DBT_DEVICEARRIVAL);
                 return true;
             },
             DrivesListed(1),
             [&] {
                 enabledAtFloor = MakeEnabled();
                 tipAtFloor = TipShown();
                 Pull(atFloor);
                 above = Plug(2, kFloor + 1, "ABOVE0000001");
                 DeviceChange(DBT_DEVICEREMOVECOMPLETE);
                 return true;
             },
             WaitFor([] { return ComboItems().size() == 1 && Usb().SelectWork().ShownDrives()[0].driveIndex == 0x82; }),
             [&] {
                 enabledAbove = MakeEnabled();
                 tipAbove = TipShown();
                 PostQuitMessage(0);
                 return true;
             }}),
        0);
    EXPECT_FALSE(timedOut_);
    EXPECT_EQ(chosen, L"Windows 10 专业版");
    EXPECT_FALSE(enabledAtFloor);
    EXPECT_TRUE(tipAtFloor);
    EXPECT_TRUE(enabledAbove);
    EXPECT_FALSE(tipAbove);

    OfferNoImage();
    bool tipSmall = true, tipLarge = true, enabledLarge = true;
    std::wstring noImageText;
    EXPECT_EQ(
        Run(L"",
            {Started(false), DrivesListed(1),
             [&] {
                 noImageText = TextOf(L"text_select_system");
                 tipLarge = TipShown();
                 enabledLarge = MakeEnabled();
                 Pull(above);
                 Plug(3, 1ULL << 30, "SMALL0000001");
                 DeviceChange(DBT_DEVICEARRIVAL);
                 return true;
             },
             WaitFor([] { return ComboItems().size() == 1 && Usb().SelectWork().ShownDrives()[0].driveIndex == 0x83; }),
             [&] {
                 tipSmall = TipShown();
                 PostQuitMessage(0);
                 return true;
             }}),
        0);
    EXPECT_FALSE(tipLarge);
    EXPECT_FALSE(enabledLarge);
    EXPECT_FALSE(tipSmall) << "no image chosen: no size tip";
    EXPECT_EQ(noImageText, L" ") << "the layout's blank until an image is chosen";
}

// A stick plugged while a scan runs, after that scan has listed the drives,
// is not in its list: the refreshes asked meanwhile (three device messages
// and timer 56) end in one scan more after it, which lists the stick, and
// then no refresh is left waiting. The clean button follows the list, and
// the drop-down opens only on a list with a drive.
TEST_F(UsbDrivePageTest, RefreshesAskedWhileOneRunsEndInOneScanMoreAndAnEmptyListDoesNotDropDown)
{
    OfferNoImage();
    base::UniqueHandle release{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::atomic<int> held{0};
    int scansBefore = 0, scansAfter = 0;
    bool droppedEmpty = true, droppedListed = false, cleanEmpty = true, cleanListed = false, timerLeft = true;
    EXPECT_EQ(Run(L"",
                  {Started(false), DrivesListed(0),
                   [&] {
                       SOUI::SComboBoxEx* combo = DriveCombo();
                       combo->DropDown();
                       droppedEmpty = combo->IsDroppedDown();
                       cleanEmpty = !UsbChild(L"btn_udisk_clean")->IsDisabled(true);
                       scansBefore = tree_.DiskListCount();
                       tree_.SetDiskListHook([&] {
                           ++held;
                           WaitForSingleObject(release.get(), 20000);
                       });
                       SendMessageW(Main()->m_hWnd, udisk_renew::kMediaChangedMessage, 0, 0);
                       return true;
                   },
                   WaitFor([&] { return held.load() == 1; }),
                   [&] {
                       Plug(1, 16ULL << 30, "HELD00000001");
                       // The UI thread never waits for the scan: these
                       // and timer 56 are answered while it is held.
                       for (WPARAM event : {DBT_DEVICEARRIVAL, DBT_DEVICEREMOVECOMPLETE, DBT_CUSTOMEVENT})
                           EXPECT_EQ(DeviceChange(event), 0);
                       SendMessageW(Main()->m_hWnd, WM_TIMER, udisk_renew::kDriveRefreshTimerId, 0);
                       tree_.SetDiskListHook(nullptr);
                       SetEvent(release.get());
                       return true;
                   },
                   DrivesListed(1),
                   [&] {
                       scansAfter = tree_.DiskListCount();
                       timerLeft = KillTimer(Main()->m_hWnd, udisk_renew::kDriveRefreshTimerId) != FALSE;
                       cleanListed = !UsbChild(L"btn_udisk_clean")->IsDisabled(true);
                       SOUI::SComboBoxEx* combo = DriveCombo();
                       combo->DropDown();
                       droppedListed = combo->IsDroppedDown();
                       combo->CloseUp();
                       PostQuitMessage(0);
                       return true;
                   }}),
              0);
    EXPECT_FALSE(timedOut_);
    EXPECT_EQ(held.load(), 1);
    EXPECT_EQ(scansAfter - scansBefore, 2) << "the held scan and one more for the requests made while it ran";
    EXPECT_FALSE(timerLeft) << "no refresh left waiting once the stick is listed";
    EXPECT_FALSE(droppedEmpty);
    EXPECT_TRUE(droppedListed);
    EXPECT_FALSE(cleanEmpty);
    EXPECT_TRUE(cleanListed);
}

// Ten node changes within 200 ms, more than a second after the last
// refresh: one refresh at once; the others only set timer 56, whose tick
// brings the one refresh more. Arrivals and removals refresh at once.
TEST_F(UsbDrivePageTest, ABurstOfNodeChangesGivesOneRefreshNowAndOneASecondLater)
{
    OfferNoImage();
    int before = 0, afterBurst = 0, afterTimer = 0, afterArrival = 0;
    bool timerLeft = true;
    EXPECT_EQ(Run(L"",
                  {Started(false), DrivesListed(0),
                   [&] {
                       before = tree_.DiskListCount();
                       clock_.Advance(1500);
                       for (int i = 0; i < 10; ++i) {
                           EXPECT_EQ(DeviceChange(DBT_DEVNODES_CHANGED), 0);
                           clock_.Advance(20);
                       }
                       return true;
                   },
                   WaitFor([&] { return tree_.DiskListCount() == before + 1; }),
                   [&] {
                       afterBurst = tree_.DiskListCount();
                       // The timer's own tick, as the main window hands it on.
                       SendMessageW(Main()->m_hWnd, WM_TIMER, udisk_renew::kDriveRefreshTimerId, 0);
                       return true;
                   },
                   WaitFor([&] { return tree_.DiskListCount() == before + 2; }),
                   [&] {
                       afterTimer = tree_.DiskListCount();
                       timerLeft = KillTimer(Main()->m_hWnd, udisk_renew::kDriveRefreshTimerId) != FALSE;
                       DeviceChange(DBT_DEVICEARRIVAL);
                       return true;
                   },
                   WaitFor([&] { return tree_.DiskListCount() == before + 3; }),
                   [&] {
                       afterArrival = tree_.DiskListCount();
                       PostQuitMessage(0);
                       return true;
                   }}),
              0);
    EXPECT_FALSE(timedOut_);
    EXPECT_EQ(afterBurst - before, 1) << "one refresh for the whole burst";
    EXPECT_EQ(afterTimer - before, 2);
    EXPECT_FALSE(timerLeft) << "the delayed refresh killed its timer";
    EXPECT_EQ(afterArrival - before, 3);
}

// The drive selected before a refresh stays selected while it is listed,
// wherever it moved; once it is gone the first drive is.
TEST_F(UsbDrivePageTest, TheSelectedDriveStaysSelectedWhileListed)
{
    OfferNoImage();
    Stick first, second;
    std::vector<int> selections;
    std::vector<std::wstring> shown;
    const auto note = [&] {
        selections.push_back(DriveCombo()->GetCurSel());
        shown.push_back(DriveCombo()->GetWindowText().c_str());
    };
    EXPECT_EQ(Run(L"",
                  {Started(false),
                   [&] {
                       first = Plug(1, 16ULL << 30, "FIRST0000001", L"Kingston DataTraveler");
                       second = Plug(2, 32ULL << 30, "SECOND000001", L"SanDisk Ultra");
                       DeviceChange(DBT_DEVICEARRIVAL);
                       return true;
                   },
                   DrivesListed(2),
                   [&] {
                       note();  // a fresh list: the first drive
                       DriveCombo()->SetCurSel(1);
                       Plug(3, 64ULL << 30, "THIRD0000001", L"Samsung BAR Plus");
                       DeviceChange(DBT_DEVICEARRIVAL);
                       return true;
                   },
                   DrivesListed(3),
                   [&] {
                       note();  // the second stays selected
                       Pull(first);
                       DeviceChange(DBT_DEVICEREMOVECOMPLETE);
                       return true;
                   },
                   DrivesListed(2),
                   [&] {
                       note();  // it moved up and stays selected
                       Pull(second);
                       DeviceChange(DBT_DEVICEREMOVECOMPLETE);
                       return true;
                   },
                   DrivesListed(1),
                   [&] {
                       note();  // gone: the first
                       PostQuitMessage(0);
                       return true;
                   }}),
              0);
    EXPECT_FALSE(timedOut_);
    EXPECT_EQ(selections, (std::vector<int>{0, 1, 0, 0}));
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_NE(shown[0].find(L"Kingston DataTraveler"), std::wstring::npos) << ov_test::ToUtf8(shown[0]);
    EXPECT_NE(shown[1].find(L"SanDisk Ultra"), std::wstring::npos) << ov_test::ToUtf8(shown[1]);
    EXPECT_NE(shown[2].find(L"SanDisk Ultra"), std::wstring::npos) << ov_test::ToUtf8(shown[2]);
    EXPECT_NE(shown[3].find(L"Samsung BAR Plus"), std::wstring::npos) << ov_test::ToUtf8(shown[3]);
}

// The open drive list shows the stick's row in dark text: the list's frame
// (its non-client skin from the UI definition, a nine-grid of a white body)
// once covered every row, and a user saw a blank list of the drives to wipe.
TEST_F(UsbDrivePageTest, TheOpenDriveListShowsTheStickRow)
{
    OfferNoImage();
    std::wstring row;
    int dark = -1;
    EXPECT_EQ(Run(L"",
                  {Started(false),
                   [&] {
                       EXPECT_TRUE(ShowUsbTab());
                       Plug(1, 16ULL << 30, "SIXTEEN00001", L"SanDisk Ultra");
                       DeviceChange(DBT_DEVICEARRIVAL);
                       return true;
                   },
                   DrivesListed(1),
                   [&] {
                       if (!DriveCombo()->IsDroppedDown()) DriveCombo()->DropDown();
                       return DriveCombo()->IsDroppedDown();
                   },
                   [&] {
                       SOUI::SComboBoxEx* combo = DriveCombo();
                       SOUI::SListBoxEx* list = combo->GetListBox();
                       row = list->GetText(0).c_str();
                       SOUI::IRenderTarget* rt = combo->GetDropDownWnd()->RenderNow();
                       if (rt) {
                           const SOUI::CRect rc = list->GetItemRect(0);
                           HDC dc = rt->GetDC();
                           dark = 0;
                           for (int y = rc.top; y < rc.bottom; ++y)
                               for (int x = rc.left; x < rc.right; ++x) {
                                   const COLORREF c = GetPixel(dc, x, y);
                                   dark += std::max({GetRValue(c), GetGValue(c), GetBValue(c)}) < 0x70;
                               }
                           rt->ReleaseDC(dc);
                       }
                       combo->CloseUp();
                       PostQuitMessage(0);
                       return true;
                   }}),
              0);
    EXPECT_FALSE(timedOut_);
    EXPECT_EQ(row, L"16.00GB | SanDisk Ultra");
    EXPECT_GT(dark, 60) << "dark text pixels in the row";
}

namespace svc = test_service;
constexpr wchar_t kChooser[] = L"LAYOUT:XML_DLG_SELECT_SYSTEM";

SOUI::SWindow* InDialog(SOUI::ModalDialog& d, const wchar_t* name)
{
    return d.Host() ? d.Host()->GetRoot()->FindChildByName(name) : nullptr;
}

// The chooser's answer: once its catalogue is shown, optionally a family
// button and a tile, then a press.
std::function<bool(SOUI::ModalDialog&)> Choose(const wchar_t* family, int tile, const wchar_t* press)
{
    return [=](SOUI::ModalDialog& d) {
        SOUI::SWindow* status = InDialog(d, L"wnd_status");
        if (!status || status->IsVisible(false)) return true;
        if (family) InDialog(d, family)->FireCommand();
        if (tile >= 0) {
            auto* view = d.Host()->FindChildByName2<SOUI::STileView>(L"tv_system_image");
            if (SOUI::SWindow* panel = view ? view->GetItemPanel(tile) : nullptr)
                panel->FindChildByName(L"btn_system_image")->FireCommand();
        }
        d.Press(press);
        return false;
    };
}

// Once the chooser shows that its catalogue failed, its close button.
bool CloseFailedChooser(SOUI::ModalDialog& d)
{
    SOUI::SWindow* text = InDialog(d, L"text_status");
    SOUI::SWindow* close = InDialog(d, L"btn_close");
    if (!text || !close || close->IsDisabled(true) ||
        std::wstring(text->GetWindowText().c_str()).rfind(L"加载失败", 0) != 0)
        return true;
    d.Press(L"btn_close");
    return false;
}

std::wstring WideFromUtf16(const std::string& bytes)
{
    std::wstring text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text +=
            static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
    return text;
}

// An image accepted in the chooser is taken and saved under [UDiskRenew];
// a cancel keeps the choice, and an OK without a tile (an empty catalogue)
// neither takes nor saves anything. The page names the choice after every
// answer, a single blank when there never was one, and the make button
// follows.
TEST_F(UsbDrivePageTest, TheChooserTakesOnlyAnAcceptedImageAndThePageShowsTheChoiceAfterEachAnswer)
{
    struct Seen {
        std::wstring chosen;
        bool make = false;
        std::wstring saved;
    };
    std::vector<Seen> seen;
    size_t chooserEnds = 0;
    const auto answer = [this](std::function<bool(SOUI::ModalDialog&)> handle) {
        answers_.erase(std::remove_if(answers_.begin(), answers_.end(),
                                      [](const program_test::DialogAnswer& a) { return a.layout == kChooser; }),
                       answers_.end());
        answers_.push_back({kChooser, L"", 0, {}, std::move(handle)});
    };
    const auto chooseThen = [&](std::function<void()> prepare, std::function<bool(SOUI::ModalDialog&)> handle) {
        return std::vector<Step>{[this, &chooserEnds, answer, prepare, handle] {
                                     prepare();
                                     answer(handle);
                                     chooserEnds = 0;
                                     for (const program_test::SeenDialog& d : seen_)
                                         if (d.layout == kChooser) ++chooserEnds;
                                     Defer([] { Click(L"btn_select_system"); });
                                     return true;
                                 },
                                 [&] {
                                     size_t ends = 0;
                                     for (const program_test::SeenDialog& d : seen_)
                                         if (d.layout == kChooser && d.result != 0) ++ends;
                                     return ends > chooserEnds;
                                 },
                                 [&] {
                                     seen.push_back({TextOf(L"text_select_system"), MakeEnabled(),
                                                     WideFromUtf16(ov_test::ReadFileBytes(data_.Join(L"appset.ini")))});
                                     return true;
                                 }};
    };

    OfferImage(5LL << 30);
    Plug(1, 16ULL << 30, "CHOOSE000001");
    std::vector<Step> steps = {Started(), DrivesListed(1)};
    // The demo catalogue from here on: several families.
    for (Step& s : chooseThen([] { svc::Reset(); }, Choose(L"btn_selection_win11", 0, L"btn_confirm")))
        steps.push_back(std::move(s));
    for (Step& s : chooseThen([] {}, Choose(L"btn_selection_win7", 0, L"btn_cancel"))) steps.push_back(std::move(s));
    for (Step& s : chooseThen(
             [] {
                 svc::Fault("catalogue", {{"kind", "body"}, {"body", R"({"code":200,"result":[]})"}, {"times", 0}});
             },
             Choose(nullptr, -1, L"btn_confirm")))
        steps.push_back(std::move(s));
    steps.push_back([] {
        PostQuitMessage(0);
        return true;
    });
    EXPECT_EQ(Run(L"", steps, 60000), 0);
    EXPECT_FALSE(timedOut_);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].chosen.rfind(L"Windows 11 ", 0), 0u) << ov_test::ToUtf8(seen[0].chosen);
    EXPECT_TRUE(seen[0].make);
    EXPECT_NE(seen[0].saved.find(L"[UDiskRenew]"), std::wstring::npos) << ov_test::ToUtf8(seen[0].saved);
    EXPECT_NE(seen[0].saved.find(L"last_selected_image=win11-"), std::wstring::npos) << ov_test::ToUtf8(seen[0].saved);
    EXPECT_EQ(seen[1].chosen, seen[0].chosen) << "a cancel keeps the choice";
    EXPECT_EQ(seen[1].saved, seen[0].saved);
    EXPECT_EQ(seen[2].chosen, seen[0].chosen) << "an OK without a tile takes nothing";
    EXPECT_TRUE(seen[2].make);
    EXPECT_EQ(seen[2].saved, seen[0].saved) << "and saves nothing";

    // Never an image: the chooser's close leaves the single blank.
    OfferNoImage();
    seen.clear();
    steps = {Started(false), DrivesListed(1)};
    for (Step& s : chooseThen([] {}, CloseFailedChooser)) steps.push_back(std::move(s));
    steps.push_back([] {
        PostQuitMessage(0);
        return true;
    });
    EXPECT_EQ(Run(L"", steps), 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].chosen, L" ");
    EXPECT_FALSE(seen[0].make);
}

}  // namespace
}  // namespace usb_test
