// The boot-drive make over a virtual stick, the path seam's folders and the
// fake 7z and dism: the tree it writes on the data partition, WinPE on the
// WinPE partition with its identifier, installer, script and wallpapers,
// the image copy and its checks, every failure with the result it shows,
// and the drive pulled, swapped or its letter moved at each point where the
// make writes again.
#include "BLL/access/FileIni.h"
#include "UI/udisk/ImageCopy.h"
#include "app/StringUtil.h"
#include "tests/UI/udisk/MakeTestSupport.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>

namespace {

using namespace udisk_test;
using ov_test::FakeToolCopy;

// The statuses in the order the make shows them. The 7-Zip test compares the whole list, so an
// extra, missing or moved status fails it. ACancelDuringAStepStartsNoLaterStep repeats the first
// seven as its points to cancel at, so a change here has to be made there too.
const std::wstring kStatuses7z[] = {L"拷贝主程序中", L"加载系统补丁中", L"拷贝网卡驱动中", L"生成GUID中",
                                    L"提取WinPE中",  L"挂载WinPE中",    L"生成标识符中",   L"拷贝系统镜像中"};

// Gives the raw little-endian bytes, two for each code unit and no terminator: "L" becomes 4C 00.
// No byte order mark is added, so callers that need one put it in front themselves, as SetUp does
// in two ways: as bytes before the result and as the character FEFF inside the text.
std::string Utf16(const std::wstring& text)
{
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

std::wstring IniValue(const std::wstring& path, const wchar_t* key)
{
    CFileIni ini;
    ini.SetFilePath(path);
    ini.SetSection(L"App");
    return ini.GetString(key, L"<none>");
}

// GoogleTest builds a new fixture for each test, so env is fresh at the start of every one. Inside
// a test it is shared: loops that keep using env have to clear the data partition and restore
// deleted files between passes, and tests whose change to the stick cannot be taken back build a
// MakeEnvironment of their own in each pass.
class MakeTaskTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The script starts with a byte order mark because the make has to insert its own line
        // after the mark and before "LOGO 1". ExpectWinPeOnDrive compares the exact bytes of the
        // outcome.
        env.oldScript = "\xFF\xFE" + Utf16(L"LOGO 1\r\n");
        // The user's ids, which stay on this computer.
        std::wstring ini = L"\xFEFF[App]\r\nsid=7788\r\nuserid=u-42\r\nkrmid=K-9\r\nchannel=store\r\n";
        ASSERT_TRUE(ov_test::WriteFileBytes(env.install.root.Join(L"data\\config.ini"), Utf16(ini)));
    }

    // Where 7z.exe lies decides the way the make takes: beside the program it edits the WIM with
    // 7-Zip, otherwise it mounts it with DISM. The fake runs as a process of its own, so the drive
    // map goes to it in its mode text. The program file stays when the returned object is gone:
    // some tests drop the object at once and still rely on the tool.
    FakeToolCopy SevenZipBesideTheProgram()
    {
        FakeToolCopy copy = env.sys.Add7z(env.install.ProgramFolder());
        copy.SetMode(env.ToolMap() + "pause_ms=0\n");
        return copy;
    }
    // The DISM way: 7z.exe only where the locator finds it, not beside the
    // program.
    std::pair<FakeToolCopy, FakeToolCopy> DismWay()
    {
        FakeToolCopy sevenZip = env.sys.Add7z(env.sys.Folders().system32);
        sevenZip.SetMode(env.ToolMap() + "pause_ms=0\n");
        FakeToolCopy dism = env.sys.AddDism(env.sys.Folders().system32);
        dism.SetMode(env.ToolMap() + "pause_ms=0\n");
        // 7-Zip comes first and DISM second; callers take the pair apart by position.
        return {sevenZip, dism};
    }

    // Both ways end in this same check, so whichever tool edits the WIM, the drive must hold the
    // same content. The marker is the name of the file in the guid folder of the data partition,
    // and the identifier inside the WIM must carry the same value, which ties the two partitions
    // together.
    void ExpectWinPeOnDrive(const std::wstring& marker)
    {
        EXPECT_EQ(ov_test::ReadFileBytes(env.Real(L"P:\\bootmgr")), "the boot manager");
        EXPECT_EQ(ov_test::ReadFileBytes(env.Real(L"P:\\boot\\bcd")), "bcd");
        const auto files = winpe_test::ImageFiles(env.Real(L"P:\\pe\\winpe.wim"));
        // Stops this helper before the lookup below, since at() throws on a missing key. A failed
        // ASSERT leaves only the helper, and the calling test goes on.
        ASSERT_TRUE(files.count("Program Files/OVPE/identifier"));
        const nlohmann::json id = winpe_test::DecodeIdentifier(files.at("Program Files/OVPE/identifier"));
        EXPECT_EQ(id["Guid"], ov_test::ToUtf8(marker));
        EXPECT_EQ(id["WinPERunType"], 2);
        EXPECT_EQ(id["ArchType"], 2);
        EXPECT_EQ(id["InstallSystemType"], 1);
        // Only the file name is recorded, without a drive letter or folder.
        EXPECT_EQ(id["ImagePath"], std::string(kImageMd5) + ".esd");
        EXPECT_EQ(id["ProductSellID"], "7788");
        EXPECT_EQ(files.at("Program Files/OVPE/OVSysRefitPE.exe"), winpe_test::kProgramX64);
        // The wallpapers keep their .jpg names while their content is read as PNG, so the check is
        // on the data and its size, not on the extension.
        EXPECT_EQ(winpe_test::PngSize(files.at("Windows/Web/Wallpaper/Windows/img0.jpg")),
                  (std::pair<uint32_t, uint32_t>{1920, 1080}));
        EXPECT_EQ(winpe_test::PngSize(files.at("Windows/Web/Wallpaper/Windows/img1.jpg")),
                  (std::pair<uint32_t, uint32_t>{1920, 1080}));
        // The product name line sits between the mark and the old script. A line written before
        // the mark, a second mark, or a lost "LOGO 1" would each break this comparison.
        EXPECT_EQ(files.at("Windows/System32/pecmd.ini"),
                  "\xFF\xFE" + Utf16(L"SET OvProductName=Osvin一键系统重装(联运版)\r\nLOGO 1\r\n"));
        EXPECT_EQ(files.count("Windows/System32/winpeshl.ini"), 1u) << "WinPE's own files stay";
    }

