// What the services' values may not do: reach outside their folder, name a
// device, divide by zero, name more than a disk holds or wrap the space
// needed; and who sees the download token.
#include <winsock2.h>

#include "tests/UI/renew/DownloadBench.h"

#include "BLL/ServiceAccount.h"
#include "UI/renew/DownloadProfile.h"
#include "UI/renew/DownloadValueCheck.h"
#include "base/TextConvert.h"
#include "tests/service/TestService.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace svc = test_service;
using namespace renew_test;

namespace {

// Everything below the scratch root but the log, the engine's folder and
// its task table, which a run writes anyway.
std::vector<std::pair<std::wstring, std::string>> Canary(const DownloadBench& bench)
{
    // Each entry pairs a path relative to the root with a digest string, so a new file, a lost
    // file and a changed one each make two lists differ. The lists are compared as whole vectors,
    // so order counts too.
    std::vector<std::pair<std::wstring, std::string>> files;
    // rfind with position 0 tests for a prefix. It therefore drops everything whose path starts
    // with one of these texts, so a sibling such as \logs2 would go unseen as well.
    for (auto& entry : TreeDigest(bench.Root()))
        if (entry.first.rfind(L"\\logs", 0) != 0 && entry.first.rfind(L"\\xldl_conf", 0) != 0 &&
            entry.first.rfind(L"\\xldk.dat", 0) != 0)
            files.push_back(entry);
    // The install root gets no exceptions: a run that writes anything there shows up as a
    // difference.
    for (auto& entry : TreeDigest(bench.InstallRoot())) files.push_back(entry);
    return files;
}

}  // namespace

// The checks are called directly, with no bench and no service, so a failure here points at the
// rule itself and not at the workflow that applies it.
TEST(DownloadValueCheck, PlainNamesMd5TextsAndSizes)
{
    // The two flags differ only where a blank stands inside the name: "a b.wim" passes the general
    // rule and fails the online one. A trailing blank or dot fails both. Device names count in
    // either case and with an extension (con.txt, Lpt9), while COM0 and CONSOLE only resemble them
    // and pass.
    const struct {
        const char* name;
        bool plain;        // any workflow
        bool plainOnline;  // also without a blank
    } names[] = {
        {"boot.sdi", true, true}, {"启动.sdi", true, true}, {"a b.wim", true, false},    {"", false, false},
        {".", false, false},      {"..", false, false},     {"..\\..\\x", false, false}, {"a/b", false, false},
        {"c:d", false, false},    {"x\"y", false, false},   {"a*b", false, false},       {"a?b", false, false},
        {"a<b", false, false},    {"a|b", false, false},    {"tab\tname", false, false}, {"x.", false, false},
        {"x ", false, false},     {"CON", false, false},    {"con.txt", false, false},   {"Lpt9", false, false},
        {"COM0", true, true},     {"CONSOLE", true, true},  {"\xff\xfe", false, false},  // no UTF-8
    };
    // The second argument selects the stricter online rule, so each name is checked once under
    // either rule.
    for (const auto& c : names) {
        EXPECT_EQ(IsPlainServiceName(c.name, false), c.plain) << c.name;
        EXPECT_EQ(IsPlainServiceName(c.name, true), c.plainOnline) << c.name;
    }
    // 255 characters is the longest name NTFS takes for one path component, so the two lines test
    // both sides of that limit.
    EXPECT_TRUE(IsPlainServiceName(std::string(255, 'n'), true));
    EXPECT_FALSE(IsPlainServiceName(std::string(256, 'n'), true));

    // An MD5 text is exactly 32 hex digits in either case. The refused ones are 31 digits, 32
    // characters ending in g, and a path; the last matters because the image's MD5 must not lead
    // out of its folder.
    EXPECT_TRUE(IsMd5Text("0123456789abcdefABCDEF0123456789"));
    EXPECT_FALSE(IsMd5Text("0123456789abcdefABCDEF012345678"));
    EXPECT_FALSE(IsMd5Text("0123456789abcdefABCDEF012345678g"));
    EXPECT_FALSE(IsMd5Text("../x"));

    // Both records are valid in every other field, so in the loop below the size alone decides the
    // result.
    RenewResourceInfo r{"boot", "https://x/boot.sdi", "boot.sdi", 1, std::string(32, 'a')};
    SystemImageMirror image;
    image.mirror_md5 = std::string(32, 'b');
    image.mirror_suffix = "iso";
    // Sizes: above 0 and no more than the largest file NTFS holds.
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    // The limit is tested at its last good value and one above it. The sizes near the top of the
    // range are those where adding the spare bytes could overflow: kMax - kSpareBytes + 1 is the
    // first whose sum no longer fits into int64_t.
    const std::pair<int64_t, bool> sizes[] = {
        {1, true},
        {10 * static_cast<int64_t>(kGiB), true},
        {kLargestServiceFileBytes, true},
        {0, false},
        {-5, false},
        {kLargestServiceFileBytes + 1, false},
        {kMax, false},
        {kMax - 5, false},
        {kMax - kSpareBytes + 1, false},
    };
    for (const auto& [size, usable] : sizes) {
        r.file_size = size;
        image.mirror_size = size;
        EXPECT_EQ(IsUsableResource(r, true), usable) << size;
        EXPECT_EQ(IsUsableImage(image, true), usable) << size;
    }
    // The loop left a refused size behind. Without this reset both checks below would fail on the
    // size and say nothing about the suffix, whose blank is refused only under the online rule.
    image.mirror_size = 1;
    image.mirror_suffix = "i so";
    EXPECT_FALSE(IsUsableImage(image, true));
    EXPECT_TRUE(IsUsableImage(image, false));
}

