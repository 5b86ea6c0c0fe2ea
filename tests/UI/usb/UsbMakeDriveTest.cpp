// The USB reinstall drive made from end to end in the running program,
// against the emulator's reinstall fixture (its USB WinPE package the fakes'
// small image): a stick listed beside another one, the proposed image, the
// make button and its question, the format of the chosen stick over the
// virtual disk system, the download step (the work folder on a fixed NTFS
// drive), the make on the 7-Zip way (7z.exe beside the program) and its
// finish window; then what the drive holds through the letters' folders of
// the path seam, and that the other stick was never written. And the stick
// pulled during the image copy.
#include "tests/UI/usb/UsbPageFixture.h"

#include "UI/udisk/UDiskRenewPages.h"
#include "UI/udisk/ImageCopy.h"
#include "UI/udisk/UDiskRenewStartRenewHandler.h"
#include "app/StringUtil.h"
#include "base/TextConvert.h"
#include "tests/UI/winpe/WinPeTestSupport.h"
#include "tests/fakes/FakeTools.h"
#include "standins/common/ZipArchive.h"
#include "tests/service/TestService.h"
#include "uikit/CustomControls/SComboBoxEx.h"

#include <dbt.h>

#include <algorithm>
#include <atomic>
#include <optional>

namespace usb_test {
namespace {

namespace svc = test_service;

constexpr uint64_t kStickBytes = 30472656ULL * 512;
constexpr wchar_t kRoot[] = L"\\$$OVSysRefitTeluroLy$$";

// The names in a folder, sorted ("" when it does not exist).
std::vector<std::wstring> Names(const std::wstring& folder)
{
    std::vector<std::wstring> names = ov_test::FolderNames(folder);
    std::sort(names.begin(), names.end());
    return names;
}

int64_t SizeOf(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

class UsbMakeDriveTest : public UsbPageFixture {
protected:
    void SetUp() override
    {
        UsbPageFixture::SetUp();
        // The installation beside the program folder: the WinPE-side
        // program of each architecture.
        for (const wchar_t* arch : {L"x64", L"x86"})
            ASSERT_TRUE(CreateDirectoryW(install_.Join(arch).c_str(), nullptr));
        ASSERT_TRUE(ov_test::WriteFileBytes(install_.Join(L"x64\\OVSysRefitPE.exe"), winpe_test::kProgramX64));
        ASSERT_TRUE(ov_test::WriteFileBytes(install_.Join(L"x86\\OVSysRefitPE.exe"), winpe_test::kProgramX86));
        tools_ = std::make_unique<ov_test::FakeSystemFolders>(program_.Path());
        env_.toolFolders = tools_->Folders();
        sevenZip_ = std::make_unique<ov_test::FakeToolCopy>(tools_->Add7z(program_.Path()));
        sevenZip_->SetMode(letters_.ModeLines());
        vds_.AddFixedDrive({'D', "NTFS", 100ULL << 30, 90ULL << 30});
    }
    void TearDown() override
    {
        sevenZip_.reset();
        tools_.reset();
        UsbPageFixture::TearDown();
    }
    static Step Arrived()
    {
        return [] {
            SendMessageW(Main()->m_hWnd, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
            return true;
        };
    }
    // The drop-down's item whose text holds `name` chosen.
    static Step Choose(const std::wstring& name)
    {
        return [name] {
            const std::vector<std::wstring> items = ComboItems();
            for (size_t i = 0; i < items.size(); ++i)
                if (items[i].find(name) != std::wstring::npos) {
                    DriveCombo()->SetCurSel(static_cast<int>(i));
                    return true;
                }
            return false;
        };
    }
    static int MakeResult() { return Usb().StartRenew().ResultKind(); }

    // The sticks of a make: another one first, the chosen one second.
    Stick PlugTwoSticks()
    {
        OfferServedImage("win10-22h2-pro.iso");
        Plug(1, kStickBytes, "OTHER0000001", L"Kingston DataTraveler");
        return Plug(2, kStickBytes, "MAKE00000001", L"SanDisk Ultra");
    }
    struct Outcome {
        char pe = 0, data = 0;
        int result = -1, finishState = -1;
        bool finishShown = false, missingShown = false;
    };
    // From start-up through the chosen stick's make to its result window.
    Outcome MakeOnChosenStick()
    {
        Outcome o;
        EXPECT_EQ(Run(L"",
                      {Started(), Arrived(), DrivesListed(2), Choose(L"SanDisk Ultra"),
                       Later([] { Click(L"btn_make_boot_udisk"); }),
                       WaitFor([] { return WorkPage() == udisk_renew::kMakePage; }),
                       WaitFor([] { return MakeResult() != UDiskRenewStartRenewHandler::kMaking; }),
                       [&o] {
                           o.pe = Usb().SelectWork().GetPEPartitionLetter();
                           o.data = Usb().SelectWork().GetDataPartitionLetter();
                           o.result = MakeResult();
                           o.finishState = Usb().WriteFinishState();
                           o.finishShown = VisibleInPage(L"wnd_udisk_finish");
                           o.missingShown = VisibleInPage(L"wnd_udisk_missing_error");
                           PostQuitMessage(0);
                           return true;
                       }},
                      120000),
                  0);
        return o;
    }
    std::wstring DataRoot(char data) const
    {
        return letters_.Real(std::wstring(1, static_cast<wchar_t>(data)) + L":" + kRoot);
    }

    std::unique_ptr<ov_test::FakeSystemFolders> tools_;
    std::unique_ptr<ov_test::FakeToolCopy> sevenZip_;
};

TEST_F(UsbMakeDriveTest, MakesTheChosenStickIntoAReinstallDriveAndWritesNoOtherDisk)
{
    const nlohmann::json image = svc::Fixture().at("files").at("win10-22h2-pro.iso");
    const Stick chosen = PlugTwoSticks();
    const Outcome o = MakeOnChosenStick();
    const char pe = o.pe, data = o.data;
    const int result = o.result, finishState = o.finishState;
    const bool finishShown = o.finishShown;
    EXPECT_FALSE(timedOut_);
    // The question and the format's success box, each confirmed.
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_NE(boxes_[0].text.find(L"确认开始制作U盘启动盘吗?"), std::wstring::npos) << ov_test::ToUtf8(boxes_[0].text);
    EXPECT_NE(boxes_[1].text.find(L"格式化成功"), std::wstring::npos) << ov_test::ToUtf8(boxes_[1].text);
    EXPECT_EQ(FormatEnds(), (std::vector<INT_PTR>{1}));
    EXPECT_EQ(result, UDiskRenewStartRenewHandler::kFinished) << ProgramLog();
    EXPECT_EQ(finishState, 4);
    EXPECT_TRUE(finishShown);
    ASSERT_TRUE(pe >= 'E' && pe <= 'F') << static_cast<int>(pe);
    ASSERT_TRUE(data >= 'E' && data <= 'F') << static_cast<int>(data);
    ASSERT_NE(pe, data);

    // The data partition: the tree the WinPE side reads, the image under
    // its catalogue MD5 at exactly its size.
    const std::wstring root = DataRoot(data);
    for (const wchar_t* sub : {L"main", L"config", L"driver", L"upgrades", L"guid", L"image"})
        EXPECT_NE(GetFileAttributesW((root + L"\\" + sub).c_str()), INVALID_FILE_ATTRIBUTES) << ov_test::ToUtf8(sub);
    EXPECT_FALSE(Names(root + L"\\main").empty());
    EXPECT_GT(SizeOf(root + L"\\config\\config.ini"), 0);
    const std::vector<std::wstring> guid = Names(root + L"\\guid");
    ASSERT_EQ(guid.size(), 1u);
    EXPECT_EQ(guid[0].size(), 38u) << ov_test::ToUtf8(guid[0]);
    EXPECT_EQ(guid[0].front(), L'{');
    EXPECT_EQ(Names(root + L"\\driver\\driver"),
              (std::vector<std::wstring>{L"Devices_Win10x64.7z", L"Devices_Win10x64.db"}));
    const std::wstring md5 = base::WideFromUtf8(image.at("md5").get<std::string>());
    EXPECT_EQ(Names(root + L"\\image"), (std::vector<std::wstring>{md5 + L".iso"}));
    EXPECT_EQ(SizeOf(root + L"\\image\\" + md5 + L".iso"), image.at("size").get<int64_t>());

    // The WinPE partition: the package unpacked, the image carrying the
    // drive's identifier and the WinPE-side program.
    const std::wstring peRoot = letters_.Real(std::wstring(1, static_cast<wchar_t>(pe)) + L":");
    EXPECT_GT(SizeOf(peRoot + L"\\bootmgr"), 0);
    const std::string wim = ov_test::ReadFileBytes(peRoot + L"\\pe\\winpe.wim");
    ASSERT_FALSE(wim.empty());
    std::vector<zip_archive::Entry> entries;
    std::string error;
    ASSERT_TRUE(zip_archive::ReadArchive(wim, entries, error)) << error;
    std::vector<std::string> names;
    for (const zip_archive::Entry& e : entries) names.push_back(e.name);
    const auto holds = [&names](const std::string& suffix) {
        for (const std::string& n : names)
            if (n.size() >= suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
                return true;
        return false;
    };
    EXPECT_TRUE(holds("OVSysRefitPE.exe")) << "the WinPE-side program";
    EXPECT_TRUE(holds("pecmd.ini"));

    // Only the chosen stick was written.
    EXPECT_GT(vds_.WriteCount(chosen.number), 0);
    EXPECT_EQ(vds_.WriteCount(1), 0);
    EXPECT_FALSE(sevenZip_->Calls().empty());
}

// The stick pulled while its image is copied: the make ends on the
// drive-missing window, not on a failure of the copy, and writes nothing
// more on the stick; the image is not on it.
TEST_F(UsbMakeDriveTest, AStickPulledDuringTheImageCopyEndsOnTheMissingWindowWithNothingWrittenAfter)
{
    const Stick chosen = PlugTwoSticks();
    std::atomic<int> writesAtPull{-1};
    std::vector<std::wstring> atPull;
    udisk_make::ScopedImageCopyForTesting copy(
        [&](const std::wstring&, const std::wstring& target, LPPROGRESS_ROUTINE, void*, DWORD) -> BOOL {
            writesAtPull = vds_.WriteCount(chosen.number);
            atPull = Names(letters_.Real(target.substr(0, 2) + kRoot));
            Pull(chosen);
            SetLastError(ERROR_DEVICE_NOT_CONNECTED);
            return FALSE;
        });
    const Outcome o = MakeOnChosenStick();
    EXPECT_FALSE(timedOut_);
    EXPECT_EQ(o.result, UDiskRenewStartRenewHandler::kDriveMissing) << ProgramLog();
    EXPECT_EQ(o.finishState, 1);
    EXPECT_TRUE(o.missingShown);
    EXPECT_FALSE(o.finishShown);
    EXPECT_GT(writesAtPull.load(), 0) << "the stick was formatted before the copy";
    EXPECT_FALSE(atPull.empty());
    EXPECT_EQ(Names(DataRoot(o.data)), atPull);
    EXPECT_EQ(vds_.WriteCount(1), 0);
    EXPECT_TRUE(Names(DataRoot(o.data) + L"\\image").empty());
}

// Closing the program (its question confirmed) while the image is copied:
// the copy routine stops the copy, as CopyFileExW then reports, and the make
// ends with one line saying that the cancel stopped the copy, not with a
// failure of it.
TEST_F(UsbMakeDriveTest, ClosingDuringTheImageCopyStopsTheCopyWithoutAFailure)
{
    PlugTwoSticks();
    std::atomic<bool> copying{false};
    std::atomic<DWORD> lastAnswer{PROGRESS_CONTINUE};
    udisk_make::ScopedImageCopyForTesting copy(
        [&](const std::wstring&, const std::wstring&, LPPROGRESS_ROUTINE progress, void* data, DWORD) -> BOOL {
            // CopyFileExW's way: a chunk at a time, each handed to the
            // routine, until it answers PROGRESS_CANCEL.
            LARGE_INTEGER total{}, done{};
            total.QuadPart = 1000;
            for (int chunk = 0; chunk < 6000; ++chunk) {
                done.QuadPart = chunk % 1000;
                lastAnswer = progress(total, done, total, done, 1, CALLBACK_CHUNK_FINISHED, nullptr, nullptr, data);
                copying = true;
                if (lastAnswer == PROGRESS_CANCEL) {
                    SetLastError(ERROR_REQUEST_ABORTED);
                    return FALSE;
                }
                Sleep(10);
            }
            SetLastError(ERROR_TIMEOUT);
            return FALSE;
        });
    EXPECT_EQ(
        Run(L"",
            {Started(), [] { return ShowUsbTab(); }, Arrived(), DrivesListed(2), Choose(L"SanDisk Ultra"),
             Later([] { Click(L"btn_make_boot_udisk"); }), WaitFor([] { return WorkPage() == udisk_renew::kMakePage; }),
             WaitFor([&] { return copying.load(); }),
             [this] {
                 Defer([] { Main()->OnClose(); });
                 return true;
             },
             [] { return false; }},
            120000),
        0);
    EXPECT_FALSE(timedOut_);
    EXPECT_EQ(lastAnswer.load(), static_cast<DWORD>(PROGRESS_CANCEL)) << "the copy was stopped by the close";
    EXPECT_FALSE(BoxesWith(L"是否关闭软件").empty());
    const std::string log = ProgramLog();
    EXPECT_EQ(log.find(ov_test::ToUtf8(L"失败，错误码：1235")), std::string::npos) << "no failure of the copy";
    const std::string stopped = ov_test::ToUtf8(L"任务已取消，停止复制系统镜像：");
    const size_t at = log.find(stopped);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(stopped, at + 1), std::string::npos) << "one line";
    EXPECT_EQ(log.find("[error]", at), std::string::npos) << log.substr(at);
}

// The DISM way with a dism that never ends its mount: closing the program
// (its question confirmed) cancels the make, whose wait ends the tool, so
// the close joins the make's pool long before dism would end by itself; the
// log says once which tool was ended.
TEST_F(UsbMakeDriveTest, ClosingWhileDismHangsOnTheMountEndsTheToolAndTheProgram)
{
    DeleteFileW(sevenZip_->ExePath().c_str());
    const ov_test::FakeToolCopy sevenZip = tools_->Add7z(tools_->Folders().system32);
    sevenZip.SetMode(letters_.ModeLines());
    const ov_test::FakeToolCopy dism = tools_->AddDism(tools_->Folders().system32);
    dism.SetMode(letters_.ModeLines() + "hang=1\n");
    PlugTwoSticks();
    std::optional<ov_test::ToolCall> mount;
    ULONGLONG closedAt = 0;
    EXPECT_EQ(
        Run(L"",
            {Started(), [] { return ShowUsbTab(); }, Arrived(), DrivesListed(2), Choose(L"SanDisk Ultra"),
             Later([] { Click(L"btn_make_boot_udisk"); }), WaitFor([] { return WorkPage() == udisk_renew::kMakePage; }),
             WaitFor([&] { return (mount = ov_test::WaitForRunningCall(dism, 0)).has_value(); }),
             [&] {
                 closedAt = GetTickCount64();
                 Defer([] { Main()->OnClose(); });
                 return true;
             },
             [] { return false; }},
            120000),
        0);
    const ULONGLONG closeMs = GetTickCount64() - closedAt;
    EXPECT_FALSE(timedOut_);
    ASSERT_TRUE(mount);
    EXPECT_NE(mount->commandLine.find(L"/mount-image"), std::wstring::npos);
    EXPECT_LT(closeMs, ov_test::kWaitShortOfFakeHangMs) << "the close waited for dism";
    EXPECT_TRUE(ov_test::ProcessGoneOrEnd(mount->processId)) << "dism still ran";
    EXPECT_FALSE(BoxesWith(L"是否关闭软件").empty());
    const std::string log = ProgramLog();
    const std::string ended = ov_test::ToUtf8(L"任务已取消，结束外部程序：");
    const size_t at = log.find(ended);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(ended, at + 1), std::string::npos) << "one line";
    EXPECT_NE(log.find("dism.exe", at), std::string::npos);
    EXPECT_EQ(log.find(ov_test::ToUtf8(L"Dism MountImage失败")), std::string::npos);
}

}  // namespace
}  // namespace usb_test