    void ExpectDataTree(const std::wstring& marker)
    {
        const std::wstring root = env.Real(L"D:\\$$OVSysRefitTeluroLy$$");
        EXPECT_EQ(ov_test::ReadFileBytes(root + L"\\main\\Program\\OVSysRefitTeluroLy.exe"), "MZ program");
        EXPECT_EQ(ov_test::ReadFileBytes(root + L"\\main\\x64\\OVSysRefitPE.exe"), winpe_test::kProgramX64);
        const std::wstring ini = root + L"\\config\\config.ini";
        EXPECT_EQ(IniValue(ini, L"userid"), L"<none>");
        EXPECT_EQ(IniValue(ini, L"krmid"), L"<none>");
        // Two keys of the same section survive, so leaving out the whole settings file, or its
        // whole section, would not do: the make has to remove userid and krmid one by one.
        EXPECT_EQ(IniValue(ini, L"sid"), L"7788");
        EXPECT_EQ(IniValue(ini, L"channel"), L"store");
        EXPECT_EQ(ov_test::FolderNames(root + L"\\upgrades").size(), 4u);
        EXPECT_EQ(ov_test::ReadFileBytes(root + L"\\upgrades\\KB2990941-x64.msu"), "KB2990941-x64.msu");
        EXPECT_EQ(ov_test::ReadFileBytes(root + L"\\driver\\driver\\Devices_Win7x64_db.db"), "driver db");
        // The folder must hold the new marker and nothing else. A marker left from an earlier make
        // would fail here, which is what the {OLD} file in the 7-Zip test is for.
        EXPECT_EQ(ov_test::FolderNames(root + L"\\guid"), std::vector<std::wstring>{marker});
        const std::wstring copied = root + L"\\image\\" + Utf8ToWide(std::string(kImageMd5) + ".esd");
        EXPECT_EQ(ov_test::ReadFileBytes(copied),
                  ov_test::ReadFileBytes(env.WorkPath(L"image\\" + Utf8ToWide(std::string(kImageMd5) + ".esd"))));
    }

    MakeEnvironment env;
};

TEST_F(MakeTaskTest, SevenZipWayWritesTheWholeDrive)
{
    const FakeToolCopy sevenZip = SevenZipBesideTheProgram();
    // DISM can be found as well, so its empty call list further down shows that 7-Zip beside the
    // program is preferred, and not merely that there was no DISM to run.
    const FakeToolCopy dism = env.sys.AddDism(env.sys.Folders().system32);
    env.LayOutWork();
    // A make before this one left its tree: main is replaced, guid emptied,
    // the image replaced.
    const std::wstring root = env.Real(L"D:\\$$OVSysRefitTeluroLy$$");
    ASSERT_TRUE(CreateDirectoryW(root.c_str(), nullptr));
    for (const wchar_t* f : {L"\\main", L"\\guid", L"\\image"})
        ASSERT_TRUE(CreateDirectoryW((root + f).c_str(), nullptr));
    ASSERT_TRUE(ov_test::WriteFileBytes(root + L"\\main\\stale.txt", "old"));
    ASSERT_TRUE(ov_test::WriteFileBytes(root + L"\\guid\\{OLD}", ""));
    ASSERT_TRUE(
        ov_test::WriteFileBytes(root + L"\\image\\" + Utf8ToWide(std::string(kImageMd5) + ".esd"), "old image"));

    const MakeResult make = RunMake(env);
    EXPECT_EQ(make.host->Result(), L"finish");
    EXPECT_EQ(make.host->Statuses(), std::vector<std::wstring>(std::begin(kStatuses7z), std::end(kStatuses7z)));
    EXPECT_EQ(make.stagePercent, 100);
    EXPECT_EQ(make.copyPercent, 100);
    ExpectDataTree(make.marker);
    EXPECT_FALSE(ov_test::FileExists(root + L"\\main\\stale.txt"));
    ExpectWinPeOnDrive(make.marker);
    // Nothing local is left: the unpack and the staging folder are gone.
    EXPECT_EQ(ov_test::FolderNames(env.WorkPath(L"pe")), std::vector<std::wstring>{L"OVWinPE_v2.3_udisk.7z"});
    EXPECT_TRUE(dism.Calls().empty());
    // The unpack, the script out of the WIM and the trees into it.
    const auto calls = sevenZip.Calls();
    // The count is asserted first because the lines below index the calls. Their order matters
    // too: the script has to come out of the WIM before the changed one can go back in with the
    // other trees.
    ASSERT_EQ(calls.size(), 3u);
    // Searching backwards from position 0 can only match at the very start, so this is a test for
    // a prefix. In the literal four backslashes mean two: the unpack command carries its paths
    // with doubled separators, while the adding command below has single ones.
    EXPECT_EQ(calls[0].commandLine.rfind(L"7z.exe x \"W:\\\\$$OVSysRefitTeluroLy$$\\\\pe\\\\OVWinPE_v2.3_udisk.7z\" "
                                         L"-o\"W:\\\\$$OVSysRefitTeluroLy$$\\\\pe\\\\winpe\" -bsp1 -y",
                                         0),
              0u)
        << ov_test::ToUtf8(calls[0].commandLine);
    EXPECT_NE(calls[1].commandLine.find(L"\"Windows\\System32\\pecmd.ini\" -aoa"), std::wstring::npos);
    EXPECT_NE(calls[2].commandLine.find(L"7z.exe a \"W:\\$$OVSysRefitTeluroLy$$\\pe\\winpe\\pe\\winpe.wim\" -o\\ "),
              std::wstring::npos);
    // Pauses on the program clock: the start, the identifier, the finish
    // and the side task's 100 steps.
    EXPECT_GE(env.waits.size(), 103u);
}