// The room a drive needs for the rest of a file never wraps: a size near
// the top of the range needs the most there is, never less than the spare.
TEST(DownloadValueCheck, TheSpaceNeededCannotWrap)
{
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    const int64_t giB = static_cast<int64_t>(kGiB);
    // The need is size minus downloaded plus the spare, held at kMax. With 10 GiB named and 4 GiB
    // here, 6 GiB remain and the need is 7 GiB. kMax - kSpareBytes reaches kMax exactly, and one
    // byte more is the first sum that must be held. For {kMax, 1000} the rest alone still fits,
    // but with the spare it does not, so the answer is kMax again.
    const struct {
        int64_t size;
        int64_t downloaded;
        int64_t need;
    } cases[] = {
        {10 * giB, 0, 11 * giB},
        {10 * giB, 4 * giB, 7 * giB},
        {5, 10, kSpareBytes - 5},  // more arrived than was named
        {kLargestServiceFileBytes, 0, kLargestServiceFileBytes + kSpareBytes},
        {kMax - kSpareBytes, 0, kMax},
        {kMax - kSpareBytes + 1, 0, kMax},
        {kMax - 5, 0, kMax},
        {kMax, 0, kMax},
        {kMax, 1000, kMax},
        {kMax, kMax, kSpareBytes},
    };
    for (const auto& c : cases) EXPECT_EQ(SpaceNeeded(c.size, c.downloaded), c.need) << c.size << " " << c.downloaded;
}

