// The environment checks against a computer made of seams (machine facts,
// virtual system disk, the tool locator's folders, the emulator's network
// probe): each of the fourteen checks with its cause and page, the
// thresholds at both edges, which image rule applies, and the first
// failure winning.
#include "UI/online/OnlineEnvChecks.h"
#include "app/ServiceSettings.h"
#include "app/StringUtil.h"

#include "tests/UI/online/EnvMachine.h"
#include "tests/fakes/ProgramLogFile.h"
#include "tests/service/TestService.h"

#include <gtest/gtest.h>

#include <winioctl.h>

namespace svc = test_service;
using env_test::EnvMachine;
using env_test::kGiB;

namespace {

// Sets only the fields the cases vary, plus one system_name shared by all images, so no expected
// result can hinge on the name. The build defaults to 19045, and a case that depends on a build
// passes its own.
SelectedSystemImageInfo Image(const char* system, const char* arch, int64_t build = 19045)
{
    SelectedSystemImageInfo image;
    image.system_val = system;
    image.system_name = "Windows";
    image.mirror.arch = arch;
    image.mirror.mirror_version = build;
    return image;
}

// The machine facts and the service settings are set through global functions, so whatever one
// test leaves there would reach the next. Check puts the facts in place for a single run, while
// the settings last for the whole test.
class EnvChecks : public testing::Test {
protected:
    void SetUp() override
    {
        // The probe has to succeed by default: a refused one is failure 8, and every case that
        // expects no failure would then report it.
        settings_.probeUrl = svc::ServiceBase("probe");
        SetServiceSettings(settings_);
    }
    void TearDown() override
    {
        // Check clears the facts itself, but not when the checks throw out of it. This second
        // reset also covers that path.
        SetMachineFacts({});
        SetServiceSettings(DefaultServiceSettings());
    }

    // The checks on a fresh machine that `change` adapts.
    std::optional<EnvCheckFailure> Check(const SelectedSystemImageInfo& image,
                                         const std::function<void(EnvMachine&)>& change, bool workSpace = true)
    {
        // The order matters here. The disk guard is declared after the machine, so it is destroyed
        // first, while the disks it points to still exist. The change is applied before Facts() is
        // called, so the facts handed over already describe the adapted machine.
        EnvMachine machine;
        disktest::ScopedDiskSystem disks(&machine.disks);
        change(machine);
        SetMachineFacts(machine.Facts());
        // The callback stands in for finding the work folder. Its answer is fixed by the caller,
        // so no real folder is needed.
        auto failure = RunEnvironmentChecks(image, [workSpace] { return workSpace; });
        // The facts were made from the local machine, which ends with this function, so they are
        // withdrawn before it goes.
        SetMachineFacts({});
        return failure;
    }