TEST_F(MakeTaskTest, DismWayMountsOnTheStagingFolderAndCommits)
{
    auto [sevenZip, dism] = DismWay();
    env.LayOutWork();
    const MakeResult make = RunMake(env);
    EXPECT_EQ(make.host->Result(), L"finish");
    ExpectDataTree(make.marker);
    ExpectWinPeOnDrive(make.marker);
    // Unpacked straight onto the WinPE partition by the 7z.exe the locator
    // found in System32.
    ASSERT_EQ(sevenZip.Calls().size(), 1u);
    // The target is the root of the WinPE partition, written as P: with two backslashes. Under the
    // usual Windows argument rules a single backslash before the closing quote would turn that
    // quote into text, and the switches after it would run into the path.
    EXPECT_NE(sevenZip.Calls()[0].commandLine.find(L"-o\"P:\\\\\" -bsp1 -y"), std::wstring::npos);
    const auto calls = dism.Calls();
    // The mount comes first and the commit second. The WIM is edited where it already lies on P:,
    // so the changes reach the drive only through the commit.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[0].commandLine.find(L"/mount-image"), std::wstring::npos);
    EXPECT_NE(calls[0].commandLine.find(L"P:\\pe\\winpe.wim"), std::wstring::npos);
    EXPECT_NE(calls[1].commandLine.find(L"/commit"), std::wstring::npos);
    // The committed mount folder is empty and removed.
    EXPECT_EQ(ov_test::FolderNames(env.WorkPath(L"pe")), std::vector<std::wstring>{L"OVWinPE_v2.3_udisk.7z"});
}

// A work folder without an exact form in the ANSI code page, in which the
// mount's and 7-Zip's command lines carry the staging folder: neither runs
// (the unpack before them takes its paths as UTF-16); each way ends on the
// failure of the step that would have run it.
TEST_F(MakeTaskTest, AStagingFolderWithoutAnExactAnsiFormRunsNoCommandThatCarriesIt)
{
    // The Thai letter U+0E01 has no form in code page 936, which is what makes the folder name
    // inexact. In a code page that has the letter, such as 874, the conversion would succeed and
    // the test would show nothing, so it stops here instead.
    ASSERT_EQ(GetACP(), 936u) << "the test prefix runs in code page 936";
    const std::wstring work = L"W:\\$$OVSysRefitTeluroLy$$\u0E01";
    for (const bool sevenZipWay : {true, false}) {
        SCOPED_TRACE(sevenZipWay ? "7-Zip way" : "DISM way");
        ov_test::RemoveTree(env.letters.Root(L'D') + L"\\$$OVSysRefitTeluroLy$$");
        // Both passes share env, and MoveFileW fails when its target exists, so the folder renamed
        // in the first pass has to go before the second one renames again.
        ov_test::RemoveTree(env.Real(work));
        env.LayOutWork();
        ASSERT_TRUE(MoveFileW(env.WorkPath(L"").c_str(), env.Real(work).c_str()));
        udisk_make::UDiskMakeInput in = env.Input();
        // LayOutWork fills the usual work folder, which was then renamed as a whole. The input
        // still names the old path, so it is pointed at the new one by hand.
        in.workFolder = work;
        if (sevenZipWay) {
            const FakeToolCopy sevenZip = SevenZipBesideTheProgram();
            EXPECT_EQ(RunMake(env, {}, in).host->Result(), L"failure:修改PE内部数据失败！");
            const auto calls = sevenZip.Calls();
            ASSERT_EQ(calls.size(), 1u) << "the unpack alone";
            EXPECT_NE(calls[0].commandLine.find(L"\u0E01\\\\pe\\\\OVWinPE_v2.3_udisk.7z"), std::wstring::npos);
            // A 7z.exe left beside the program would send the second pass the 7-Zip way again, and
            // DISM would never be tried.
            DeleteFileW(sevenZip.ExePath().c_str());
        } else {
            const auto [sevenZip, dism] = DismWay();
            EXPECT_EQ(RunMake(env, {}, in).host->Result(), L"common:路径无法用ANSI代码页准确表示");
            EXPECT_EQ(sevenZip.Calls().size(), 1u) << "the unpack alone";
            EXPECT_TRUE(dism.Calls().empty());
        }
    }
}

