// The download of a toolbox tool from the service emulator's files: a whole
// file arrives and a second call finds it complete without a transfer; a
// reply without a length still downloads; the file takes the tool's name
// only once whole; a cut, stopped or refused transfer and an error page
// leave no file; a target that cannot be written runs nothing.
// The HTTP client brings winsock2.h, which must come before windows.h.
#include "UI/toolbox/ToolDownload.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <stdexcept>
#include <string>

#include "app/StringUtil.h"
#include "tests/fakes/TestScratch.h"
#include "tests/service/TestService.h"
#include "base/Handles.h"

namespace {

using toolbox::DownloadTool;
using toolbox::ToolDownloadResult;

class ToolDownloadTest : public ::testing::Test {
protected:
    void SetUp() override { test_service::Reset(); }
    std::string Url(const std::string& name, bool https = false) const
    {
        return test_service::ServiceBase("files", https) + name;
    }
    static int64_t Size(const std::string& name)
    {
        return test_service::Fixture()["files"][name]["size"].get<int64_t>();
    }
    size_t Transfers() const { return test_service::RequestsForRoute("files").size(); }
    ToolDownloadResult Download(const std::string& url, int* reports = nullptr, int stopAfter = -1)
    {
        int calls = 0;
        ToolDownloadResult r = DownloadTool(dir.Path(), L"tool.exe", url, {}, [&](int32_t percent, int32_t) {
            EXPECT_GE(percent, 0);
            EXPECT_LE(percent, 100);
            ++calls;
            return stopAfter < 0 || calls <= stopAfter;
        });
        if (reports) *reports = calls;
        return r;
    }
    ov_test::ScratchDir dir{L"tooldl"};
};

TEST_F(ToolDownloadTest, AWholeFileArrivesOnceAndIsThenFoundComplete)
{
    for (bool https : {false, true}) {
        SCOPED_TRACE(https ? "https" : "http");
        DeleteFileW(dir.Join(L"tool.exe").c_str());
        test_service::Reset();
        ToolDownloadResult r = Download(Url("disk-cleaner.exe", https));
        EXPECT_TRUE(r.ready);
        EXPECT_TRUE(r.downloaded);
        EXPECT_EQ(r.path, dir.Join(L"tool.exe"));
        EXPECT_EQ(static_cast<int64_t>(ov_test::ReadFileBytes(r.path).size()), Size("disk-cleaner.exe"));
        EXPECT_EQ(Transfers(), 2u);  // probe and transfer
        // Complete already: only the probe.
        r = Download(Url("disk-cleaner.exe", https));
        EXPECT_TRUE(r.ready);
        EXPECT_FALSE(r.downloaded);
        EXPECT_EQ(Transfers(), 3u);
    }
}

TEST_F(ToolDownloadTest, AReplyWithoutALengthStillDownloads)
{
    // An existing file of any size is not taken for complete when the size
    // is unknown.
    ASSERT_TRUE(ov_test::WriteFileBytes(dir.Join(L"tool.exe"), ""));
    test_service::Fault("files", {{"kind", "no_length"}, {"times", 0}});
    const ToolDownloadResult r = Download(Url("disk-cleaner.exe"));
    EXPECT_TRUE(r.ready);
    EXPECT_TRUE(r.downloaded);
    EXPECT_EQ(static_cast<int64_t>(ov_test::ReadFileBytes(r.path).size()), Size("disk-cleaner.exe"));
}

TEST_F(ToolDownloadTest, AFailedOrStoppedTransferLeavesNoFile)
{
    const struct {
        const char* what;
        nlohmann::json fault;  // for the transfer; the probe passes
        std::string name;
        int stopAfter;
    } cases[] = {
        {"cut short", {{"kind", "cut"}, {"bytes", 1000}, {"skip", 1}}, "disk-cleaner.exe", -1},
        {"error page", {}, "no-such-tool.exe", -1},
        {"status 500", {{"kind", "status"}, {"status", 500}, {"skip", 1}}, "disk-cleaner.exe", -1},
        {"stopped by the progress", {{"kind", "rate"}, {"bytes_per_s", 65536}, {"skip", 1}}, "disk-cleaner.exe", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test_service::Reset();
        DeleteFileW(dir.Join(L"tool.exe").c_str());
        if (!c.fault.is_null()) test_service::Fault("files", c.fault);
        int reports = 0;
        const ToolDownloadResult r = Download(Url(c.name), &reports, c.stopAfter);
        EXPECT_FALSE(r.ready);
        EXPECT_FALSE(ov_test::FileExists(dir.Join(L"tool.exe")));
        EXPECT_FALSE(ov_test::FileExists(dir.Join(L"tool.exe.part")));
        if (c.stopAfter >= 0) {
            EXPECT_EQ(reports, c.stopAfter + 1);
        }
    }
    // Nothing listens: no file either.
    EXPECT_FALSE(Download(test_service::RefusedUrl("/tool.exe")).ready);
    EXPECT_FALSE(ov_test::FileExists(dir.Join(L"tool.exe")));
}

// A program ended during the transfer must leave nothing under the tool's
// name, which a later click opens without a request: the name appears only
// once the file is whole. A part left by an earlier run is written over.
TEST_F(ToolDownloadTest, TheToolsNameAppearsOnlyOnceTheFileIsWhole)
{
    ASSERT_TRUE(ov_test::WriteFileBytes(dir.Join(L"tool.exe.part"), "left by an ended run"));
    test_service::Fault("files", {{"kind", "rate"}, {"bytes_per_s", 65536}, {"skip", 1}});
    int reports = 0, namedWhileArriving = 0;
    const ToolDownloadResult r =
        DownloadTool(dir.Path(), L"tool.exe", Url("disk-cleaner.exe"), {}, [&](int32_t, int32_t) {
            ++reports;
            namedWhileArriving += ov_test::FileExists(dir.Join(L"tool.exe"));
            return true;
        });
    EXPECT_TRUE(r.ready);
    EXPECT_GT(reports, 0);
    EXPECT_EQ(namedWhileArriving, 0);
    EXPECT_EQ(static_cast<int64_t>(ov_test::ReadFileBytes(r.path).size()), Size("disk-cleaner.exe"));
    EXPECT_FALSE(ov_test::FileExists(dir.Join(L"tool.exe.part")));
}

// A progress function that throws (the page's update could not be made)
// ends the download with its exception; the file is closed (an open one
// could not be deleted) and what arrived is gone.
TEST_F(ToolDownloadTest, AThrowDuringTheTransferLeavesNoFileOpenOrBehind)
{
    test_service::Fault("files", {{"kind", "rate"}, {"bytes_per_s", 65536}, {"skip", 1}});
    EXPECT_THROW(DownloadTool(dir.Path(), L"tool.exe", Url("disk-cleaner.exe"), {},
                              [](int32_t, int32_t) -> bool { throw std::runtime_error("no page"); }),
                 std::runtime_error);
    EXPECT_FALSE(ov_test::FileExists(dir.Join(L"tool.exe.part")));
    EXPECT_FALSE(ov_test::FileExists(dir.Join(L"tool.exe")));
}

TEST_F(ToolDownloadTest, ATargetThatCannotBeWrittenRunsNothing)
{
    // A short file from an earlier run, held open without sharing.
    const std::wstring target = dir.Join(L"tool.exe");
    ASSERT_TRUE(ov_test::WriteFileBytes(target, "MZ old"));
    base::UniqueFileHandle held(CreateFileW(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    const ToolDownloadResult r = Download(Url("disk-cleaner.exe"));
    held.reset();
    EXPECT_FALSE(r.ready);
    EXPECT_EQ(ov_test::ReadFileBytes(target), "MZ old");
    EXPECT_FALSE(ov_test::FileExists(dir.Join(L"tool.exe.part")));
}

}  // namespace