    // The good settings. A test that needs others changes a copy and sets this one again
    // afterwards.
    ServiceSettings settings_;
};

const SelectedSystemImageInfo kWin10 = Image("win10", "amdx64");
// Build 26100 is the lowest the table shows failing without SSE4.2; the same image with 26099
// passes.
const SelectedSystemImageInfo kWin11 = Image("win11", "amdx64", 26100);
const SelectedSystemImageInfo kWin7 = Image("win7", "amdx64", 7601);

// Each row gets a new machine, so no change carries over to the next. Limits are pinned by
// neighbouring rows: exactly kGiB bytes free fails check 5, and kGiB + 1 passes.
TEST_F(EnvChecks, EachCheckWithItsCauseAndPage)
{
    struct Case {
        const char* what;
        SelectedSystemImageInfo image;
        std::function<void(EnvMachine&)> change;
        int check;  // 0: every check passes
        // Not the same as the check number: checks 1 to 4 share code 9, while check 5 gives 2 and
        // check 7 gives 4.
        int code;
        std::wstring cause;
        // Compared even when empty: checks 5, 7 and 13 must give a cause but no page text.
        std::wstring page;
    };
    // Leaves the machine as built. Its row at the end shows that such a machine passes everything,
    // so a failure in another row comes from that row's change.
    const auto none = [](EnvMachine&) {};
    const Case cases[] = {
        {"ARM64, also Apple and no administrator: the first wins", kWin10,
         [](EnvMachine& m) {
             // All three changes would fail by themselves, as checks 1, 2 and 3. Expecting 1
             // proves the order.
             m.nativeMachine = IMAGE_FILE_MACHINE_ARM64;
             m.computerSystems = {{L"Apple Inc.", L"MacBookPro18,1"}};
             m.administrator = false;
         },
         1, 9, L"当前CPU为ARM架构，无法进行系统重装", L"当前CPU为ARM架构，无法进行系统重装!"},
        {"an Apple maker", kWin10,
         [](EnvMachine& m) {
             m.computerSystems = {{L"Apple Inc.", L"Boot Camp"}};
         },
         2, 9, L"当前系统安装在苹果电脑中，无法进行系统重装", L"当前系统安装在苹果电脑中，无法进行系统重装!"},
        {"a Mac model", kWin10,
         [](EnvMachine& m) {
             // The maker is harmless here and only the model matches, the reverse of the row
             // above, so either field is enough.
             m.computerSystems = {{L"Intel", L"iMac20,1"}};
         },
         2, 9, L"当前系统安装在苹果电脑中，无法进行系统重装", L"当前系统安装在苹果电脑中，无法进行系统重装!"},
        {"no administrator", kWin10, [](EnvMachine& m) { m.administrator = false; }, 3, 9, L"不是管理员运行程序",
         L"不是管理员，请以管理员身份运行此程序!"},
        {"BitLocker on the system drive", kWin10, [](EnvMachine& m) { m.SetSystemDisk(false, true); }, 4, 9,
         L"系统分区被BitLocker加密", L"系统分区被BitLocker加密，请解密后重试!"},
        {"exactly 1 GiB free", kWin10, [](EnvMachine& m) { m.SetSystemSpace(100 * kGiB, kGiB); }, 5, 2,
         L"系统分区可用空间不足", L""},
        {"a byte over 1 GiB free", kWin10, [](EnvMachine& m) { m.SetSystemSpace(100 * kGiB, kGiB + 1); }, 0, 0, L"",
         L""},
        {"no dism", kWin10, [](EnvMachine& m) { DeleteFileW((m.tools.Folders().system32 + L"\\dism.exe").c_str()); }, 7,
         4, L"缺少必要的系统工具", L""},
        {"no bcdedit", kWin10,
         [](EnvMachine& m) { DeleteFileW((m.tools.Folders().system32 + L"\\bcdedit.exe").c_str()); }, 7, 4,
         L"缺少必要的系统工具", L""},
        {"dism only in SysWOW64", kWin10,
         [](EnvMachine& m) {
             // Moving dism to SysWOW64 still passes, so both folders count for it. The same move
             // for bcdedit fails check 7, because only system32 counts there.
             DeleteFileW((m.tools.Folders().system32 + L"\\dism.exe").c_str());
             m.tools.AddDism(m.tools.Folders().sysWow64);
         },
         0, 0, L"", L""},
        {"bcdedit only in SysWOW64", kWin10,
         [](EnvMachine& m) {
             DeleteFileW((m.tools.Folders().system32 + L"\\bcdedit.exe").c_str());
             m.tools.AddBcdedit(m.tools.Folders().sysWow64);
         },
         7, 4, L"缺少必要的系统工具", L""},
        {"Windows 7 on a GPT disk", kWin7, [](EnvMachine& m) { m.SetSystemDisk(true, false); }, 9, 9,
         L"当前系统所在硬盘是GPT，无法安装32位系统和win7系统", L"当前系统所在硬盘是GPT，无法安装32位系统和win7系统"},
        {"an \"x86\" Windows 10 on GPT", Image("win10", "x86"), [](EnvMachine& m) { m.SetSystemDisk(true, false); }, 9,
         9, L"当前系统所在硬盘是GPT，无法安装32位系统和win7系统", L"当前系统所在硬盘是GPT，无法安装32位系统和win7系统"},
        {"an \"X86\" Windows 10 on GPT: no rule", Image("win10", "X86"),
         [](EnvMachine& m) { m.SetSystemDisk(true, false); }, 0, 0, L"", L""},
        {"an x86 Windows 11 on GPT: rule B only", Image("win11", "x86", 22631),
         [](EnvMachine& m) { m.SetSystemDisk(true, false); }, 0, 0, L"", L""},
        {"Windows 7 on an 8th-generation processor", kWin7,
         [](EnvMachine& m) { m.cpuBrand = "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz"; }, 10, 9,
         L"检测到当前电脑CPU大于Intel 6th，无法安装win7系统", L"检测到当前电脑CPU大于Intel 6th，无法安装win7系统"},
        {"Windows 7 and a brand that cannot be read", kWin7, [](EnvMachine& m) { m.cpuBrand = nullptr; }, 10, 9,
         L"检测到当前电脑CPU大于Intel 6th，无法安装win7系统", L"检测到当前电脑CPU大于Intel 6th，无法安装win7系统"},
        {"build 26100 without SSE4.2", kWin11, [](EnvMachine& m) { m.sse42 = false; }, 11, 9,
         L"检测到当前电脑缺少必要指令集，无法安装win11 24h2系统",
         L"检测到当前电脑缺少必要指令集，无法安装win11 24h2系统"},
        {"build 26099 without SSE4.2", Image("win11", "amdx64", 26099), [](EnvMachine& m) { m.sse42 = false; }, 0, 0,
         L"", L""},
        {"3.49 GiB of memory", kWin11, [](EnvMachine& m) { m.memoryGiB = 3.49; }, 12, 9,
         L"当前内存容量为: 3.49 GB，无法进行系统重装，最小内存需求为 4GB",
         L"当前内存容量为: 3.49 GB，无法进行系统重装，最小内存需求为 4GB"},
        {"3.5 GiB of memory", kWin11, [](EnvMachine& m) { m.memoryGiB = 3.5; }, 0, 0, L"", L""},
        {"a 47 GiB system drive", kWin11, [](EnvMachine& m) { m.SetSystemSpace(47 * kGiB + 5, 20 * kGiB); }, 13, 8,
         L"当前系统盘容量为: 47 GB，无法进行系统重装，最小系统盘需求为 49GB", L""},
        {"a 48 GiB system drive", kWin11, [](EnvMachine& m) { m.SetSystemSpace(48 * kGiB, 20 * kGiB); }, 0, 0, L"",
         L""},
        {"2 cores at 999 MHz", kWin11,
         [](EnvMachine& m) {
             // The members are 64-bit or not, number of cores and clock in MHz. Two cores pass at
             // 1000 and fail at 999.
             m.cores = {true, 2, 999};
         },
         14, 9, L"当前CPU不满足最低要求", L"当前CPU不满足最低要求"},
        {"2 cores at 1000 MHz", kWin11,
         [](EnvMachine& m) {
             m.cores = {true, 2, 1000};
         },
         0, 0, L"", L""},
        {"one core", kWin11,
         [](EnvMachine& m) {
             // The clock is far above the limit, so the core count alone must fail the check.
             m.cores = {true, 1, 3000};
         },
         14, 9, L"当前CPU不满足最低要求", L"当前CPU不满足最低要求"},
        {"a 32-bit processor", kWin11,
         [](EnvMachine& m) {
             m.cores = {false, 8, 3000};
         },
         14, 9, L"当前CPU不满足最低要求", L"当前CPU不满足最低要求"},
        {"Windows 10 x64 on a weak machine: no image rule", kWin10,
         [](EnvMachine& m) {
             // Values that fail checks 9 to 14 for the Windows 7 or Windows 11 image must all be
             // ignored for this one. Free space stays at 20 GiB and BitLocker stays off, because
             // checks 5 and 4 do apply to Windows 10.
             m.memoryGiB = 2.0;
             m.cores = {true, 1, 800};
             m.sse42 = false;
             m.SetSystemSpace(40 * kGiB, 20 * kGiB);
             m.SetSystemDisk(true, false);
             m.cpuBrand = "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz";
         },
         0, 0, L"", L""},
        {"a strong machine", kWin11, none, 0, 0, L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<EnvCheckFailure> failure = Check(c.image, c.change);
        if (c.check == 0) {
            // The streamed number names the check that failed unexpectedly.
            EXPECT_FALSE(failure.has_value()) << (failure ? failure->check : 0);
            continue;
        }
        // Stops the test here, since the lines below read through the optional, which must not be
        // empty.
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->check, c.check);
        EXPECT_EQ(failure->errorCode, c.code);
        EXPECT_EQ(WideToUtf8(failure->cause), WideToUtf8(c.cause));
        EXPECT_EQ(WideToUtf8(failure->pageText), WideToUtf8(c.page));
    }
}

TEST_F(EnvChecks, WorkFolderNetworkAndTheirThrows)
{
    // Nothing but the work folder is wrong, so code 1 can only come from it.
    EXPECT_EQ(Check(
                  kWin10, [](EnvMachine&) {}, false)
                  ->errorCode,
              1);
    EXPECT_EQ(Check(
                  kWin10, [](EnvMachine&) {}, false)
                  ->cause,
              L"没有找到工作目录");

    // The probe's server refuses: no network. A probe that cannot even be
    // set up (its address ends in "?") throws, and that is no network too.
    for (const std::string& probe : {svc::RefusedUrl("/probe/"), svc::ServiceBase("probe") + "?"}) {
        SCOPED_TRACE(probe);
        // Changes a copy, so settings_ keeps the working address for the restore after the loop.
        ServiceSettings s = settings_;
        s.probeUrl = probe;
        SetServiceSettings(s);
        const std::optional<EnvCheckFailure> failure = Check(kWin10, [](EnvMachine&) {});
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->check, 8);
        EXPECT_EQ(failure->errorCode, 5);
        EXPECT_EQ(failure->cause, L"本地网络不可用");
    }
    // Needed before the next checks: with the refused probe still set, the boot sector case at the
    // end, which expects no failure, would report check 8.
    SetServiceSettings(settings_);

