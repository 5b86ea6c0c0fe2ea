// Mounting and committing WIM images through the fake dism.exe: the
// percentages read from its output, the callback sequences of mount and
// unmount, which copy of the tool runs, the command lines it receives, and
// what happens when it is missing, cannot start, fails or hangs.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "disk/boot/DismImage.h"
#include "tests/fakes/FakeTools.h"
#include "standins/common/ZipArchive.h"
#include "app/StringUtil.h"
#include "tests/fakes/TestScratch.h"
#include "base/Handles.h"

namespace {

using namespace dism;
using ov_test::FakeSystemFolders;
using ov_test::FakeToolCopy;
using ov_test::ScratchDir;

TEST(DismPercent, ReadsTheFiveCharactersBeforeTheFirstPercentSign)
{
    // The reader takes the five characters before the first percent sign, drops one leading "=" if
    // there is one, and cuts the number to a whole percentage. "=61.7%" gives 61. In "==== 7%" the
    // five characters are "=== 7", which still starts with "==" after the drop, so there is no
    // number. A chunk whose first percent sign comes too early gives nothing, even if a good bar
    // follows.
    const struct {
        const char* chunk;
        std::optional<int> expected;
    } cases[] = {
        {"[==========================100.0%==========================]", 100},
        {"[==                          5.0%                          ]", 5},
        {"  5.0%", 5},
        {"=61.7%", 61},
        {"[=========================61.7%===                         ]", 61},
        {"100.0%", 100},
        {" 12.5%", 12},
        {"12.5%", std::nullopt},      // fewer than five characters before it
        {"%  100.0%", std::nullopt},  // only the first "%" counts
        {"ab 9% then [====50.0%]", std::nullopt},
        {"[====50.0%] then  75.0%", 50},
        {"Mounting image\r\n", std::nullopt},
        {"", std::nullopt},
        {"[=====  ab.c%]", std::nullopt},
        {"   -3.0%", -3},
        {"==== 7%", std::nullopt},  // one "=" is dropped, not all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chunk);
        EXPECT_EQ(ReadDismPercent(c.chunk), c.expected);
    }
}

TEST(DismPercent, PathFileExistsTakesUtf8)
{
    ScratchDir dir(L"dism");
    const std::wstring file = dir.Join(L"镜像.wim");
    ASSERT_TRUE(ov_test::WriteFileBytes(file, "wim"));
    EXPECT_TRUE(PathFileExistsUtf8(WideToUtf8(file)));
    // A folder counts as existing too, while the invalid UTF-8 and the empty string further down
    // are simply reported as not found.
    EXPECT_TRUE(PathFileExistsUtf8(WideToUtf8(dir.Path())));
    EXPECT_FALSE(PathFileExistsUtf8(WideToUtf8(dir.Join(L"其他.wim"))));
    EXPECT_FALSE(PathFileExistsUtf8(std::string("C:\\\xff\xfe.wim")));
    EXPECT_FALSE(PathFileExistsUtf8(""));
}

class DismTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wim = ov_test::ToUtf8(work.Join(L"boot.wim"));
        mount = ov_test::ToUtf8(work.Join(L"mount"));
        // The fake's images are archives of the fake 7z's kind.
        ASSERT_TRUE(ov_test::WriteFileBytes(
            work.Join(L"boot.wim"), zip_archive::WriteArchive({{"Windows/System32/winpeshl.ini", "[LaunchApps]"}})));
        ASSERT_TRUE(CreateDirectoryW(work.Join(L"mount").c_str(), nullptr));
    }
    // Not part of SetUp, because some tests need the system folders without the tool or with a
    // broken one.
    FakeToolCopy System32Dism() const { return sys.AddDism(sys.Folders().system32); }
    // The tool's own path appears in the command line in the ANSI code page, while the image and
    // mount paths are passed on as UTF-8.
    static std::string Ansi(const std::wstring& path) { return WideToAnsi(path); }

    FakeSystemFolders sys;
    ScratchDir work{L"dism"};
    std::string wim, mount;
    // Filled by the callback, which in the hanging tests runs during a call on another thread.
    // Those tests read it only after the future has delivered its result.
    std::vector<int> seen;
    ProgressCallback record = [this](int p) { seen.push_back(p); };
};