// Values that would reach outside their folder, divide by zero or name more
// than any disk holds touch nothing (a canary tree stays as it was), send no
// request and end on the failure page.
TEST(DownloadValueCheck, HostileValuesTouchNothingAndEndOnTheFailurePage)
{
    // For a resource the value replaces the file name, so the size cases repeat the good name
    // boot.sdi. For an image it goes into the suffix or the MD5 as the flag says, and an empty
    // value leaves both as they are, so that only the size is bad.
    struct Case {
        const char* what;
        bool image;
        std::string value;  // file name, or mirror_md5 / mirror_suffix
        bool suffix;
        bool onlineOnly;
        std::optional<int64_t> size;  // none: the file's
    } cases[] = {
        {"up twice", false, "..\\..\\x", false, false, {}},
        {"slash", false, "a/b", false, false, {}},
        {"drive", false, "c:d", false, false, {}},
        {"quote", false, "x\"y", false, false, {}},
        {"device", false, "CON", false, false, {}},
        {"trailing dot", false, "x.", false, false, {}},
        {"blank", false, "a b", false, true, {}},
        {"300 characters", false, std::string(300, 'a'), false, false, {}},
        {"size 0", false, "boot.sdi", false, false, 0},
        {"size past any disk", false, "boot.sdi", false, false, kLargestServiceFileBytes + 1},
        {"size at the top", false, "boot.sdi", false, false, std::numeric_limits<int64_t>::max()},
        {"size 5 below the top", false, "boot.sdi", false, false, std::numeric_limits<int64_t>::max() - 5},
        {"md5 up", true, "../x", false, false, {}},
        {"suffix up", true, "..\\..\\iso", true, false, {}},
        {"image size 0", true, "", false, false, 0},
        {"image size past any disk", true, "", false, false, kLargestServiceFileBytes + 1},
        {"image size at the top", true, "", false, false, std::numeric_limits<int64_t>::max()},
        {"image size 5 below the top", true, "", false, false, std::numeric_limits<int64_t>::max() - 5},
    };
    const std::pair<const char*, DownloadProfile> profiles[] = {{"online", OnlineDownloadProfile(false)},
                                                                {"usb", UDiskDownloadProfile()}};
    for (const auto& [profileName, profile] : profiles) {
        for (const Case& c : cases) {
            // A blank inside a name is refused only by the online rule. The USB profile accepts
            // such a name, so the case would not end in a refusal there.
            if (c.onlineOnly && std::string(profileName) != "online") continue;
            SCOPED_TRACE(std::string(profileName) + ": " + c.what);
            // A new bench for each case lets the reports and the percent counters start from
            // nothing, which the exact checks below rely on.
            DownloadBench bench;
            // The markers lie at the drive's root, in the work folder and at the scratch root,
            // levels that a name climbing upwards could reach.
            bench.Put(L"D:\\canary.txt", "canary");
            bench.Put(bench.WorkFolder() + L"\\canary.txt", "canary");
            ov_test::WriteFileBytes(bench.Root() + L"\\canary.txt", "canary");
            // The snapshot comes after the markers are written and before the core exists, so it
            // holds the markers and also catches whatever making the core might write.
            const auto before = Canary(bench);

            auto core = bench.Core(profile);
            DownloadOutcome outcome;
            if (c.image) {
                SystemImageMirror image = bench.Image();
                if (c.suffix)
                    image.mirror_suffix = c.value;
                else if (!c.value.empty())
                    image.mirror_md5 = c.value;
                if (c.size) image.mirror_size = *c.size;
                outcome = core->DownloadImage(image, bench.ImageFolder());
            } else {
                RenewResourceInfo r = bench.Resource("boot", "boot.sdi");
                r.file_name = c.value;
                if (c.size) r.file_size = *c.size;
                outcome = core->DownloadResources({{r.name, r}}, bench.Folders());
            }
            EXPECT_EQ(outcome, DownloadOutcome::kFailed);
            const auto reports = bench.reporter.Reports();
            ASSERT_EQ(reports.size(), 1u);
            // A refused image ends on the file-creation page even when only its size is bad, while
            // a refused resource ends on the download page.
            EXPECT_EQ(reports[0].kind,
                      c.image ? DownloadFailure::kImageFileCreate : DownloadFailure::kResourceDownload);
            EXPECT_EQ(Canary(bench), before);
            EXPECT_TRUE(svc::RequestsForRoute("files").empty());
            // No token was asked for either: the values are refused before the transfer is
            // prepared, not merely before the file is requested.
            EXPECT_TRUE(svc::RequestsForRoute("download_token").empty());
            // Progress stays at 0 as well. A size of 0 is the case where working out a percentage
            // would divide by zero.
            EXPECT_EQ(bench.counters.filePercent.load(), 0);
            EXPECT_EQ(bench.counters.systemPercent.load(), 0);
        }
    }
}

