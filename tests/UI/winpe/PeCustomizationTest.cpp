// The WIM's customisation over the fake 7z.exe and dism.exe, whose images
// are archives the test reads back: both ways put the identifier, the
// installer program and the wallpapers into the image; which tool runs,
// with which command lines; and the failures that end the job.
#include "UI/online/OnlinePeImageCustomizer.h"
#include "app/CommandInteractor.h"
#include "app/StringUtil.h"
#include "disk/boot/DismImage.h"
#include "tests/UI/winpe/WinPeTestSupport.h"
#include "tests/fakes/FakeTools.h"
#include "tests/fakes/ProgramLogFile.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace winpe_test;
using ov_test::FakeToolCopy;

constexpr wchar_t kModifyFailed[] = L"修改PE内部数据失败！";

class CustomizeTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CreateDirectoryW(work.Join(L"pe").c_str(), nullptr));
        wim = pe.Join(L"OVWinPE_v2.3_online.wim");
        ASSERT_TRUE(ov_test::WriteFileBytes(wim, WinPeImage()));
    }

    bool Customize(const SelectedSystemImageInfo& image = Win10Image())
    {
        command_interaction::CommandInteractor runner;
        OnlinePeImageCustomizer customizer(host, runner, install.Pe());
        const bool done = customizer.CustomizePEImage(wim, work.Join(L"pe"), kMarker, image);
        stage = customizer.StagingFolder();
        return done;
    }

    // The four items, as the installer in WinPE reads them.
    void ExpectCustomizedImage(const char* program = kProgramX64)
    {
        const auto files = ImageFiles(wim);
        ASSERT_TRUE(files.count("Program Files/OVPE/identifier"));
        const nlohmann::json id = DecodeIdentifier(files.at("Program Files/OVPE/identifier"));
        EXPECT_EQ(id["Guid"], ov_test::ToUtf8(kMarker));
        EXPECT_EQ(id["WinPERunType"], 1);
        EXPECT_EQ(id["ImagePath"], "0123456789ABCDEF0123456789ABCDEF.esd");
        EXPECT_EQ(id["ProductSellID"], "7788");
        EXPECT_EQ(id.size(), 11u);
        EXPECT_EQ(files.at("Program Files/OVPE/OVSysRefitPE.exe"), program);
        EXPECT_EQ(PngSize(files.at("Windows/Web/Wallpaper/Windows/img0.jpg")),
                  (std::pair<uint32_t, uint32_t>{1920, 1080}));
        EXPECT_EQ(PngSize(files.at("Windows/Web/Wallpaper/Windows/img1.jpg")),
                  (std::pair<uint32_t, uint32_t>{1920, 1080}));
        // WinPE's own files stay.
        EXPECT_EQ(files.count("Windows/System32/winpeshl.ini"), 1u);
    }

    // A WIM name from the service in the ANSI code page, which the command
    // lines carry it in, both ways: one with an exact form there reaches the
    // tool as it is; any other ends the step on its failure page before
    // DISM or 7-Zip runs (best fit would hand them another file, or a quote
    // and a blank that end the argument, or "..\").
    struct NameCase {
        const wchar_t* name;
        bool exact;
    };
    void ExpectNamesJudgedInTheCodePage(std::initializer_list<NameCase> cases)
    {
        for (const NameCase& c : cases)
            for (const bool sevenZipWay : {true, false}) {
                SCOPED_TRACE(ov_test::ToUtf8(c.name) + (sevenZipWay ? " (7-Zip)" : " (DISM)"));
                wim = pe.Join(c.name);
                ASSERT_TRUE(ov_test::WriteFileBytes(wim, WinPeImage()));
                ov_test::WriteFileBytes(dism.File(L"dism_calls.txt"), "");
                std::optional<FakeToolCopy> sevenZip;
                if (sevenZipWay) {
                    sevenZip.emplace(sys.Add7z(install.ProgramFolder()));
                    ov_test::WriteFileBytes(sevenZip->File(L"7z_calls.txt"), "");
                }
                RecordingHost fresh;
                command_interaction::CommandInteractor runner;
                OnlinePeImageCustomizer customizer(fresh, runner, install.Pe());
                const bool done = customizer.CustomizePEImage(wim, work.Join(L"pe"), kMarker, Win10Image());
                const std::vector<ov_test::ToolCall> calls = sevenZipWay ? sevenZip->Calls() : dism.Calls();
                if (sevenZipWay) {
                    EXPECT_TRUE(dism.Calls().empty());
                }
                if (c.exact) {
                    EXPECT_TRUE(done);
                    EXPECT_TRUE(fresh.Pages().empty());
                    ASSERT_EQ(calls.size(), 2u);
                    EXPECT_NE(calls[0].commandLine.find(L"\\" + std::wstring(c.name) + L"\""), std::wstring::npos);
                } else {
                    EXPECT_FALSE(done);
                    EXPECT_EQ(fresh.Pages(), std::vector<std::wstring>{kModifyFailed});
                    EXPECT_TRUE(calls.empty());
                }
                if (sevenZip) DeleteFileW(sevenZip->ExePath().c_str());
                DeleteFileW(wim.c_str());
            }
    }

    static constexpr wchar_t kMarker[] = L"{0B1C2D3E-4F50-6172-8394-A5B6C7D8E9F0}";
    Installation install;
    ov_test::FakeSystemFolders sys{install.ProgramFolder()};
    FakeToolCopy dism = sys.AddDism(sys.Folders().system32);
    ov_test::ScratchDir work{L"work"};
    ov_test::ScratchDir pe{L"pefolder"};
    RecordingHost host;
    std::wstring wim;
    std::wstring stage;
};