// `got` is `printed` with some values missing (chunks may merge), in order,
// ending in 100.
::testing::AssertionResult EndsIn100AndComesFrom(const std::vector<int>& got, const std::vector<int>& printed)
{
    // The emptiness test comes first, since an empty vector has no last element to look at.
    if (got.empty() || got.back() != 100) return ::testing::AssertionFailure() << "no final 100";
    size_t at = 0;
    // Walks both lists forwards and skips printed values that were not seen. For {5, 61, 100}
    // against {5, 27, 61, 100}, 5 matches at once, 27 is passed over and 61 matches. The final 100
    // was checked above and is left out here.
    for (size_t i = 0; i + 1 < got.size(); ++i) {
        while (at < printed.size() && printed[at] != got[i]) ++at;
        if (at == printed.size()) return ::testing::AssertionFailure() << got[i] << " out of place";
        // Moving on after a match keeps one printed value from accounting for two reported ones.
        ++at;
    }
    return ::testing::AssertionSuccess();
}

TEST_F(DismTest, MountReportsTheBarAndGivesDismItsCommandLineUnchanged)
{
    const FakeToolCopy dism = System32Dism();
    // The pause between pieces of output gives the reader a chance to see the bar before it is
    // complete.
    dism.SetMode("pause_ms=60\n");
    EXPECT_EQ(DismMountImage(wim, mount, record), 0);
    EXPECT_TRUE(EndsIn100AndComesFrom(seen, {5, 27, 61, 100}));
    // The pieces come 60 ms apart: some of the bar is seen before the end.
    EXPECT_GE(seen.size(), 2u);
    // The file comes from the archive written in SetUp, so the mount really unpacked the image
    // into the folder.
    EXPECT_EQ(ov_test::ReadFileBytes(work.Join(L"mount\\Windows\\System32\\winpeshl.ini")), "[LaunchApps]");

    const auto calls = dism.Calls();
    ASSERT_EQ(calls.size(), 1u);
    // The whole line is compared, because quoting and the order of the switches are part of what
    // the tool receives. The two paths are quoted and the path of the tool is not.
    EXPECT_EQ(ov_test::ToUtf8(calls[0].commandLine),
              Ansi(dism.ExePath()) + " /mount-image /imagefile:\"" + wim + "\" /index:1 /mountdir:\"" + mount + "\"");
    EXPECT_EQ(calls[0].exitCode, 0);
}

TEST_F(DismTest, UnmountCommitsAndReportsOnlyItsSecondPhase)
{
    const FakeToolCopy dism = System32Dism();
    ASSERT_EQ(DismMountImage(wim, mount, nullptr), 0);
    // Adds a second file to the mounted folder, so that a commit can be told from an unmount that
    // only discards.
    ASSERT_TRUE(ov_test::WriteFileBytes(work.Join(L"mount\\Windows\\System32\\startnet.cmd"), "wpeinit\r\n"));
    // A 12 or 38 from the first phase would find no partner in the list below, and neither would
    // 25 after an early 100, so values leaking from that phase fail the check.
    EXPECT_EQ(DismUnmountImage(mount, record), 0);
    // The saving phase (12, 38, 100) is not shown; its 100 starts the count.
    EXPECT_TRUE(EndsIn100AndComesFrom(seen, {25, 73, 100}));

    const std::string committed = ov_test::ReadFileBytes(dism.File(L"dism_commit.txt"));
    // The numbers are file sizes: "wpeinit" with its line break is 9 bytes and "[LaunchApps]" is
    // 12.
    EXPECT_EQ(committed,
              "commit\t" + mount + "\nWindows\\System32\\startnet.cmd\t9\nWindows\\System32\\winpeshl.ini\t12\n");
    EXPECT_FALSE(ov_test::DirExists(work.Join(L"mount\\Windows")));
    // The image now holds what the folder held.
    std::vector<zip_archive::Entry> entries;
    std::string why;
    ASSERT_TRUE(zip_archive::ReadArchive(ov_test::ReadFileBytes(work.Join(L"boot.wim")), entries, why)) << why;
    std::vector<std::string> names;
    for (const zip_archive::Entry& e : entries)
        if (!e.IsFolder()) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Windows/System32/startnet.cmd", "Windows/System32/winpeshl.ini"}));
    const auto calls = dism.Calls();
    // The mount is the first recorded call, so the unmount is at index 1.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(ov_test::ToUtf8(calls[1].commandLine),
              Ansi(dism.ExePath()) + " /unmount-image /mountdir:\"" + mount + "\" /commit");
}