TEST_F(MakeTaskTest, ImageCopyFailuresAndSizes)
{
    SevenZipBesideTheProgram();
    env.LayOutWork();
    const int64_t size = env.imageBytes;
    // Each row pairs what lies at the target with what the copy call reports. A reported success
    // is not enough: one byte less or one byte more than the catalogue's size ends in the same
    // copy failure as a refused access. Only a full disk gets the message about space, so the make
    // has to look at the error code and not just at the returned FALSE.
    const struct {
        const char* what;
        int64_t written;  // bytes the copy leaves at the target
        DWORD error;      // 0: the copy reports success
        const wchar_t* result;
    } cases[] = {
        {"the data partition fills up", size / 2, ERROR_DISK_FULL, L"failure:U盘主数据分区空间不足"},
        {"a copy that ends short", size - 1, 0, L"failure:拷贝镜像到U盘失败"},
        {"a copy larger than the catalogue says", size + 1, 0, L"failure:拷贝镜像到U盘失败"},
        {"another copy error", 0, ERROR_ACCESS_DENIED, L"failure:拷贝镜像到U盘失败"},
        {"exactly the catalogue's size", size, 0, L"finish"},
    };
    for (const auto& c : cases) {
        udisk_make::ScopedImageCopyForTesting copy([&c, &env = env](const std::wstring& source,
                                                                    const std::wstring& target, LPPROGRESS_ROUTINE,
                                                                    void*, DWORD flags) {
            EXPECT_EQ(flags, static_cast<DWORD>(COPY_FILE_NO_BUFFERING));
            EXPECT_EQ(source, L"W:\\$$OVSysRefitTeluroLy$$\\image\\" + Utf8ToWide(std::string(kImageMd5) + ".esd"));
            // The rows write to one and the same target, so a file from the row before could still
            // lie here. It must be gone when the next copy begins.
            EXPECT_FALSE(ov_test::FileExists(env.Real(target))) << "an earlier image is deleted first";
            // Only the row with the refused access, 0 bytes and an error, creates no file at all.
            // The full disk leaves half an image behind and still reports its error.
            if (c.written > 0 || c.error == 0)
                ov_test::WriteFileBytes(env.Real(target), std::string(static_cast<size_t>(c.written), 'i'));
            if (c.error == 0) return TRUE;
            // Set as the last thing before the return, so that no other call can overwrite the
            // code the make reads to tell a full disk from another error.
            SetLastError(c.error);
            return FALSE;
        });
        const MakeResult make = RunMake(env);
        EXPECT_EQ(make.host->Result(), c.result) << c.what;
    }
}

// Calls the progress routine directly, without copying a file. The context carries a pointer to
// the percent and the task whose cancel flag the routine looks at, so both have to outlive the
// calls.
TEST_F(MakeTaskTest, TheCopyRoutineSetsThePercentAndStopsWhenCancelled)
{
    std::atomic<int32_t> percent{0};
    auto task = std::make_shared<task_scheduler::Context>();
    udisk_make::UDiskMakeTask::CopyProgressContext context{&percent, task};
    LARGE_INTEGER total{}, done{};
    total.QuadPart = 3000;
    done.QuadPart = 1000;
    EXPECT_EQ(udisk_make::UDiskMakeTask::OnCopyImageProgress(total, done, CALLBACK_CHUNK_FINISHED, &context),
              static_cast<DWORD>(PROGRESS_CONTINUE));
    // 1000 of 3000 bytes is 33.3 percent, stored as the whole number 33.
    EXPECT_EQ(percent.load(), 33);
    done.QuadPart = 3000;
    EXPECT_EQ(udisk_make::UDiskMakeTask::OnCopyImageProgress(total, done, CALLBACK_STREAM_SWITCH, &context),
              static_cast<DWORD>(PROGRESS_CONTINUE));
    // The call before passed 3000 of 3000 bytes, which would have given 100 had a stream switch
    // been counted.
    EXPECT_EQ(percent.load(), 33) << "only a finished chunk counts";
    task->cancel = 1;
    EXPECT_EQ(udisk_make::UDiskMakeTask::OnCopyImageProgress(total, done, CALLBACK_CHUNK_FINISHED, &context),
              static_cast<DWORD>(PROGRESS_CANCEL));
    // The call that answers with a cancel still stores its percent first: the same 3000 of 3000
    // bytes, now as a finished chunk, move it from 33 to 100.
    EXPECT_EQ(percent.load(), 100);
}