// The token goes with every request the program makes for a resource or the
// image (the fallback included) only over https to a listed host.
TEST(DownloadToken, OnlyHttpsToAListedHostSeesTheToken)
{
    // The token needs both conditions, so each of the two refusing rows drops just one of them.
    struct Case {
        const char* what;
        bool https;
        bool listed;
        bool token;
    } cases[] = {
        {"https, localhost listed", true, true, true},
        {"https, not listed", true, false, false},
        {"plain http, listed", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BenchOptions options;
        options.https = c.https;
        options.listLocalhost = c.listed;
        // The engine refuses to start, so the image falls back to the program's own HTTP transfer,
        // whose headers this test is about.
        options.knobs = {{"refuse_start", true}};
        DownloadBench bench(options);
        const RenewResourceInfo r = bench.Resource("boot", "boot.sdi");
        auto core = bench.Core(UDiskDownloadProfile());
        ASSERT_EQ(core->DownloadResources({{r.name, r}}, bench.Folders()), DownloadOutcome::kDone);
        ASSERT_EQ(core->DownloadImage(bench.Image(), bench.ImageFolder()), DownloadOutcome::kDone);
        const auto requests = svc::RequestsForRoute("files");
        // The exact count also guards the loop below, which would pass without checking anything
        // if no request had been recorded.
        ASSERT_EQ(requests.size(), 2u) << "the resource and the image over HTTP";
        for (const nlohmann::json& request : requests) {
            EXPECT_EQ(request.value("scheme", ""), c.https ? "https" : "http");
            const auto tokens = svc::HeaderValues(request, "X-Korrin-Token");
            if (c.token) {
                // Exactly one value is expected, so a token sent twice fails too.
                ASSERT_EQ(tokens.size(), 1u) << request.value("path", "");
                EXPECT_EQ(tokens[0], bench.fixture.at("downloadToken").get<std::string>());
            } else {
                EXPECT_TRUE(tokens.empty()) << request.value("path", "");
            }
            // The user agent is the browser text followed directly by the account's own part. It
            // is expected in all three cases, also where the token is withheld.
            EXPECT_EQ(svc::HeaderValues(request, "User-Agent"),
                      (std::vector<std::string>{"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, "
                                                "like Gecko) Chrome/58.0.3029.110 Safari/537.3 " +
                                                bench.fixture.at("downloadUA").get<std::string>()}));
            EXPECT_EQ(request.value("verdict", ""), "ok");
        }
    }
}

// A line break in the account module's values sends no download at all:
// neither the resource nor the image over HTTP reaches the service, and the
// log names the refused header, never the value.
TEST(DownloadHeaders, ALineBreakInTheAccountsValuesSendsNoDownload)
{
    BenchOptions options;
    options.knobs = {{"refuse_start", true}};
    // Both cases share this bench and therefore its log, which is why the refusals are counted as
    // a difference further down.
    DownloadBench bench(options);
    const std::wstring ua = base::WideFromUtf8(bench.fixture.at("downloadUA").get<std::string>());
    const std::wstring token = base::WideFromUtf8(bench.fixture.at("downloadToken").get<std::string>());
    // Each case spoils one value and keeps the other good, so the refused header is known. Sent as
    // it stands, the second value would end the headers at its blank line and begin another
    // request for /smuggled.
    const struct {
        std::wstring ua;
        std::wstring token;
        const char* refused;
    } cases[] = {
        {L"x\r\nX-Injected: 1", token, "User-Agent"},
        {ua, L"x\r\n\r\nGET /smuggled HTTP/1.1\r\nHost: localhost", "X-Korrin-Token"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused);
        ServiceAccount account;
        account.machineId = [] { return std::wstring(L"0f1e2d3c4b5a69788796a5b4c3d2e1f0"); };
        account.versionInfo = [] { return std::wstring(L"3.5.0.0_198"); };
        // The case is captured by copy, so the values stay valid for as long as the installed
        // account is used, beyond this turn of the loop.
        account.serverValue = [c](const std::wstring& key) {
            if (key == L"downloadUA") return c.ua;
            if (key == L"downloadToken") return c.token;
            if (key == L"ThunderDownloadSpeed") return std::wstring(L"downs-win-ue30xd");
            return std::wstring();
        };
        SetServiceAccount(account);
        // The count is taken before the transfers, so refusals logged earlier on the shared bench
        // do not add to this case.
        const size_t before = bench.Count("请求头 " + std::string(c.refused) + " ");
        const RenewResourceInfo r = bench.Resource("boot", "boot.sdi");
        auto core = bench.Core(UDiskDownloadProfile());
        // Only success is ruled out here; which failure the refusal leads to is left open.
        EXPECT_NE(core->DownloadResources({{r.name, r}}, bench.Folders()), DownloadOutcome::kDone);
        EXPECT_NE(core->DownloadImage(bench.Image(), bench.ImageFolder()), DownloadOutcome::kDone);
        EXPECT_TRUE(svc::RequestsForRoute("files").empty());
        // This would show a request split off from the token's value, which the check by route
        // need not catch.
        EXPECT_TRUE(svc::RequestsFor("/smuggled").empty());
        // At least one line is due to the resource and one to the image. More are allowed, since a
        // transfer may be tried again.
        EXPECT_GE(bench.Count("请求头 " + std::string(c.refused) + " "), before + 2);
    }
    // Checked once after both cases, since the shared log holds the lines of both: each word
    // occurs in one of the spoilt values and would show that the value was logged.
    EXPECT_EQ(bench.Count("Injected"), 0u);
    EXPECT_EQ(bench.Count("smuggled"), 0u);
}
