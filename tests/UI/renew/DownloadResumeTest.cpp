// A transfer whose process is killed half-way resumes on the next run from
// the size it reached and ends with the right MD5: a resource, and the
// image over HTTP.
#include <winsock2.h>

#include "tests/UI/renew/DownloadBench.h"

#include "UI/renew/DownloadProfile.h"
#include "app/FileUtil.h"
#include "base/Handles.h"
#include "base/TextConvert.h"
#include "tests/service/TestService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace svc = test_service;
using namespace renew_test;

namespace {

// Keeps a path with spaces together as one argument. Nothing is escaped, so the text must hold no
// quote and must not end in a backslash, which would swallow the closing one.
std::wstring Quote(const std::wstring& text)
{
    return L"\"" + text + L"\"";
}

// Returns the process handle, owned by the caller, or an empty one when the process cannot be
// created.
base::UniqueHandle StartChild(const std::wstring& arguments)
{
    const std::wstring exe = GetExeDir() + L"\\ui_renew_download_child.exe";
    // Not const, because CreateProcessW may write into the command line buffer it is given.
    std::wstring commandLine = Quote(exe) + L" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return {};
    const base::UniqueHandle thread(info.hThread);
    return base::UniqueHandle(info.hProcess);
}

// A file that does not exist yet counts as 0 bytes, so the test can poll before the child has
// created it.
uint64_t SizeOf(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    // Widened before the shift, or the high half would be lost: high 1 and low 5 give 4294967301.
    return (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

}  // namespace

TEST(DownloadResume, AKilledTransferResumesFromThePartialSize)
{
    for (const bool image : {false, true}) {
        SCOPED_TRACE(image ? "image over HTTP" : "resource");
        DownloadBench bench(BenchOptions{.knobs = {{"refuse_start", true}}});
        const std::string bytes = bench.Bytes("big.bin");
        RenewResourceInfo r = bench.Resource("boot", "big.bin");
        SystemImageMirror mirror = bench.Image();
        // Both passes fetch the same big.bin; the mirror's fields must be changed before the
        // target path is taken from it.
        mirror.mirror_url = r.url;
        mirror.mirror_size = r.file_size;
        mirror.mirror_md5 = r.file_md5;
        mirror.mirror_suffix = "bin";
        const std::wstring target = image ? bench.ImagePath(mirror) : bench.TargetOf(r);
        // Slow enough to be killed half-way: 4 MiB at 1 MiB/s.
        svc::Fault("files", {{"kind", "rate"}, {"bytes_per_s", 1048576}});

        const std::wstring work = bench.OnDisk(bench.WorkFolder());
        // Only the work folder is quoted, so the other arguments must be free of spaces.
        const std::wstring args = std::wstring(image ? L"image " : L"resource ") + Quote(work) + L" " +
            base::WideFromUtf8(r.url) + L" " + base::WideFromUtf8(image ? "bin" : r.file_name) + L" " +
            std::to_wstring(r.file_size) + L" " + base::WideFromUtf8(r.file_md5);
        // Set before the child starts, since it inherits a copy of this environment at creation.
        SetEnvironmentVariableW(L"OV_TEST_DOWNLOAD_UA",
                                base::WideFromUtf8(bench.fixture.at("downloadUA").get<std::string>()).c_str());
        base::UniqueHandle child = StartChild(args);
        ASSERT_TRUE(child);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Ends at half the file (2 MiB, about two seconds at this rate), after 60 seconds, or once
        // the child has exited by itself.
        while (SizeOf(bench.OnDisk(target)) < bytes.size() / 2 && std::chrono::steady_clock::now() < deadline &&
               WaitForSingleObject(child.get(), 0) == WAIT_TIMEOUT)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        TerminateProcess(child.get(), 9);
        // Termination is asynchronous; the size is final and the file free to reopen only once the
        // process has ended.
        WaitForSingleObject(child.get(), 10000);
        const uint64_t partial = SizeOf(bench.OnDisk(target));
        // Less than half means the child failed or stalled; the full size would leave nothing to
        // resume.
        ASSERT_GE(partial, bytes.size() / 2);
        ASSERT_LT(partial, bytes.size());

        auto core = bench.Core(UDiskDownloadProfile());
        const DownloadOutcome outcome = image ? core->DownloadImageOverHttp(mirror, bench.ImageFolder())
                                              : core->DownloadResources({{r.name, r}}, bench.Folders());
        ASSERT_EQ(outcome, DownloadOutcome::kDone);
        EXPECT_EQ(bench.Get(target), bytes);
        const auto requests = svc::RequestsForRoute("files");
        // The first request is the killed child's, the second this process's; a third would mean a
        // retry.
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(svc::HeaderValues(requests[1], "Range"),
                  (std::vector<std::string>{"bytes=" + std::to_string(partial) + "-"}));
        EXPECT_EQ(bench.Count("继续下载，偏移量：" + std::to_string(partial)), 1u);
    }
}
