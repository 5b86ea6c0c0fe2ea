// The download core's system image, per profile: an intact image from an
// earlier run, the engine (our dk.dll) with its knobs, the HTTP fallback,
// the CDN path, the space and network pages, and what each profile does
// with a shorter image.
#include <winsock2.h>

#include "tests/UI/renew/DownloadBench.h"

#include "UI/renew/DownloadProfile.h"
#include "UI/renew/DownloadValueCheck.h"
#include "app/PathUtil.h"
#include "base/TextConvert.h"
#include "net/XlTaskTable.h"
#include "tests/service/TestService.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace svc = test_service;
using namespace renew_test;

namespace {

struct ProfileCase {
    const char* name;
    DownloadProfile profile;
    bool online;
};

std::vector<ProfileCase> Profiles()
{
    return {{"online", OnlineDownloadProfile(false), true}, {"usb", UDiskDownloadProfile(), false}};
}

std::vector<nlohmann::json> Records(const std::string& mode)
{
    std::vector<nlohmann::json> out;
    for (const nlohmann::json& r : svc::RequestsForRoute("download_log")) {
        const nlohmann::json outer = nlohmann::json::parse(svc::RecordedBody(r));
        nlohmann::json inner = nlohmann::json::parse(outer.at("data").get<std::string>());
        if (inner.at("download_mode") == mode) out.push_back(inner);
    }
    return out;
}

// The program's own requests for the image (the engine's carry a Range of
// its blocks and come without the service's User-Agent).
std::vector<nlohmann::json> ProgramImageRequests()
{
    std::vector<nlohmann::json> out;
    for (const nlohmann::json& r : svc::RequestsForRoute("files"))
        if (!svc::HeaderValues(r, "User-Agent").empty() &&
            svc::HeaderValues(r, "User-Agent")[0].rfind("Mozilla/5.0", 0) == 0)
            out.push_back(r);
    return out;
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(DownloadImage, AnIntactImageFromAnEarlierRunStartsNeitherEngineNorHttp)
{
    for (const ProfileCase& p : Profiles()) {
        SCOPED_TRACE(p.name);
        DownloadBench bench;
        const SystemImageMirror image = bench.Image();
        bench.Put(bench.ImagePath(image), bench.Bytes("image.iso"));
        auto core = bench.Core(p.profile);
        EXPECT_EQ(core->DownloadImage(image, bench.ImageFolder()), DownloadOutcome::kDone);
        EXPECT_EQ(bench.EngineLog().find("xl_dl_start_task"), std::string::npos);
        EXPECT_TRUE(svc::RequestsForRoute("files").empty());
        EXPECT_EQ(bench.counters.systemPercent.load(), 0);
        EXPECT_TRUE(bench.Waits().empty());
    }
}

// The engine finishes the image (also under another name holding the MD5,
// or with one byte changed, which the MD5 finds and the HTTP fallback
// mends); the CDN path goes into the engine's address only.
TEST(DownloadImage, TheEngineFinishesAndItsImageIsTakenOnlyWithTheRightMd5)
{
    struct Case {
        const char* what;
        nlohmann::json knobs;
        bool fallback;
    } cases[] = {
        {"plain", nlohmann::json::object(), false},
        {"under another name", {{"finish_as", "{stem}.dkpart"}}, false},
        {"one byte changed", {{"corrupt_byte", true}}, true},
    };
    for (const ProfileCase& p : Profiles()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(p.name) + ": " + c.what);
            DownloadBench bench(BenchOptions{.knobs = c.knobs});
            const SystemImageMirror image = bench.Image();
            const std::string bytes = bench.Bytes("image.iso");
            // An image of the right size but other bytes is replaced.
            bench.Put(bench.ImagePath(image), std::string(bytes.size(), 'x'));
            auto core = bench.Core(p.profile);
            ASSERT_EQ(core->DownloadImage(image, bench.ImageFolder()), DownloadOutcome::kDone);
            EXPECT_EQ(bench.Get(bench.ImagePath(image)), bytes);
            EXPECT_TRUE(bench.reporter.Reports().empty());
            // Nothing else is left in the image folder.
            EXPECT_EQ(TreeDigest(bench.OnDisk(bench.ImageFolder())).size(), 1u);

            const auto tokens = svc::RequestsForRoute("download_token");
            ASSERT_EQ(tokens.size(), 1u);
            const std::string engineUrl = svc::DecodePairs(svc::RecordedBody(tokens[0])).at("url");
            EXPECT_NE(engineUrl.find("/files//downs-win-ue30xd/image.iso"), std::string::npos) << engineUrl;
            const auto xl = Records("xl");
            ASSERT_EQ(xl.size(), 1u);
            EXPECT_EQ(xl[0].at("status"), "8");
            EXPECT_EQ(xl[0].at("file_url"), engineUrl);
            // The finished task's row is gone from the task table.
            SqliteConnection table;
            ASSERT_TRUE(OpenTaskDatabase(table, bench.Root()));
            EXPECT_FALSE(FindTaskRecord(table, image.mirror_md5 + ".iso",
                                        base::Utf8FromWide(bench.OnDisk(bench.ImageFolder())), engineUrl));

            const auto http = ProgramImageRequests();
            ASSERT_EQ(http.size(), c.fallback ? 1u : 0u);
            if (c.fallback) {
                EXPECT_EQ(http[0].value("path", ""), "/files//image.iso") << "no CDN path over HTTP";
                EXPECT_EQ(Records("http").size(), 1u);
                EXPECT_EQ(bench.Count("原因=文件校验失败"), 1u);
            }
        }
    }
}

