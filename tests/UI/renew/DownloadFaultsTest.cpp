// The emulator's faults on the transfers of both profiles: a resource, the
// image through the engine and the image over HTTP, each fault once and for
// good, then cuts at seeded offsets. Every run ends with the fixture's bytes
// on disk, or on a failure page with no file of the full size taken. A stall
// is the emulator's silence after some bytes, which lasts until the program
// gives up: the program's stall limit counts on its clock, which the test
// moves on while the emulator is silent, so that the limit passes then and
// never during a sound transfer that a busy machine slows down.
#include <winsock2.h>

#include "tests/UI/renew/DownloadBench.h"

#include "UI/renew/DownloadProfile.h"
#include "tests/service/TestService.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

namespace svc = test_service;
using namespace renew_test;

namespace {

struct ProfileCase {
    const char* name;
    DownloadProfile profile;
};

std::vector<ProfileCase> Profiles()
{
    return {{"online", OnlineDownloadProfile(false)}, {"usb", UDiskDownloadProfile()}};
}

enum class Path { kResource, kImageByEngine, kImageByHttp };

struct FaultCase {
    const char* what;
    nlohmann::json fault;  // on the files route; null: none
    bool wrongMd5;         // the service's record names another MD5
    bool done;
};

// The faults of a transfer the program makes itself: once, it is mended by
// the second attempt (a cut or a dropped stall resumes, a flipped byte is
// fetched again); for good, the page follows.
const FaultCase kHttpFaults[] = {
    {"cut once", {{"kind", "cut"}, {"bytes", 100000}}, false, true},
    {"flip once", {{"kind", "flip"}, {"offset", 5000}}, false, true},
    {"flip always", {{"kind", "flip"}, {"offset", 5000}, {"times", 0}}, false, false},
    {"wrong md5", nullptr, true, false},
    {"stall once", {{"kind", "stall"}, {"after_bytes", 100000}, {"ms", 60000}}, false, true},
    {"status once", {{"kind", "status"}, {"status", 500}}, false, true},
    {"status always", {{"kind", "status"}, {"status", 503}, {"times", 0}}, false, false},
};

// The same on the engine's requests; its first request is its size probe.
const FaultCase kEngineFaults[] = {
    {"cut once", {{"kind", "cut"}, {"bytes", 100000}, {"skip", 1}}, false, true},
    {"flip once", {{"kind", "flip"}, {"offset", 5000}, {"skip", 1}}, false, true},
    {"wrong md5", nullptr, true, false},
    {"stall once", {{"kind", "stall"}, {"after_bytes", 100000}, {"ms", 60000}, {"skip", 1}}, false, true},
    {"status once", {{"kind", "status"}, {"status", 500}}, false, true},
    {"status always", {{"kind", "status"}, {"status", 503}, {"times", 0}}, false, false},
};

// The emulator has sent what it sends before its silence.
bool EmulatorSilent()
{
    for (const nlohmann::json& r : svc::RequestsForRoute("files"))
        if (r.value("silent", false)) return true;
    return false;
}

// One run of one path; checks what the run leaves.
void RunCase(const ProfileCase& p, Path path, const FaultCase& c)
{
    SCOPED_TRACE(std::string(p.name) + ": " + c.what);
    const bool stall = !c.fault.is_null() && c.fault.value("kind", "") == "stall";
    BenchOptions options;
    if (path == Path::kImageByHttp) options.knobs = {{"refuse_start", true}};
    DownloadBench bench(options);
    const bool resource = path == Path::kResource;
    const std::string file = resource ? "pe-online.wim" : "image.iso";
    const std::string bytes = bench.Bytes(file);
    // The services' records, the MD5 in their reply spoilt for "wrong md5".
    if (c.wrongMd5) svc::Fault(resource ? "resource" : "catalogue", {{"kind", "wrong_md5"}});
    const RenewResourceInfo r = resource ? bench.Requested("OVWinPE_v2.3_online") : RenewResourceInfo{};
    SystemImageMirror image = bench.Image();
    if (!resource) {
        const std::vector<SystemImageGroup> catalogue = RequestMirrorList();
        ASSERT_FALSE(catalogue.empty());
        ASSERT_FALSE(catalogue[0].data.empty());
        image = catalogue[0].data[0];
    }
    EXPECT_EQ(c.wrongMd5, (resource ? r.file_md5 : image.mirror_md5) != bench.FileMd5Of(file));
    if (!c.fault.is_null()) svc::Fault("files", c.fault);
    const std::wstring target = resource ? bench.TargetOf(r) : bench.ImagePath(image);

    auto core = bench.Core(p.profile);
    std::optional<ClockDriver> clock;
    if (stall)
        clock.emplace(bench, [&](ClockDriver& d) {
            if (d.WaitFor(EmulatorSilent, "the emulator's silence"))
                d.MoveOnUntil(
                    options.stallMs, [&] { return bench.Count("原因=下载停滞") >= 1; }, "the stall's line");
        });
    const DownloadOutcome outcome = resource ? core->DownloadResources({{r.name, r}}, bench.Folders())
                                             : core->DownloadImage(image, bench.ImageFolder());
    if (clock) clock->Finish();
    // The silence was taken for a stall once, and nothing else was.
    if (stall) {
        EXPECT_EQ(bench.Count("原因=下载停滞"), 1u) << bench.Log();
    }
    const auto reports = bench.reporter.Reports();
    if (c.done) {
        EXPECT_EQ(outcome, DownloadOutcome::kDone);
        EXPECT_TRUE(reports.empty()) << "page " << static_cast<int>(reports[0].kind) << "\n" << bench.Log();
        EXPECT_EQ(bench.Get(target).size(), bytes.size());
        EXPECT_TRUE(bench.Get(target) == bytes) << "the file holds other bytes";
    } else {
        EXPECT_EQ(outcome, DownloadOutcome::kFailed);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].kind, resource ? DownloadFailure::kResourceDownload : DownloadFailure::kImageDownload);
        EXPECT_LT(bench.Get(target).size(), bytes.size()) << "no file of the full size is left";
    }
}

}  // namespace