TEST_F(CustomizeTest, SevenZipBesideTheProgramAddsTheTwoTreesAndNeverCallsDism)
{
    const FakeToolCopy sevenZip = sys.Add7z(install.ProgramFolder());
    ASSERT_TRUE(Customize());
    EXPECT_TRUE(host.Pages().empty());
    ExpectCustomizedImage();

    EXPECT_TRUE(dism.Calls().empty());
    const auto calls = sevenZip.Calls();
    ASSERT_EQ(calls.size(), 2u);
    // The Part's command lines, started by the located copy's full path.
    const std::string archive = WideToAnsi(wim);
    EXPECT_EQ(ov_test::ToUtf8(calls[0].commandLine),
              "7z.exe a \"" + archive + "\" -o\\ \"" + WideToAnsi(stage) + "\\Program Files\"");
    EXPECT_EQ(ov_test::ToUtf8(calls[1].commandLine),
              "7z.exe a \"" + archive + "\" -o\\ \"" + WideToAnsi(stage) + "\\Windows\"");
    EXPECT_EQ(calls[0].exitCode, 0);
    EXPECT_EQ(calls[1].exitCode, 0);
    // The staging folder below <work>\pe keeps what was laid out.
    EXPECT_EQ(stage.rfind(work.Join(L"pe\\{"), 0), 0u);
    EXPECT_TRUE(ov_test::FileExists(stage + L"\\Program Files\\OVPE\\identifier"));
}

TEST_F(CustomizeTest, WithoutSevenZipDismMountsWritesAndCommits)
{
    SelectedSystemImageInfo x86 = Win10Image();
    x86.mirror.arch = "x86";
    ASSERT_TRUE(Customize(x86));
    EXPECT_TRUE(host.Pages().empty());
    ExpectCustomizedImage(kProgramX86);

    const auto calls = dism.Calls();
    ASSERT_EQ(calls.size(), 2u);
    const std::string tool = WideToAnsi(dism.ExePath());
    EXPECT_EQ(ov_test::ToUtf8(calls[0].commandLine), dism::MountCommandLine(tool, WideToAnsi(wim), WideToAnsi(stage)));
    EXPECT_EQ(ov_test::ToUtf8(calls[1].commandLine), dism::UnmountCommandLine(tool, WideToAnsi(stage)));
    // The mount folder is empty again and nothing stays mounted.
    EXPECT_FALSE(ov_test::DirExists(stage + L"\\Windows"));
    EXPECT_EQ(ov_test::ReadFileBytes(dism.File(L"dism_mounts.txt")), "");
}