// An engine that does not start costs no wait; HTTP then fetches the image,
// after deleting the engine's side files, at most 99 % until the end.
TEST(DownloadImage, AnEngineThatDoesNotStartLeadsToTheHttpFallback)
{
    for (const ProfileCase& p : Profiles()) {
        SCOPED_TRACE(p.name);
        DownloadBench bench(BenchOptions{.knobs = {{"refuse_start", true}}});
        const SystemImageMirror image = bench.Image();
        const std::string bytes = bench.Bytes("image.iso");
        const std::wstring path = bench.ImagePath(image);
        bench.Put(path + L".xltd", "partial");
        bench.Put(path + L".xltd.cfg", "url=elsewhere");
        std::vector<int32_t> percents;
        auto core = bench.Core(p.profile);
        core->SetBlockWriter([&](HANDLE file, const char* data, DWORD size) {
            percents.push_back(bench.counters.systemPercent.load());
            DWORD done = 0;
            return WriteFile(file, data, size, &done, nullptr) && done == size;
        });
        ASSERT_EQ(core->DownloadImage(image, bench.ImageFolder()), DownloadOutcome::kDone);
        EXPECT_EQ(bench.Get(path), bytes);
        EXPECT_FALSE(bench.Exists(path + L".xltd"));
        EXPECT_FALSE(bench.Exists(path + L".xltd.cfg"));
        EXPECT_TRUE(bench.Waits().empty()) << "no engine task ran, so nothing was waited for";
        EXPECT_EQ(Count(bench.EngineLog(), "xl_dl_start_task"), 2u);
        EXPECT_EQ(bench.Count("错误码=0x"), 2u);
        ASSERT_FALSE(percents.empty());
        percents.push_back(bench.counters.systemPercent.load());
        EXPECT_LE(*std::max_element(percents.begin(), percents.end()), 99);
        EXPECT_EQ(percents.back(), p.online ? 99 : 99);
        EXPECT_EQ(Records("http").size(), 1u);
        EXPECT_TRUE(Records("xl").empty());
    }
}