TEST_F(MakeTaskTest, FailuresOfTheSevenZipWay)
{
    SevenZipBesideTheProgram();
    const struct {
        const char* what;
        std::function<void(MakeEnvironment&, udisk_make::UDiskMakeInput&)> arrange;
        std::string sevenZipMode;
        const wchar_t* result;
    } cases[] = {
        {"the data root is a file",
         [](MakeEnvironment& e, udisk_make::UDiskMakeInput&) {
             // A plain file under the root's name keeps the folder from being created.
             ov_test::WriteFileBytes(e.Real(L"D:\\$$OVSysRefitTeluroLy$$"), "x");
         },
         "", L"failure:创建U盘根目录失败！"},
        {"no WinPE package in the work folder",
         [](MakeEnvironment& e, udisk_make::UDiskMakeInput&) {
             DeleteFileW(e.WorkPath(L"pe\\OVWinPE_v2.3_udisk.7z").c_str());
         },
         "", L"failure:无法找到PE镜像文件"},
        {"the unpack fails", nullptr, "fail_match=-bsp1\n", L"failure:解压PE镜像到U盘出错"},
        {"the package holds no WIM", [](MakeEnvironment& e, udisk_make::UDiskMakeInput&) { e.LayOutWork({}, false); },
         "", L"failure:无法找到PE镜像文件"},
        {"no installer program for the image's architecture",
         [](MakeEnvironment& e, udisk_make::UDiskMakeInput&) {
             DeleteFileW(e.install.root.Join(L"x64\\OVSysRefitPE.exe").c_str());
         },
         "", L"failure:复制PE程序失败！"},
        {"the script's extraction fails", nullptr, "fail_match=pecmd.ini\n", L"failure:修改PE内部数据失败！"},
        {"adding the trees to the WIM fails", nullptr, "fail_match= -o\\ \n", L"failure:修改PE内部数据失败！"},
        {"a patch the download step does not have",
         [](MakeEnvironment&, udisk_make::UDiskMakeInput& in) { in.resources.erase("win7-fix-KB4474419-v3-x64"); }, "",
         L"failure:U盘启动盘制作失败！"},
        {"a resource whose name leaves its folder",
         [](MakeEnvironment&, udisk_make::UDiskMakeInput& in) {
             // The name climbs two folders up. It ends in the general failure text and not in the
             // one for a package that was not found, although a package does lie in the work
             // folder.
             in.resources["OVWinPE_v2.3_udisk"].file_name = "..\\..\\OVWinPE_v2.3_udisk.7z";
         },
         "", L"failure:U盘启动盘制作失败！"},
    };
    for (const auto& c : cases) {
        MakeEnvironment& e = env;
        // After the first row this path is a plain file and after others a folder, so both ways of
        // removing it are tried. Whichever does not apply has nothing to do.
        ov_test::RemoveTree(e.letters.Root(L'D') + L"\\$$OVSysRefitTeluroLy$$");
        DeleteFileW((e.letters.Root(L'D') + L"\\$$OVSysRefitTeluroLy$$").c_str());
        e.LayOutWork();
        // Puts back the program that one of the rows deletes; without it the rows after that one
        // would all end in the failure to copy the installer.
        ov_test::WriteFileBytes(e.install.root.Join(L"x64\\OVSysRefitPE.exe"), winpe_test::kProgramX64);
        // The tool is set up anew with its full mode text in each pass, so a fail_match from the
        // row before does not linger.
        FakeToolCopy sevenZip(e.install.ProgramFolder(), L"7z.exe", ov_test::BuiltFake7zPath(), L"7z");
        sevenZip.SetMode(e.ToolMap() + "pause_ms=0\n" + c.sevenZipMode);
        udisk_make::UDiskMakeInput in = e.Input();
        if (c.arrange) c.arrange(e, in);
        const MakeResult make = RunMake(e, {}, in);
        EXPECT_EQ(make.host->Result(), c.result) << c.what;
        // The image is the last thing the make writes, so a failure in any earlier step must leave
        // none on the data partition.
        EXPECT_FALSE(ov_test::FileExists(
            e.Real(L"D:\\$$OVSysRefitTeluroLy$$\\image\\" + Utf8ToWide(std::string(kImageMd5) + ".esd"))))
            << c.what << ": no image after a failure";
    }
}

TEST_F(MakeTaskTest, FailuresOfTheDismWay)
{
    auto tools = DismWay();
    const FakeToolCopy dism = tools.second;
    // Most rows block a write by the kind of entry in the WIM. A name ending in a slash is a
    // folder, so "pecmd.ini/" puts a folder where the script should be written, while "Program
    // Files/OVPE" as a file stands in the way of the identifier's folder. The 50 in two of the
    // texts is the exit code of the failed call. When the script has failed already, that first
    // failure is shown and the one of the commit is not.
    const struct {
        const char* what;
        std::vector<zip_archive::Entry> wim;  // what the mount brings
        std::string dismMode;
        bool removeDism;
        const wchar_t* result;
    } cases[] = {
        {"the identifier's folder is a file",
         {{"Program Files/", {}}, {"Program Files/OVPE", "x"}},
         "",
         false,
         L"failure:创建唯一资源标识符失败！"},
        {"the identifier cannot be written",
         {{"Program Files/OVPE/identifier/", {}}},
         "",
         false,
         L"failure:创建唯一资源标识符失败！"},
        {"the script cannot be written", {{"Windows/System32/pecmd.ini/", {}}}, "", false, L"failure:写入产品名失败！"},
        {"the mount ends with an exit code",
         {},
         "fail_match=/mount-image\n",
         false,
         L"common:挂载PE镜像失败，错误码：50"},
        {"the commit ends with an exit code", {}, "fail_match=/commit\n", false, L"common:保存PE镜像失败，错误码：50"},
        {"after an earlier failure a failed commit is only logged",
         {{"Windows/System32/pecmd.ini/", {}}},
         "fail_match=/commit\n",
         false,
         L"failure:写入产品名失败！"},
        {"no dism.exe", {}, "", true, L"common:找不到Dism.exe"},
    };
    for (const auto& c : cases) {
        ov_test::RemoveTree(env.letters.Root(L'D') + L"\\$$OVSysRefitTeluroLy$$");
        env.oldScript.clear();
        env.LayOutWork(c.wim);
        FakeToolCopy copy(env.sys.Folders().system32, L"dism.exe", ov_test::BuiltFakeDismPath(), L"dism");
        copy.SetMode(env.ToolMap() + "pause_ms=0\n" + c.dismMode);
        if (c.removeDism) DeleteFileW(copy.ExePath().c_str());
        // Empties the fake's record of mounts, so that a mount an earlier row left without a
        // successful commit does not reach this pass.
        ov_test::WriteFileBytes(copy.File(L"dism_mounts.txt"), "");
        const MakeResult make = RunMake(env);
        EXPECT_EQ(make.host->Result(), c.result) << c.what;
        if (std::wstring(c.result) != L"finish") {
            EXPECT_FALSE(ov_test::FileExists(
                env.Real(L"D:\\$$OVSysRefitTeluroLy$$\\image\\" + Utf8ToWide(std::string(kImageMd5) + ".esd"))))
                << c.what;
        }
    }
}