TEST_F(DismTest, OutputWithoutBarsOrFailuresStillEndWithOneFinal100)
{
    const struct {
        const char* what;
        const char* mode;
        bool unmount;
        int code;
    } cases[] = {
        {"mount without any %", "nopercent=1\n", false, 0},
        {"unmount without any %", "nopercent=1\n", true, 0},
        {"unmount whose first phase stops at 61.7%", "first_phase=61.7\n", true, 0},
        {"dism fails with 50", "exit=50\n", false, 50},
        {"unmount fails with 50", "exit=50\n", true, 50},
    };
    const FakeToolCopy dism = System32Dism();
    // Tracks whether the folder is mounted, since the rows build on each other. The first row
    // mounts and the second unmounts, so the third needs a mount of its own. The failing unmount
    // does not, because the fake is told to exit with 50 anyway.
    bool mounted = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An unmount needs a mount, as dism's does.
        if (c.unmount && c.code == 0 && !mounted) {
            // The extra mount must run in the plain mode, before the mode of the row is set.
            dism.SetMode("");
            ASSERT_EQ(DismMountImage(wim, mount, nullptr), 0);
            mounted = true;
        }
        dism.SetMode(c.mode);
        seen.clear();
        const int code = c.unmount ? DismUnmountImage(mount, record) : DismMountImage(wim, mount, record);
        EXPECT_EQ(code, c.code);
        // Exactly one value is expected, also when the tool fails: the 100 says that the tool has
        // ended, and the return code says how.
        EXPECT_EQ(seen, std::vector<int>{100});
        // A failed run changes nothing, so the state is updated only after a success.
        if (code == 0) mounted = !c.unmount;
    }
    // An empty callback is allowed.
    dism.SetMode("");
    EXPECT_EQ(DismMountImage(wim, mount, nullptr), 0);
}

TEST_F(DismTest, System32ComesBeforeSysWow64AndSysWow64AloneIsUsed)
{
    const FakeToolCopy wow64 = sys.AddDism(sys.Folders().sysWow64);
    EXPECT_EQ(DismMountImage(wim, mount, nullptr), 0);
    ASSERT_EQ(wow64.Calls().size(), 1u);
    EXPECT_EQ(ov_test::ToUtf8(wow64.Calls()[0].commandLine).rfind(Ansi(wow64.ExePath()) + " /mount-image", 0), 0u);

    // This copy is added after the first mount, so the second call has to look for the tool again
    // and must not reuse the path found earlier.
    const FakeToolCopy system32 = System32Dism();
    // The first folder already holds the files of the first mount, so the second one gets a folder
    // of its own.
    ASSERT_TRUE(CreateDirectoryW(work.Join(L"mount2").c_str(), nullptr));
    EXPECT_EQ(DismMountImage(wim, ov_test::ToUtf8(work.Join(L"mount2")), nullptr), 0);
    EXPECT_EQ(system32.Calls().size(), 1u);
    EXPECT_EQ(wow64.Calls().size(), 1u);
}

TEST_F(DismTest, WithoutDismInTheSystemFoldersNothingStarts)
{
    // Copies where dism is never looked for.
    const FakeToolCopy program = sys.AddDism(sys.Folders().program);
    const FakeToolCopy windows = sys.AddDism(sys.Folders().windows);
    // The exception text is in the ANSI code page, so the expected text is converted the same way
    // before comparing.
    const std::string expected = WideToAnsi(std::wstring(L"找不到Dism.exe"));
    for (bool unmount : {false, true}) {
        SCOPED_TRACE(unmount ? "unmount" : "mount");
        try {
            unmount ? DismUnmountImage(mount, record) : DismMountImage(wim, mount, record);
            // Reached only if the call returns normally; both directions have to throw before any
            // progress is reported.
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), expected);
        }
    }
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(program.Calls().empty());
    EXPECT_TRUE(windows.Calls().empty());
}

TEST_F(DismTest, ADismThatCannotStartFailsAtOnceWithoutA100)
{
    // The file is found but cannot be run. This differs from a tool that starts and then fails,
    // which still reports its 100.
    ASSERT_TRUE(ov_test::WriteFileBytes(sys.Folders().system32 + L"\\dism.exe", "not a program"));
    EXPECT_NE(DismMountImage(wim, mount, record), 0);
    EXPECT_NE(DismUnmountImage(mount, record), 0);
    EXPECT_TRUE(seen.empty());
}