TEST_F(CustomizeTest, AToolThatFailsOrAnIdentifierThatCannotBeWrittenEndsTheJob)
{
    const struct {
        const char* what;
        bool sevenZip;
        const char* dismMode;
        const char* sevenZipMode;
        std::string image;
        const wchar_t* page;
        size_t dismCalls;
        bool unmounted;     // the last dism call is the commit
        bool stillMounted;  // dism refused the unmount
    } cases[] = {
        {"first 7-Zip run ends with 2", true, "", "exit=2\n", WinPeImage(), kModifyFailed, 0, false, false},
        {"second 7-Zip run ends with 2", true, "", "fail_match=Windows\"\n", WinPeImage(), kModifyFailed, 0, false,
         false},
        {"the mount fails", false, "fail_match=/mount-image\n", "", WinPeImage(), kModifyFailed, 1, false, false},
        {"the commit fails", false, "fail_match=/unmount-image\n", "", WinPeImage(), kModifyFailed, 2, false, true},
        // A folder where the identifier goes: the write fails; what was
        // written is committed all the same.
        {"identifier not written", false, "", "", WinPeImage({{"Program Files/OVPE/identifier/", {}}}), kModifyFailed,
         2, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingHost fresh;
        ASSERT_TRUE(ov_test::WriteFileBytes(wim, c.image));
        ov_test::WriteFileBytes(dism.File(L"dism_calls.txt"), "");
        dism.SetMode(c.dismMode);
        std::optional<FakeToolCopy> sevenZip;
        if (c.sevenZip) {
            sevenZip.emplace(sys.Add7z(install.ProgramFolder()));
            sevenZip->SetMode(c.sevenZipMode);
        }
        command_interaction::CommandInteractor runner;
        OnlinePeImageCustomizer customizer(fresh, runner, install.Pe());
        EXPECT_FALSE(customizer.CustomizePEImage(wim, work.Join(L"pe"), kMarker, Win10Image()));
        EXPECT_EQ(fresh.Pages(), std::vector<std::wstring>{c.page});
        const auto calls = dism.Calls();
        EXPECT_EQ(calls.size(), c.dismCalls);
        if (c.unmounted) {
            ASSERT_FALSE(calls.empty());
            EXPECT_NE(calls.back().commandLine.find(L"/commit"), std::wstring::npos);
            EXPECT_EQ(calls.back().exitCode, 0);
        }
        if (sevenZip) DeleteFileW(sevenZip->ExePath().c_str());
        EXPECT_EQ(ov_test::ReadFileBytes(dism.File(L"dism_mounts.txt")).empty(), !c.stillMounted);
        ov_test::WriteFileBytes(dism.File(L"dism_mounts.txt"), "");
    }
}

TEST_F(CustomizeTest, AMissingProgramEndsTheJobAfterTheCommit)
{
    DeleteFileW(install.root.Join(L"x64\\OVSysRefitPE.exe").c_str());
    EXPECT_FALSE(Customize());
    EXPECT_EQ(host.Pages(), std::vector<std::wstring>{L"复制PE程序失败！"});
    const auto calls = dism.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[1].commandLine.find(L"/unmount-image"), std::wstring::npos);
    // The identifier written before the failure was committed.
    EXPECT_EQ(ImageFiles(wim).count("Program Files/OVPE/identifier"), 1u);
}

TEST_F(CustomizeTest, WimNamesAreJudgedInCodePage936)
{
    ASSERT_EQ(GetACP(), 936u) << "the test prefix runs in code page 936";
    const ov_test::ProgramLogFile log;
    ExpectNamesJudgedInTheCodePage({
        {L"OVWinPE_\u0E01.wim", false},  // best fit: "OVWinPE_?.wim", another file
        {L"OVWinPE_系统.wim", true},
        {L"OVWinPE_\uFF02.wim", true},  // GBK's own full-width quote, no '"'
    });
    EXPECT_EQ(log.LinesWith({"路径无法用ANSI代码页准确表示，未执行命令", "OVWinPE_\xE0\xB8\x81.wim"}).size(), 2u);
}

// Run by its own ctest entry under the host locale C.UTF-8, from which Wine
// takes a process's ANSI code page.
TEST_F(CustomizeTest, WimNamesAreJudgedInCodePage1252)
{
    if (GetACP() != 1252) GTEST_SKIP() << "runs as ui_winpe_tests.code_page_1252";
    ExpectNamesJudgedInTheCodePage({
        {L"OVWinPE_\u0E01.wim", false},
        {L"OVWinPE_\uFF02\u2002-sdel\u2002\uFF02.wim", false},  // best fit: " -sdel ", a switch of 7-Zip's
        {L"OVWinPE_\u2216..\u2216x.wim", false},                // best fit: "\..\"
        {L"OVWinPE_系统.wim", false},
        {L"OVWinPE_caf\u00E9.wim", true},
    });
}

TEST_F(CustomizeTest, ACancelledJobShowsNothingAndAMissingDismThrows)
{
    host.cancelled = true;
    EXPECT_FALSE(Customize());
    EXPECT_TRUE(host.Pages().empty());
    // A cancelled job's runner starts no tool: nothing is mounted.
    EXPECT_TRUE(dism.Calls().empty());
    EXPECT_EQ(ov_test::ReadFileBytes(dism.File(L"dism_mounts.txt")), "");

    host.cancelled = false;
    DeleteFileW(dism.ExePath().c_str());
    EXPECT_THROW(Customize(), std::runtime_error);
    EXPECT_TRUE(host.Pages().empty());
}

}  // namespace
