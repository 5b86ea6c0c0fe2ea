// The WinPE preparation job on its own thread, over the fake dism.exe: what
// it leaves in the work folder and the PE folder, the marker shared by both
// and the identifier, the failures that show a page and those that are only
// logged, a cancel, and an exception carried to the waiting task.
#include "UI/online/OnlinePePreparation.h"
#include "UI/startup/ProgramEnvironment.h"
#include "tests/UI/winpe/WinPeTestSupport.h"
#include "tests/fakes/DriveLetterFolders.h"
#include "tests/fakes/FakeTools.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <stdexcept>

namespace {

using namespace winpe_test;
using Outcome = PePreparationJob::Outcome;

class PreparationTest : public testing::Test {
public:
    void SetUp() override
    {
        // A computer without network adapters: no driver backup.
        ProgramEnvironment env = CurrentProgramEnvironment();
        env.enumNetworkAdapters = [](std::vector<NetAdapterInfo>&) { return 0u; };
        SetCurrentProgramEnvironment(env);
        // The job is given the drive paths of a real machine; the system
        // drive and the work drive are folders of the test, and the test's
        // own folders (the installation, the tools) stay where they are.
        seamMap = letters.Map();
        wchar_t temp[MAX_PATH + 1] = {};
        seamMap.kept.push_back(std::wstring(temp, GetTempPathW(MAX_PATH + 1, temp)));
        seam.emplace(seamMap);
        dism.SetMode(path_seam::FormatDriveFolders(seamMap));
        Lay();
        // The machine id that goes into the copied config.ini.
        base::UniqueRegKey mid;
        ASSERT_EQ(RegCreateKeyExW(user.Handle(), L"Software\\KrMid", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, mid.put(),
                                  nullptr),
                  ERROR_SUCCESS);
        const wchar_t id[] = L"0f1e2d3c-4b5a6978-8796a5b4-c3d2e1f0";
        RegSetValueExW(mid.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(id), sizeof(id));
    }
    void TearDown() override
    {
        seam.reset();
        SetCurrentProgramEnvironment(WindowsProgramEnvironment(GetModuleHandleW(nullptr)));
    }