TEST(DownloadFaults, ResourceTransfers)
{
    for (const ProfileCase& p : Profiles())
        for (const FaultCase& c : kHttpFaults) RunCase(p, Path::kResource, c);
}

TEST(DownloadFaults, ImageByTheEngine)
{
    for (const ProfileCase& p : Profiles())
        for (const FaultCase& c : kEngineFaults) RunCase(p, Path::kImageByEngine, c);
}

TEST(DownloadFaults, ImageOverHttp)
{
    for (const ProfileCase& p : Profiles())
        for (const FaultCase& c : kHttpFaults) RunCase(p, Path::kImageByHttp, c);
}

// Cuts at offsets from a fixed seed, once or in both attempts, on a
// resource and on the image over HTTP.
TEST(DownloadFaults, CutsAtSeededOffsetsResumeOrEndOnThePage)
{
    std::mt19937 random(20261219);
    int whole = 0;
    for (int run = 0; run < 8; ++run) {
        const ProfileCase p = Profiles()[run % 2];
        const bool resource = run % 4 < 2;
        const int64_t size = resource ? 1048576 : 3145728;
        const int64_t offset = std::uniform_int_distribution<int64_t>(1, size - 1)(random);
        const int times = std::uniform_int_distribution<int>(1, 2)(random);
        // Cut in both attempts, the file is whole only when the second
        // cut falls beyond its end.
        const bool done = times == 1 || 2 * offset >= size;
        FaultCase c{"seeded cut", {{"kind", "cut"}, {"bytes", offset}, {"times", times}}, false, done};
        SCOPED_TRACE("offset " + std::to_string(offset) + " times " + std::to_string(times));
        RunCase(p, resource ? Path::kResource : Path::kImageByHttp, c);
        whole += done ? 1 : 0;
    }
    // The seed gives runs of both ends.
    EXPECT_GT(whole, 0);
    EXPECT_LT(whole, 8);
}
