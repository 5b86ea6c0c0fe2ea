// The USB tab's drive page in the running program over virtual sticks: the
// make button's size floor and the tip, the refresh after device messages
// (a burst of node changes folded, a refresh asked while one runs dropped),
// the drop-down refused on an empty list, the drive kept selected across
// refreshes while it is listed, and the proposed image.
#include "tests/UI/usb/UsbPageFixture.h"

#include "UI/udisk/UDiskRenewPages.h"
#include "app/StringUtil.h"
#include "base/Handles.h"
#include "uikit/CustomControls/SComboBoxEx.h"

#include <dbt.h>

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

// A refresh asked while a scan runs is dropped, not queued: with the scan
// held, three more requests end in that one scan; the clean button follows
// the list, and the drop-down opens only on a list with a drive.
TEST_F(UsbDrivePageTest, ARefreshAskedWhileOneRunsIsDroppedAndAnEmptyListDoesNotDropDown)
{
    OfferNoImage();
    base::UniqueHandle release{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::atomic<int> held{0};
    int scansBefore = 0, scansAfter = 0;
    bool droppedEmpty = true, droppedListed = false, cleanEmpty = true, cleanListed = false;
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
                       Plug(1, 16ULL << 30, "HELD00000001");
                       SendMessageW(Main()->m_hWnd, udisk_renew::kMediaChangedMessage, 0, 0);
                       return true;
                   },
                   WaitFor([&] { return held.load() == 1; }),
                   [&] {
                       for (WPARAM event : {DBT_DEVICEARRIVAL, DBT_DEVICEREMOVECOMPLETE, DBT_CUSTOMEVENT})
                           EXPECT_EQ(DeviceChange(event), 0);
                       tree_.SetDiskListHook(nullptr);
                       SetEvent(release.get());
                       return true;
                   },
                   DrivesListed(1),
                   [&] {
                       scansAfter = tree_.DiskListCount();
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
    EXPECT_EQ(scansAfter - scansBefore, 1) << "the requests made while the scan was held were dropped";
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

}  // namespace
}  // namespace usb_test