// The drive pulled, another stick in its place, or the data letter given to
// another disk, right before each point where the make writes again: the
// data root, deleting main, WinPE onto the drive, the image.
TEST_F(MakeTaskTest, ADriveThatIsNoLongerTheChosenOneEndsTheMakeAtEachPoint)
{
    SevenZipBesideTheProgram();
    const struct {
        const char* what;
        void (MakeEnvironment::*change)();
    } changes[] = {
        {"pulled", &MakeEnvironment::PullStick},
        {"swapped", &MakeEnvironment::SwapStick},
        {"letter moved", &MakeEnvironment::MoveDataLetterToOtherDisk},
    };
    for (const auto& change : changes)
        for (int point = 1; point <= 4; ++point) {
            // Three changes at four points make twelve passes. Each has its own environment,
            // because a pulled or swapped stick and the files of an ended make would spoil the
            // next one.
            MakeEnvironment e;
            e.LayOutWork();
            e.AddOtherStick();
            FakeToolCopy sevenZip = e.sys.Add7z(e.install.ProgramFolder());
            sevenZip.SetMode(e.ToolMap() + "pause_ms=0\n");
            const std::wstring dataRoot = e.Real(L"D:\\$$OVSysRefitTeluroLy$$");
            // The second check stands before the deletion of main, so an old main has to exist for
            // the test to see that it was spared.
            if (point == 2) {
                CreateDirectoryW(dataRoot.c_str(), nullptr);
                CreateDirectoryW((dataRoot + L"\\main").c_str(), nullptr);
                ov_test::WriteFileBytes(dataRoot + L"\\main\\kept.txt", "kept");
            }
            // Taken before the run and compared after it. Once the letter has moved, a write meant
            // for D: would go to the other disk, and the hash would show it.
            const std::string before = e.OtherDiskHash();
            const MakeResult make = RunMake(e, [&](RecordingMakeHost& host) {
                // The host applies the change right before it answers the check of that number.
                // Checks before it still see the chosen stick, and a final count equal to the
                // point shows that the make asked no further after the first refusal.
                host.changeBeforeCheck = point;
                host.change = [&e, &change] { (e.*change.change)(); };
            });
            const std::string where = std::string(change.what) + " before point " + std::to_string(point);
            EXPECT_EQ(make.host->Result(), L"missing") << where;
            EXPECT_EQ(make.host->PresenceChecks(), point) << where;
            EXPECT_EQ(e.OtherDiskHash(), before) << where;
            // What is left follows the order of the checks. The first comes before the data root
            // is created, so at point 1 there is no root; at point 2 the test made it, and later
            // the make did. The third comes before WinPE goes onto the drive, so the WIM is on P:
            // only at point 4.
            EXPECT_EQ(ov_test::DirExists(dataRoot), point > 1) << where;
            if (point == 2) {
                EXPECT_EQ(ov_test::ReadFileBytes(dataRoot + L"\\main\\kept.txt"), "kept") << where;
            }
            EXPECT_EQ(ov_test::FileExists(e.Real(L"P:\\pe\\winpe.wim")), point > 3) << where;
            EXPECT_FALSE(ov_test::FileExists(dataRoot + L"\\image\\" + Utf8ToWide(std::string(kImageMd5) + ".esd")))
                << where;
        }
}