    // A fact that throws fails its own check, with its own page.
    const std::optional<EnvCheckFailure> throwing = Check(kWin11, [](EnvMachine& m) { m.memoryGiB = -1; });
    ASSERT_TRUE(throwing.has_value());
    EXPECT_EQ(throwing->check, 12);
    EXPECT_EQ(throwing->errorCode, 9);

    // A boot sector that cannot be read is no BitLocker drive.
    EXPECT_FALSE(Check(kWin10, [](EnvMachine& m) {
                     // The same disk fails check 4 in the table. Only the failing control call on
                     // the next line turns that into a pass.
                     m.SetSystemDisk(false, true);
                     m.disks.FailControl(IOCTL_DISK_GET_PARTITION_INFO_EX, ERROR_INVALID_FUNCTION);
                 }).has_value());
}

TEST_F(EnvChecks, LogsTheFailureAndPagesTheSize)
{
    ov_test::ProgramLogFile log;
    const std::optional<EnvCheckFailure> cpu = Check(kWin11, [](EnvMachine& m) { m.cores = {false, 1, 2400}; });
    ASSERT_TRUE(cpu.has_value());
    // The numbers come straight from the cores {false, 1, 2400}: 32-bit, one core, 2400 MHz.
    // Exactly one line is expected, holding all three values.
    EXPECT_EQ(log.LinesWith({"[error]", "CPU架构: 32位, 核心数量: 1个, 主频: 2400Mhz"}).size(), 1u);

    const std::optional<EnvCheckFailure> drive =
        Check(kWin11, [](EnvMachine& m) { m.SetSystemSpace(47 * kGiB, 20 * kGiB); });
    ASSERT_TRUE(drive.has_value());
    // The size has two decimals here, while the cause text in the table gives the same drive as a
    // whole number, 47 GB.
    EXPECT_EQ(drive->driveSize, L"47.00GB");
    EXPECT_EQ(log.LinesWith({"[error]", "系统盘不足49GB"}).size(), 1u);
    // The log covers both runs above, and neither may have reported low free space. This has to be
    // asked before the next run, which does fail check 5.
    EXPECT_EQ(log.LinesWith({"[error]", "系统分区可用空间不足"}).size(), 0u);

    // A full system drive of no size fails both space checks: check 5
    // comes first.
    const std::optional<EnvCheckFailure> missing = Check(kWin11, [](EnvMachine& m) { m.SetSystemSpace(0, 0); });
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->check, 5);
}

}  // namespace