TEST_F(DismTest, PathsPastFiveHundredAndTwelveBytesReachDismWhole)
{
    const FakeToolCopy dism = System32Dism();
    // The path is made longer than 600 bytes to go past the length in the test's name, with
    // folders that do not exist.
    std::string longWim = ov_test::ToUtf8(work.Path());
    while (longWim.size() < 600) longWim += "\\images-of-the-reinstall-media";
    longWim += "\\boot.wim";
    // The fake cannot find it there, and says so with its own code.
    EXPECT_EQ(DismMountImage(longWim, mount, record), 2);
    ASSERT_EQ(dism.Calls().size(), 1u);
    // Compared with the line the production code builds, so a path cut at any point on its way to
    // the process would show.
    EXPECT_EQ(ov_test::ToUtf8(dism.Calls()[0].commandLine), MountCommandLine(Ansi(dism.ExePath()), longWim, mount));
    EXPECT_GT(dism.Calls()[0].commandLine.size(), 600u);
}

TEST_F(DismTest, AHangingDismIsWaitedForUntilItEnds)
{
    const FakeToolCopy dism = System32Dism();
    dism.SetMode("hang=1\n");
    // The call blocks for as long as the tool runs, so it needs a thread of its own while the test
    // watches and ends the process.
    std::future<int> result = std::async(std::launch::async, [&] { return DismMountImage(wim, mount, record); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (dism.Calls().empty() && std::chrono::steady_clock::now() < deadline) Sleep(20);
    ASSERT_EQ(dism.Calls().size(), 1u);
    // A timeout is the wanted answer here: with the tool still running, the mount must not have
    // returned.
    EXPECT_EQ(result.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    // Ended from outside, as a user's task manager would.
    {
        const base::UniqueHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, dism.Calls()[0].processId));
        ASSERT_TRUE(process);
        // The exit code given here has to come back unchanged as the result of the mount. An ended
        // process counts as finished, so the 100 is still reported.
        TerminateProcess(process.get(), 1460);
    }
    ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(result.get(), 1460);
    EXPECT_EQ(seen, std::vector<int>{100});
}

// The wait has no limit of its own, but it ends with its task: cancelled
// while the fake hangs, mount and unmount return long before the fake would
// end by itself, with the cancel's code and no 100, and the fake's process
// is gone.
TEST_F(DismTest, AHangingDismEndsWhenItsTaskIsCancelled)
{
    const FakeToolCopy dism = System32Dism();
    dism.SetMode("hang=1\n");
    for (const bool unmount : {false, true}) {
        SCOPED_TRACE(unmount ? "unmount" : "mount");
        seen.clear();
        // The recorded calls add up over both rounds, so the new one is recognised by the count
        // going up from this value.
        const size_t before = dism.Calls().size();
        // Atomic because the test sets it while the waiting thread reads it. It is declared before
        // the future, whose destructor waits for the task, so the flag outlives every use of it.
        std::atomic<bool> cancel{false};
        const std::function<bool()> cancelled = [&cancel] { return cancel.load(); };
        std::future<int> result = std::async(std::launch::async, [&] {
            return unmount ? DismUnmountImage(mount, record, cancelled) : DismMountImage(wim, mount, record, cancelled);
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (dism.Calls().size() == before && std::chrono::steady_clock::now() < deadline) Sleep(20);
        ASSERT_EQ(dism.Calls().size(), before + 1);
        EXPECT_EQ(result.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
        cancel = true;
        // The limit is shorter than the time the fake hangs, so a return within it can come only
        // from the cancel.
        ASSERT_EQ(result.wait_for(std::chrono::milliseconds(ov_test::kWaitShortOfFakeHangMs)),
                  std::future_status::ready);
        EXPECT_EQ(result.get(), static_cast<int>(ERROR_CANCELLED));
        EXPECT_TRUE(seen.empty()) << "a cancelled dism reports no 100";
        // If the process can no longer be opened, it is gone. If it can, its object may still
        // exist after the end, so a wait of zero checks that it has really exited.
        const base::UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, dism.Calls().back().processId));
        if (process) {
            EXPECT_EQ(WaitForSingleObject(process.get(), 0), static_cast<DWORD>(WAIT_OBJECT_0)) << "the fake is gone";
        }
    }
}

}  // namespace