// The DISM way writes onto the drive at the unpack: the third point there.
TEST_F(MakeTaskTest, OnTheDismWayTheDriveIsCheckedBeforeTheUnpackOntoIt)
{
    for (void (MakeEnvironment::*change)() :
         {&MakeEnvironment::PullStick, &MakeEnvironment::SwapStick, &MakeEnvironment::MoveDataLetterToOtherDisk}) {
        MakeEnvironment e;
        e.LayOutWork();
        e.AddOtherStick();
        FakeToolCopy sevenZip = e.sys.Add7z(e.sys.Folders().system32);
        sevenZip.SetMode(e.ToolMap() + "pause_ms=0\n");
        FakeToolCopy dism = e.sys.AddDism(e.sys.Folders().system32);
        dism.SetMode(e.ToolMap() + "pause_ms=0\n");
        const std::string before = e.OtherDiskHash();
        const MakeResult make = RunMake(e, [&](RecordingMakeHost& host) {
            host.changeBeforeCheck = 3;
            host.change = [&e, change] { (e.*change)(); };
        });
        EXPECT_EQ(make.host->Result(), L"missing");
        EXPECT_EQ(make.host->PresenceChecks(), 3);
        // On this way the unpack itself writes to P:, so 7-Zip may not even have started. On the
        // 7-Zip way the package is unpacked in the work folder first, where no check of the drive
        // is needed.
        EXPECT_TRUE(sevenZip.Calls().empty()) << "nothing unpacked onto the drive";
        EXPECT_TRUE(dism.Calls().empty());
        EXPECT_TRUE(ov_test::FolderNames(e.Real(L"P:\\")).empty());
        EXPECT_EQ(e.OtherDiskHash(), before);
    }
}

// Once the make is cancelled (the program closes and joins the pool) it
// shows nothing more, not even what ends the make on its own page: a UI
// thread that is joining the pool would never answer. Nor does it start a
// tool: the unpack, the mount and the commit never run.
TEST_F(MakeTaskTest, ACancelledMakeShowsNothingMore)
{
    const struct {
        const char* what;
        bool withDism;
        size_t dismCalls;
    } cases[] = {
        {"no tool starts after the cancel", true, 0},
        {"the mount fails without dism.exe", false, 0},
    };
    for (const auto& c : cases) {
        MakeEnvironment e;
        e.LayOutWork();
        FakeToolCopy sevenZip = e.sys.Add7z(e.sys.Folders().system32);
        sevenZip.SetMode(e.ToolMap() + "pause_ms=0\n");
        FakeToolCopy dism = e.sys.AddDism(e.sys.Folders().system32);
        dism.SetMode(e.ToolMap() + "pause_ms=0\n");
        if (!c.withDism) DeleteFileW(dism.ExePath().c_str());
        size_t shownBeforeCancel = 0;
        const MakeResult make = RunMake(e, [&](RecordingMakeHost& host) {
            // The third check is the one before the unpack, so no tool has run yet. The stick
            // itself stays in place and only the cancel flag changes, which means that it is the
            // cancel, not a missing drive, that ends the make.
            host.changeBeforeCheck = 3;
            host.change = [&host, &shownBeforeCancel] {
                // The count has to be taken before the flag is set; whatever is shown later makes
                // the final number larger. Had the callback not run at all, the count would still
                // be 0 and the comparison would fail on the statuses shown by then.
                shownBeforeCancel = host.Events().size();
                host.context->cancel = 1;
            };
        });
        EXPECT_EQ(make.host->Events().size(), shownBeforeCancel) << c.what;
        EXPECT_EQ(make.host->Result(), L"") << c.what;
        EXPECT_EQ(dism.Calls().size(), c.dismCalls) << c.what;
        EXPECT_TRUE(sevenZip.Calls().empty()) << c.what;
        EXPECT_FALSE(ov_test::FileExists(
            e.Real(L"D:\\$$OVSysRefitTeluroLy$$\\image\\" + Utf8ToWide(std::string(kImageMd5) + ".esd"))))
            << c.what;
    }
}

// Cancelled while a step runs (the program closes), the make lets that
// step end and starts no later one: of what the make writes, in its order,
// only what came before is on the drive, and nothing more is shown.
TEST_F(MakeTaskTest, ACancelDuringAStepStartsNoLaterStep)
{
    // written is the length of a prefix of the six items. Cancelled at the driver status it is 4:
    // main, config.ini, the patches and the drivers are there, the marker and WinPE are not.
    // Cancelled at the patch status it is 2, as no full set of patches is there. The unpack counts
    // as a 7-Zip call from the mount status on; at the status before it, it has not started.
    const struct {
        const wchar_t* status;
        int written;  // of main, config.ini, the patches, the drivers, the marker, WinPE on the drive
        size_t sevenZipCalls;
    } cases[] = {
        {L"拷贝主程序中", 1, 0}, {L"加载系统补丁中", 2, 0}, {L"拷贝网卡驱动中", 4, 0}, {L"生成GUID中", 4, 0},
        {L"提取WinPE中", 5, 0},  {L"挂载WinPE中", 5, 1},    {L"生成标识符中", 5, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ov_test::ToUtf8(c.status));
        MakeEnvironment e;
        e.LayOutWork();
        FakeToolCopy sevenZip = e.sys.Add7z(e.install.ProgramFolder());
        sevenZip.SetMode(e.ToolMap() + "pause_ms=0\n");
        const MakeResult make = RunMake(e, [&c](RecordingMakeHost& host) { host.cancelOnStatus = c.status; });
        const std::vector<std::wstring> events = make.host->Events();
        ASSERT_FALSE(events.empty());
        // The host cancels while it is being shown this status, so it has to stay the last event:
        // neither a further status nor a result may follow.
        EXPECT_EQ(events.back(), std::wstring(L"status:") + c.status) << "shown after the cancel";
        const std::wstring root = e.Real(L"D:\\$$OVSysRefitTeluroLy$$");
        // Listed in the order in which the make writes, since the loop below expects the first
        // c.written items to be there and the rest not. The marker needs the test for empty:
        // without a name the path would be that of the guid folder itself.
        const bool written[] = {
            ov_test::FileExists(root + L"\\main\\Program\\OVSysRefitTeluroLy.exe"),
            ov_test::FileExists(root + L"\\config\\config.ini"),
            ov_test::FolderNames(root + L"\\upgrades").size() == 4,
            ov_test::FileExists(root + L"\\driver\\driver\\Devices_Win7x64_db.db"),
            !make.marker.empty() && ov_test::FileExists(root + L"\\guid\\" + make.marker),
            ov_test::FileExists(e.Real(L"P:\\pe\\winpe.wim")),
        };
        for (int i = 0; i < 6; ++i) EXPECT_EQ(written[i], i < c.written) << "item " << i;
        EXPECT_EQ(sevenZip.Calls().size(), c.sevenZipCalls);
        EXPECT_TRUE(ov_test::FolderNames(root + L"\\image").empty());
    }
}

