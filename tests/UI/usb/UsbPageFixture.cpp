/*
 * Sets up a scratch program around the USB page and gives tests the means to drive it. SetUp
 * points the environment at an emulated service and virtual disks, shortens the disk waits and
 * installs the dialog answers; TearDown puts the process-wide settings back. A test usually plugs
 * sticks and chooses the catalogue's reply first, then runs steps that begin with Started. While
 * the program runs, the dialog handlers write to boxes_, which the test reads afterwards, and the
 * lookup functions reach the page through Main().
 */
#include "tests/UI/usb/UsbPageFixture.h"

#include "UI/startup/ProgramEnvironment.h"
#include "app/ServiceSettings.h"
#include "app/StringUtil.h"
#include "disk/DiskIo.h"
#include "kit/controls/STabCtrl.h"
#include "kit/core/SWindow.h"
#include "kit/host/SHostDialog.h"
#include "tests/disk/ImageBuilders.h"
#include "tests/service/TestService.h"
#include "uikit/CustomControls/SComboBoxEx.h"

#include <nlohmann/json.hpp>

namespace usb_test {

namespace svc = test_service;

CMainDlg* Main()
{
    return CMainDlg::Existing();
}

// Does not check for a main window, so callers test Main() first or run in a step after Started.
UDiskRenewHandler& Usb()
{
    return Main()->UsbPage();
}

// Null when there is no main window, no page or no such control, so the helpers built on it can be
// called at any time.
SOUI::SWindow* UsbChild(const wchar_t* name)
{
    SOUI::SWindow* page = Main() ? Usb().Page() : nullptr;
    return page ? page->FindChildByName(name) : nullptr;
}

SOUI::SComboBoxEx* DriveCombo()
{
    SOUI::SWindow* page = Main() ? Usb().Page() : nullptr;
    return page ? page->FindChildByName2<SOUI::SComboBoxEx>(L"cbx_select_udisk") : nullptr;
}

std::vector<std::wstring> ComboItems()
{
    std::vector<std::wstring> items;
    if (SOUI::SComboBoxEx* combo = DriveCombo())
        for (int i = 0; i < combo->GetCount(); ++i) items.push_back(combo->GetLBText(i).c_str());
    return items;
}

// A missing control fails the test but still returns true, so the steps go on instead of repeating
// the failure.
bool Click(const wchar_t* name)
{
    SOUI::SWindow* w = UsbChild(name);
    EXPECT_NE(w, nullptr) << ov_test::ToUtf8(name);
    if (w) w->FireCommand();
    return true;
}

// False while the tab control is not there yet, so it can serve as a step that waits for it.
bool ShowUsbTab()
{
    auto* tab = Main() ? Main()->FindChildByName2<SOUI::STabCtrl>(L"tabctrl_main") : nullptr;
    return tab && tab->SetCurSel(1);
}

// The -1 keeps "no main window" apart from page 0, which is a real page.
int WorkPage()
{
    return Main() ? Usb().WorkPage() : -1;
}

std::wstring TextOf(const wchar_t* name)
{
    SOUI::SWindow* w = UsbChild(name);
    return w ? std::wstring(w->GetWindowText().c_str()) : L"<none>";
}

bool VisibleInPage(const wchar_t* name)
{
    SOUI::SWindow* w = UsbChild(name);
    return w && w->IsVisible(false);
}

namespace {

// A byte pattern that can be recomputed: byte 0 is 3, byte 1 is 10, byte 36 is 255, and byte 37
// wraps from 262 to 6. It repeats after 256 bytes.
std::vector<uint8_t> SbrBytes()
{
    std::vector<uint8_t> data(8192);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
    return data;
}

}  // namespace

void UsbPageFixture::SetUp()
{
    ProgramFixture::SetUp();
    // Drops faults left by an earlier test, which would otherwise answer this test's requests.
    svc::Reset();
    const std::wstring ini = program_.Join(L"service.ini");
    ASSERT_TRUE(ov_test::WriteFileBytes(ini, svc::ServiceIniText()));
    env_.services = LoadServiceSettingsFile(ini);
    // The account module's server settings that the service requests send.
    const nlohmann::json fixture = svc::Fixture();
    WriteServerIni("downloadUA=" + fixture.value("downloadUA", "") +
                   "\r\ndownloadToken=" + fixture.value("downloadToken", "") + "\r\n");
    env_.clock = clock_.Clock();
    env_.driveFolders = letters_.Map();
    // The environment keeps plain pointers to these members, so the disk system and the tree must
    // live as long as the program runs.
    env_.diskSystem = &vds_;
    env_.deviceTree = &tree_;
    vds_.AddFixedDrive({'C', "NTFS", 100ULL << 30, 50ULL << 30});
    fmifs_ = std::make_unique<disktest::FakeFormatLibrary>();

    // The timings are shared by the whole process and changed through a reference, so a copy is
    // kept for TearDown; without it later tests would run with these short waits.
    savedTimings_ = disk::Timings();
    disk::Timings().writeRetryPauseMs = 1;
    disk::Timings().openRetryPauseMs = 0;
    disk::Timings().lockTimeoutMs = 50;
    disk::Timings().lockRetryPauseMs = 1;
    disk::Timings().volumeWaitMs = 200;
    disk::Timings().settleBeforeDataFormatMs = 0;
    disk::Timings().settleBeforePeFormatMs = 0;
    disk::Timings().settleBeforeRemountMs = 0;
    disk::SetPauseHook([](DWORD) {});
    // The second boot record is read from the current folder, which the
    // start-up makes the program folder.
    const std::vector<uint8_t> sbr = SbrBytes();
    // The string is built from iterators, not from a C string, so zero bytes in the pattern do not
    // cut it short.
    ASSERT_TRUE(ov_test::WriteFileBytes(program_.Join(L"ovmbr.dat"), std::string(sbr.begin(), sbr.end())));

    // This replaces the whole list, so a test adds its own answers after SetUp.
    answers_ = {
        {kWelcome, L"btn_confirm"},
        {kTextDlg, L"", 0, nullptr,
         [this](SOUI::ModalDialog& dialog) {
             // Asked at once and then every tick until it answers.
             const HWND window = dialog.Info().hwnd;
             // Tells a new box from another tick of the same one. The window alone is not enough,
             // because Windows may give a closed box's handle to the next; a result already set
             // shows that the last record is finished.
             const bool first = boxes_.empty() || boxes_.back().result != 0 || openBox_ != window;
             if (first) {
                 Box box;
                 box.text = program_test::Joined(dialog.Texts());
                 boxes_.push_back(box);
                 openBox_ = window;
                 return true;
             }
             // The box takes its size from its text when it starts; the kit
             // lays it out from a message it posts to itself, which may wait
             // behind others (the mask's paint, say) for longer than a tick:
             // the box is read and answered once that layout is done, as it
             // is first painted.
             if (SOUI::SHostDialog* host = dialog.Host()) {
                 // Returning true leaves the box open and has it asked again at the next tick.
                 if (host->GetRoot()->IsLayoutDirty()) return true;
                 if (SOUI::SWindow* main = host->FindChildByName(L"dlg_main")) {
                     boxes_.back().width = main->GetWindowRect().Width();
                     boxes_.back().height = main->GetWindowRect().Height();
                 }
             }
             const Box& box = boxes_.back();
             // The first key found in the text decides, so a narrow key must stand before a wider
             // one. While its whileOpen says no, the box stays open and later keys are not tried.
             for (const BoxAnswer& answer : boxAnswers_) {
                 if (box.text.find(answer.key) == std::wstring::npos) continue;
                 if (answer.whileOpen && !answer.whileOpen()) return true;
                 // Setting the result also closes the record, so the next box starts a new one.
                 boxes_.back().result = answer.code;
                 dialog.End(answer.code);
                 return false;
             }
             boxes_.back().result = 1;
             dialog.End(1);
             return false;
         }},
        // The format dialog ends itself when its task is done.
        {kFormatDlg, L"", 0, nullptr,
         [this](SOUI::ModalDialog& dialog) {
             // The handler runs at every tick, so the window is remembered to call the hook once
             // per dialog.
             if (openFormat_ != dialog.Info().hwnd) {
                 openFormat_ = dialog.Info().hwnd;
                 if (formatDialogUp_) formatDialogUp_();
             }
             return true;
         }},
    };
}

void UsbPageFixture::TearDown()
{
    // The hook and the timings outlive the fixture, so they are undone here, before the base is
    // torn down.
    disk::SetPauseHook(nullptr);
    disk::Timings() = savedTimings_;
    fmifs_.reset();
    ProgramFixture::TearDown();
}

// Letters get partitions in the order given. With E and F, E starts at sector 2048 and F at 206848
// (2048 + 204800), which at 512 bytes a sector is 1 MiB and 101 MiB. Without letters no partition
// table is written.
UsbPageFixture::Stick UsbPageFixture::Plug(uint32_t number, uint64_t size, const std::string& serial,
                                           const std::wstring& name, const std::vector<char>& letters)
{
    Stick stick;
    stick.number = number;
    stick.serial = serial;
    stick.image = std::make_shared<disktest::TempImage>(size, L"stk");
    if (!letters.empty()) {
        std::vector<disktest::MbrEntry> entries;
        uint32_t lba = 2048;
        for (size_t i = 0; i < letters.size(); ++i, lba += 100 * 2048)
            entries.push_back({0x0C, lba, 100 * 2048, false});
        disktest::WriteMbr(*stick.image, 0x1234 + number, entries);
    }
    disktest::VirtualDiskOptions options;
    options.imagePath = stick.image->path();
    stick.instanceId = disktest::PlugStickWithSerial(vds_, tree_, number, options, serial, number, name);
    // These byte offsets must match the sectors above, or a letter would point at no partition:
    // 2048 sectors are 1 << 20 bytes, and 100 * 2048 sectors are 100 MiB.
    uint64_t offset = 1 << 20;
    for (char letter : letters) {
        vds_.AssignLetter(letter, number, offset);
        offset += 100ULL << 20;
    }
    // The fixture shares the image, as the virtual disk knows it just by its path; a test may then
    // drop the returned stick without losing the file.
    images_.push_back(stick.image);
    return stick;
}

void UsbPageFixture::Pull(const Stick& stick)
{
    disktest::PullStick(vds_, tree_, stick.number, stick.instanceId);
}

// The file name and MD5 are fixed and belong to no served file, so this suits tests that need the
// offer alone; those that download use OfferServedImage.
void UsbPageFixture::OfferImage(int64_t size, const std::string& systemVal, const std::string& arch)
{
    OfferMirror(size, "0123456789abcdef0123456789abcdef", "image.iso", systemVal, arch);
}

void UsbPageFixture::OfferServedImage(const std::string& file)
{
    // An unknown file name throws here, so the test ends at once instead of offering an image that
    // cannot be fetched.
    const nlohmann::json served = svc::Fixture().at("files").at(file);
    OfferMirror(served.at("size").get<int64_t>(), served.at("md5").get<std::string>(), file, "win10", "amdx64");
}

void UsbPageFixture::OfferMirror(int64_t size, const std::string& md5, const std::string& file,
                                 const std::string& systemVal, const std::string& arch)
{
    // The reset has to precede the fault set at the end, which it would otherwise clear.
    svc::Reset();
    const nlohmann::json image = {{"mirror_val", systemVal + "-pro"},
                                  {"mirror_name", "专业版"},
                                  {"is_recommend", 1},
                                  {"mirror_index", 6},
                                  {"arch", arch},
                                  {"mirror_size", size},
                                  {"update_time", "2024-03-12"},
                                  {"mirror_url", svc::ServiceBase("files") + "{sp}/" + file},
                                  {"mirror_suffix", "iso"},
                                  {"mirror_md5", md5},
                                  {"mirror_version", 19045},
                                  {"version", "22H2"}};
    // The result is a list with one system, which in turn lists one image. The extra pair of
    // braces makes it a list; without it the system itself would be the result.
    const nlohmann::json reply = {{"code", 200},
                                  {"result",
                                   {{{"system_val", systemVal},
                                     {"system_name", systemVal == "win7" ? "Windows 7" : "Windows 10"},
                                     {"logo_url", ""},
                                     {"data", {image}}}}}};
    svc::Fault("catalogue", {{"kind", "body"}, {"body", reply.dump()}, {"times", 0}});
}

// Such a test starts with Started(false), since a proposal to wait for never arrives.
void UsbPageFixture::OfferNoImage()
{
    svc::Reset();
    svc::Fault("catalogue", {{"kind", "status"}, {"status", 500}, {"times", 0}});
}

UsbPageFixture::Step UsbPageFixture::Started(bool image)
{
    return [this, image] {
        // The null check comes first because the later ones use the window. The welcome must have
        // been seen too, so the steps do not begin beneath it.
        if (!Main() || !IsWindowVisible(Main()->m_hWnd) || !Main()->EngineReady() || !SawDialog(kWelcome)) return false;
        return !image || !Usb().SelectWork().ChosenImage().system_name.empty();
    };
}

UsbPageFixture::Step UsbPageFixture::DrivesListed(size_t count)
{
    // Both the page's own list and the drop-down must have the count, so a refresh that has
    // reached just one of them is not taken as done.
    return
        [count] { return Main() && Usb().SelectWork().ShownDrives().size() == count && ComboItems().size() == count; };
}

std::vector<Box> UsbPageFixture::BoxesWith(const std::wstring& key) const
{
    std::vector<Box> found;
    for (const Box& box : boxes_)
        if (box.text.find(key) != std::wstring::npos) found.push_back(box);
    return found;
}

std::vector<INT_PTR> UsbPageFixture::FormatEnds() const
{
    std::vector<INT_PTR> ends;
    for (const program_test::SeenDialog& seen : seen_)
        if (seen.layout == kFormatDlg) ends.push_back(seen.result);
    return ends;
}

}  // namespace usb_test