    // A work folder and a PE folder as the environment test lays them out,
    // with the two WinPE resources downloaded.
    void Lay()
    {
        ov_test::RemoveTree(work.Real());
        ov_test::RemoveTree(pe.Real());
        ASSERT_TRUE(CreateDirectoryW(work.Real().c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW(pe.Real().c_str(), nullptr));
        for (const wchar_t* sub : {L"pe", L"image", L"main", L"config", L"driver", L"guid", L"upgrades"})
            ASSERT_TRUE(CreateDirectoryW(work.Join(sub).c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW(pe.Join(L"guid").c_str(), nullptr));
        ASSERT_TRUE(ov_test::WriteFileBytes(work.Join(L"pe\\OVWinPE_v2.3_online.wim"), WinPeImage()));
        ASSERT_TRUE(ov_test::WriteFileBytes(work.Join(L"pe\\boot.sdi"), std::string(4096, '\x5A')));
    }

    PeInstallation Pe() const
    {
        PeInstallation i = install.Pe();
        i.currentUser = user.Handle();
        return i;
    }
    Outcome RunJob(RecordingHost& h, PeResourceFiles f)
    {
        task_scheduler::Context context;
        PePreparationJob job(context, h, PePreparationPaths::For(work.Path(), pe.Path()), Win10Image(), f, Pe());
        EXPECT_EQ(context.jobs.size(), 1u);
        const Outcome outcome = job.Wait();
        EXPECT_EQ(job.SuccessFlag()->load(), outcome == Outcome::Succeeded);
        error = job.Error();
        return outcome;
    }
    Outcome RunJob() { return RunJob(host, files); }

    Installation install;
    ov_test::ScratchRegistryKey user{L"hkcu"};
    ov_test::FakeSystemFolders sys{install.ProgramFolder()};
    ov_test::FakeToolCopy dism = sys.AddDism(sys.Folders().system32);
    ov_test::DriveLetterFolders letters{L"CD"};
    path_seam::DriveFolders seamMap;
    std::optional<path_seam::ScopedDriveFolders> seam;
    // The folders by their drive paths; Join gives where the test finds them.
    struct Folder {
        const ov_test::DriveLetterFolders& letters;
        std::wstring drivePath;
        std::wstring Path() const { return drivePath; }
        std::wstring Real() const { return letters.Real(drivePath); }
        std::wstring Join(const std::wstring& name) const { return letters.Real(drivePath + L"\\" + name); }
    };
    Folder work{letters, L"D:\\$$OVSysRefitTeluroLy$$"};
    Folder pe{letters, L"C:\\$$OVSysRefitTeluroLyPE$$"};
    PeResourceFiles files{L"OVWinPE_v2.3_online.wim", L"boot.sdi", 9};
    RecordingHost host;
    std::exception_ptr error;
};

TEST_F(PreparationTest, TheJobLeavesTheMarkersTheFilesAndTheCustomizedImage)
{
    ASSERT_EQ(RunJob(), Outcome::Succeeded);
    EXPECT_TRUE(host.Pages().empty());
    EXPECT_EQ(host.doneCount, 9);

    // One marker, of the same name in both folders, named in the identifier.
    const std::vector<std::wstring> markers = ov_test::FolderNames(work.Join(L"guid"));
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(ov_test::FolderNames(pe.Join(L"guid")), markers);
    EXPECT_EQ(markers[0].size(), 38u);
    EXPECT_EQ(ov_test::ReadFileBytes(work.Join(L"guid\\" + markers[0])), "");
    const auto image = ImageFiles(pe.Join(L"OVWinPE_v2.3_online.wim"));
    ASSERT_TRUE(image.count("Program Files/OVPE/identifier"));
    EXPECT_EQ(DecodeIdentifier(image.at("Program Files/OVPE/identifier"))["Guid"], ov_test::ToUtf8(markers[0]));
    EXPECT_EQ(image.at("Program Files/OVPE/OVSysRefitPE.exe"), kProgramX64);
    // The downloaded WIM stays as it came; the boot file is copied as it is.
    EXPECT_EQ(ov_test::ReadFileBytes(work.Join(L"pe\\OVWinPE_v2.3_online.wim")), WinPeImage());
    EXPECT_EQ(ov_test::ReadFileBytes(pe.Join(L"boot.sdi")), std::string(4096, '\x5A'));

    // The installation and its settings, with this machine's id.
    EXPECT_EQ(ov_test::ReadFileBytes(work.Join(L"main\\Program\\OVSysRefitTeluroLy.exe")), "MZ program");
    EXPECT_EQ(ov_test::ReadFileBytes(work.Join(L"main\\x86\\OVSysRefitPE.exe")), kProgramX86);
    wchar_t mid[64] = {};
    GetPrivateProfileStringW(L"App", L"krmid", L"", mid, 64, work.Join(L"config\\config.ini").c_str());
    EXPECT_STREQ(mid, L"0f1e2d3c-4b5a6978-8796a5b4-c3d2e1f0");
    EXPECT_TRUE(ov_test::FileExists(work.Join(L"config\\appset.ini")));
    EXPECT_EQ(dism.Calls().size(), 2u);

    // A second run, the 7-Zip way: a new marker, the old one gone with its
    // folder, and the image copied and customised afresh.
    const ov_test::FakeToolCopy sevenZip = sys.Add7z(install.ProgramFolder());
    sevenZip.SetMode(path_seam::FormatDriveFolders(seamMap));
    RecordingHost again;
    ASSERT_EQ(RunJob(again, files), Outcome::Succeeded);
    const std::vector<std::wstring> second = ov_test::FolderNames(work.Join(L"guid"));
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(second[0], markers[0]);
    EXPECT_EQ(ov_test::FolderNames(pe.Join(L"guid")), second);
    const auto again7z = ImageFiles(pe.Join(L"OVWinPE_v2.3_online.wim"));
    ASSERT_TRUE(again7z.count("Program Files/OVPE/identifier"));
    EXPECT_EQ(DecodeIdentifier(again7z.at("Program Files/OVPE/identifier"))["Guid"], ov_test::ToUtf8(second[0]));
    EXPECT_EQ(sevenZip.Calls().size(), 2u);
    EXPECT_EQ(dism.Calls().size(), 2u);
    // Nothing reached the real drives' roots.
    EXPECT_FALSE(ov_test::DirExists(L"C:\\$$OVSysRefitTeluroLyPE$$"));
}

TEST_F(PreparationTest, FailuresThatShowAPageAndFailuresThatAreOnlyLogged)
{
    const struct {
        const char* what;
        std::function<void(PreparationTest&)> setup;
        const wchar_t* page;  // null: the job succeeds
    } cases[] = {
        {"WIM not downloaded",
         [](PreparationTest& t) { DeleteFileW(t.work.Join(L"pe\\OVWinPE_v2.3_online.wim").c_str()); },
         L"复制PE镜像到系统分区失败！"},
        {"boot file not downloaded", [](PreparationTest& t) { DeleteFileW(t.work.Join(L"pe\\boot.sdi").c_str()); },
         L"复制Boot.sdi到系统分区失败！"},
        {"a file where the work marker folder goes",
         [](PreparationTest& t) {
             RemoveDirectoryW(t.work.Join(L"guid").c_str());
             ov_test::WriteFileBytes(t.work.Join(L"guid"), "x");
         },
         L"创建工作目录GUID文件失败！"},
        {"a file where the PE marker folder goes",
         [](PreparationTest& t) {
             RemoveDirectoryW(t.pe.Join(L"guid").c_str());
             ov_test::WriteFileBytes(t.pe.Join(L"guid"), "x");
         },
         L"创建系统分区GUID文件失败！"},
        {"no appset.ini to copy",
         [](PreparationTest& t) { DeleteFileW(t.install.root.Join(L"data\\appset.ini").c_str()); }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Lay();
        c.setup(*this);
        ov_test::WriteFileBytes(dism.File(L"dism_calls.txt"), "");
        RecordingHost fresh;
        const Outcome outcome = RunJob(fresh, files);
        if (!c.page) {
            EXPECT_EQ(outcome, Outcome::Succeeded);
            EXPECT_TRUE(fresh.Pages().empty());
            continue;
        }
        EXPECT_EQ(outcome, Outcome::Failed);
        EXPECT_EQ(fresh.Pages(), std::vector<std::wstring>{c.page});
        EXPECT_EQ(fresh.doneCount, -1);
        // Nothing of the image was touched.
        EXPECT_TRUE(dism.Calls().empty());
    }
}

// A tool that never ends does not hold a cancelled job: cancelled while
// dism hangs on the mount (the DISM way) or 7-Zip on adding a tree (the
// 7-Zip way, on the job's runner), the job ends without a page, long before
// the hanging tool would end by itself, and the tool's process is gone.
TEST_F(PreparationTest, ACancelWhileAToolHangsEndsTheJobAtOnce)
{
    for (const bool sevenZipWay : {false, true}) {
        SCOPED_TRACE(sevenZipWay ? "7-Zip way" : "DISM way");
        Lay();
        std::optional<ov_test::FakeToolCopy> sevenZip;
        if (sevenZipWay) {
            sevenZip.emplace(sys.Add7z(install.ProgramFolder()));
            sevenZip->SetMode(path_seam::FormatDriveFolders(seamMap) + "hang=1\n");
        } else {
            dism.SetMode(path_seam::FormatDriveFolders(seamMap) + "hang=1\n");
        }
        RecordingHost fresh;
        std::future<Outcome> job = std::async(std::launch::async, [&] { return RunJob(fresh, files); });
        const std::optional<ov_test::ToolCall> call = ov_test::WaitForRunningCall(sevenZipWay ? *sevenZip : dism);
        ASSERT_TRUE(call);
        fresh.cancelled = true;
        EXPECT_EQ(job.wait_for(std::chrono::milliseconds(ov_test::kWaitShortOfFakeHangMs)), std::future_status::ready)
            << "the job waits for the tool";
        EXPECT_TRUE(ov_test::ProcessGoneOrEnd(call->processId)) << "the hanging tool still ran";
        EXPECT_EQ(job.get(), Outcome::Failed);
        EXPECT_TRUE(fresh.Pages().empty());
        dism.SetMode(path_seam::FormatDriveFolders(seamMap));
        if (sevenZip) DeleteFileW(sevenZip->ExePath().c_str());
    }
}

TEST_F(PreparationTest, ACancelEndsSilentlyAndAThrowReachesTheWaitingTask)
{
    host.cancelled = true;
    EXPECT_EQ(RunJob(), Outcome::Failed);
    EXPECT_TRUE(host.Pages().empty());
    EXPECT_TRUE(ov_test::FolderNames(work.Join(L"guid")).empty());

    // No dism.exe at mount time: the job ends by its exception.
    DeleteFileW(dism.ExePath().c_str());
    RecordingHost other;
    EXPECT_EQ(RunJob(other, files), Outcome::Threw);
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), std::runtime_error);
    EXPECT_TRUE(other.Pages().empty());
}

}  // namespace