// A tool that never ends does not hold a cancelled make: cancelled while
// dism hangs on the mount, while 7-Zip hangs on the unpack (each with a
// runner of its own) or on taking the start-up script out of the WIM (the
// make's runner), the make returns long before the hanging tool would end
// by itself, the tool's process is gone and nothing more is shown.
TEST_F(MakeTaskTest, ACancelWhileAToolHangsEndsTheMakeAtOnce)
{
    const struct {
        const char* what;
        bool dismWay;
        const char* hanging;  // "dism" or "7z"
        std::string mode;     // of the hanging tool
    } cases[] = {
        {"dism hangs on the mount", true, "dism", "hang=1\n"},
        {"7-Zip hangs on the unpack", false, "7z", "hang=1\n"},
        {"7-Zip hangs on the start-up script", false, "7z", "hang_match=pecmd.ini\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MakeEnvironment e;
        e.LayOutWork();
        FakeToolCopy sevenZip = e.sys.Add7z(c.dismWay ? e.sys.Folders().system32 : e.install.ProgramFolder());
        FakeToolCopy dism = e.sys.AddDism(e.sys.Folders().system32);
        // Only the named tool gets the line that makes it hang. The other has to end normally, or
        // the make would not reach the hanging one: DISM can hang on the mount only once 7-Zip has
        // unpacked the package.
        sevenZip.SetMode(e.ToolMap() + "pause_ms=0\n" + (std::string(c.hanging) == "7z" ? c.mode : ""));
        dism.SetMode(e.ToolMap() + "pause_ms=0\n" + (std::string(c.hanging) == "dism" ? c.mode : ""));
        const FakeToolCopy& hanging = std::string(c.hanging) == "dism" ? dism : sevenZip;
        // The host lives as long as the make's result.
        std::promise<RecordingMakeHost*> bound;
        // The make blocks while the tool hangs, so it runs on a thread of its own and hands its
        // host out through the promise before it starts. A future from std::async waits in its
        // destructor, and this one is destroyed before e and bound, so what the lambda holds by
        // reference stays valid even if an ASSERT below leaves early.
        std::future<MakeResult> make = std::async(std::launch::async, [&] {
            return RunMake(e, [&bound](RecordingMakeHost& host) { bound.set_value(&host); });
        });
        RecordingMakeHost* const host = bound.get_future().get();
        // The cancel must come while the tool is running. Set earlier, it would only keep the tool
        // from starting, which ACancelledMakeShowsNothingMore covers.
        const std::optional<ov_test::ToolCall> call = ov_test::WaitForRunningCall(hanging);
        ASSERT_TRUE(call);
        const size_t shownBeforeCancel = host->Events().size();
        host->context->cancel = 1;
        // The limit is shorter than the fake's hang, so being ready in time can only come from the
        // cancel. If it is not ready, the failure is noted and get() below still waits for the
        // make to end.
        EXPECT_EQ(make.wait_for(std::chrono::milliseconds(ov_test::kWaitShortOfFakeHangMs)), std::future_status::ready)
            << "the make waits for the tool";
        EXPECT_TRUE(ov_test::ProcessGoneOrEnd(call->processId)) << "the hanging tool still ran";
        const MakeResult result = make.get();
        EXPECT_EQ(result.host->Events().size(), shownBeforeCancel);
    }
}

TEST_F(MakeTaskTest, ATolerableFailureWithTheDrivePulledEndsWithTheDriveMissing)
{
    SevenZipBesideTheProgram();
    env.LayOutWork();
    // The settings copy fails (no config.ini), with and without the stick.
    const std::wstring settings = env.install.root.Join(L"data\\config.ini");
    DeleteFileW(settings.c_str());
    EXPECT_EQ(RunMake(env).host->Result(), L"finish") << "the make goes on while the drive is there";
    // Deleted again so that the second run also starts without the file, whatever the first run
    // may have written there.
    DeleteFileW(settings.c_str());
    // The first two checks pass with the stick in place and the third finds it gone. The result
    // has to be the missing drive, neither a failure text nor a make that goes on to a fourth
    // check.
    const MakeResult pulled = RunMake(env, [this](RecordingMakeHost& host) {
        host.changeBeforeCheck = 3;
        host.change = [this] { env.PullStick(); };
    });
    EXPECT_EQ(pulled.host->Result(), L"missing");
    EXPECT_EQ(pulled.host->PresenceChecks(), 3);
}

}  // namespace