TEST(DownloadImage, AFailedEngineAttemptNeedsTheImageSizeAndOneGiBFreeAndTheNetwork)
{
    struct Case {
        const char* what;
        uint64_t free;
        int64_t claimedSize;  // 0: the file's
        bool networkGone;
        DownloadFailure page;
        const char* need;
    } cases[] = {
        {"10 GiB free, 9.5 GiB image", 10 * kGiB, static_cast<int64_t>(9.5 * kGiB), false, DownloadFailure::kNeedSpace,
         "10.50GB"},
        {"network gone", 50 * kGiB, 0, true, DownloadFailure::kNetworkUnavailable, nullptr},
        {"the largest size a disk holds", 50 * kGiB, kLargestServiceFileBytes, false, DownloadFailure::kNeedSpace,
         "8192.00TB"},
    };
    for (const ProfileCase& p : Profiles()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(p.name) + ": " + c.what);
            DownloadBench bench(BenchOptions{.knobs = {{"refuse_start", true}}, .freeBytes = c.free});
            if (c.networkGone) {
                ServiceSettings settings = CurrentServiceSettings();
                settings.probeUrl = svc::RefusedUrl("/probe/");
                SetServiceSettings(settings);
            }
            SystemImageMirror image = bench.Image();
            if (c.claimedSize) image.mirror_size = c.claimedSize;
            auto core = bench.Core(p.profile);
            EXPECT_EQ(core->DownloadImage(image, bench.ImageFolder()), DownloadOutcome::kFailed);
            const auto reports = bench.reporter.Reports();
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0].kind, c.page);
            if (c.need) {
                EXPECT_EQ(reports[0].drive, L'D');
                EXPECT_EQ(base::Utf8FromWide(reports[0].neededSpace), c.need);
            }
            EXPECT_TRUE(ProgramImageRequests().empty()) << "a page ends the run before the fallback";
            EXPECT_EQ(Count(bench.EngineLog(), "xl_dl_start_task"), 1u);
        }
    }
}

// The USB step keeps a shorter image for the fallback to resume; the online
// step deletes it first. A fallback cut short resumes in its second attempt.
TEST(DownloadImage, AShorterImageAndACutTransferAreResumed)
{
    for (const ProfileCase& p : Profiles()) {
        SCOPED_TRACE(p.name);
        DownloadBench bench(BenchOptions{.knobs = {{"refuse_start", true}}});
        const SystemImageMirror image = bench.Image();
        const std::string bytes = bench.Bytes("image.iso");
        bench.Put(bench.ImagePath(image), bytes.substr(0, 1000000));
        svc::Fault("files", {{"kind", "cut"}, {"bytes", 500000}});
        auto core = bench.Core(p.profile);
        ASSERT_EQ(core->DownloadImage(image, bench.ImageFolder()), DownloadOutcome::kDone);
        EXPECT_EQ(bench.Get(bench.ImagePath(image)), bytes);
        std::vector<std::string> ranges;
        for (const nlohmann::json& r : ProgramImageRequests()) {
            const auto values = svc::HeaderValues(r, "Range");
            ranges.push_back(values.empty() ? "" : values[0]);
        }
        EXPECT_EQ(ranges,
                  p.online ? (std::vector<std::string>{"", "bytes=500000-"})
                           : (std::vector<std::string>{"bytes=1000000-", "bytes=1500000-"}));
    }
}

// After the engine, its leftovers are known by their own names: a folder
// whose path holds the image's MD5 does not make every file in it one.
TEST(DownloadImage, TheTidyAfterTheEngineLooksAtNamesNotAtTheFolder)
{
    DownloadBench bench;
    const SystemImageMirror image = bench.Image();
    const std::wstring folder = bench.WorkFolder() + L"\\" + base::WideFromUtf8(image.mirror_md5) + L"\\image";
    ASSERT_EQ(MakeDirectories(bench.OnDisk(folder)), 0);
    bench.Put(folder + L"\\notes.txt", "kept");
    auto core = bench.Core(UDiskDownloadProfile());
    ASSERT_EQ(core->DownloadImage(image, folder), DownloadOutcome::kDone);
    EXPECT_EQ(bench.Get(folder + L"\\" + base::WideFromUtf8(image.mirror_md5 + ".iso")), bench.Bytes("image.iso"));
    EXPECT_EQ(bench.Get(folder + L"\\notes.txt"), "kept");
    EXPECT_EQ(Records("xl").size(), 1u) << "the engine brought the image";
}
