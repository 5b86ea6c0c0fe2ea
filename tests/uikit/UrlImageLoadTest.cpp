// Loading the picture of a URL image control: decoding and the circle cut
// of the shared holder, and the load task over a local file, HTTP, HTTPS
// with certificate checks, the WinINet fallback and cancellation, against
// the loopback test service.
#include <gtest/gtest.h>
#include <windows.h>
#include <psapi.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/kit/render/ImageFixtures.h"
#include "uikit/CustomControls/CASyncBitmap.h"
#include "uikit/CustomControls/CLoadFile.h"
#include "app/ServiceSettings.h"
#include "app/StringUtil.h"
#include "tests/fakes/ProgramLogFile.h"
#include "tests/fakes/TestScratch.h"
#include "tests/service/TestService.h"
#include "net/TlsTrust.h"
#include "kit/render/SImgDecoderFactory_GDIP.h"
#include "kit/render/SRenderFactory_Skia.h"

namespace {

using namespace SOUI;
namespace svc = test_service;

// The colour is given unpremultiplied, as PNG stores it. The tests use opaque colours, for which
// the premultiplied pixels read back later have the same values.
std::vector<uint8_t> SolidPng(int w, int h, kittest::Rgba c)
{
    return kittest::EncodePng(w, h, std::vector<kittest::Rgba>(size_t(w) * h, c));
}

// 0xAARRGGBB of the premultiplied pixel.
DWORD PixelOf(IBitmap* bmp, int x, int y)
{
    // Indexes the pixels as 32-bit values with no padding between rows: pixel (x, y) is at y *
    // width + x. The caller keeps both coordinates inside the bitmap.
    return static_cast<const DWORD*>(bmp->GetPixelBits())[size_t(y) * bmp->Width() + x];
}

std::string PngPath(const std::vector<uint8_t>& png)
{
    return svc::BodyPath(std::string(png.begin(), png.end()), "image/png");
}

// The tests run a load task directly, mostly on the test's own thread, without a control. The
// holder receives the picture and a window receives the message, so both ends of a load can be
// looked at separately.
class UrlImageLoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory.Attach(new SRenderFactory_Skia);
        // The program's factory decodes files through GDI+.
        SAutoRefPtr<IImgDecoderFactory> decoder;
        decoder.Attach(new SImgDecoderFactory_GDIP);
        factory->SetImgDecoderFactory(decoder);
        holder = std::make_shared<CASyncBitmap>(factory);
        // A message-only window is never shown and serves just as an address for posted messages.
        // They land in the queue of the thread that creates it here, so that same thread has to
        // collect them.
        sink = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        ASSERT_NE(sink, nullptr);
    }
    void TearDown() override
    {
        async_http_client::SetTrustedCaFile("");
        ::DestroyWindow(sink);
    }
    // Takes a reference while the holder lends the bitmap, so the result stays valid after a later
    // load replaces or drops the picture. Null means that the holder has none.
    SAutoRefPtr<IBitmap> Picture() const
    {
        SAutoRefPtr<IBitmap> out;
        holder->WithPicture([&](IBitmap* b) { out = b; });
        return out;
    }
    // Builds a task without starting it; the caller calls Run. One attempt is the default, so a
    // test of retries has to ask for more. The 10000 ms timeouts keep a stuck transfer from
    // hanging the test for long.
    std::shared_ptr<CLoadFile> Task(const std::string& url, int attempts = 1)
    {
        CLoadFile::Limits limits;
        limits.attempts = attempts;
        limits.connectTimeoutMs = limits.sendTimeoutMs = limits.receiveTimeoutMs = 10000;
        return std::make_shared<CLoadFile>(Utf8ToWide(url), sink, holder, kControl, limits);
    }
    // How many 11025 messages with our control reached the window; the task
    // posts before Run returns, so the queue already holds them.
    int TakeLoadedMessages()
    {
        int n = 0;
        MSG msg;
        // The same message number as lower and upper bound leaves other messages in the queue.
        // Removing what is found means a second call counts only messages posted since the first.
        while (::PeekMessageW(&msg, sink, UM_URLIMAGE_LOADED, UM_URLIMAGE_LOADED, PM_REMOVE)) {
            EXPECT_EQ(msg.wParam, 0u);
            EXPECT_EQ(msg.lParam, reinterpret_cast<LPARAM>(kControl));
            ++n;
        }
        return n;
    }
    std::wstring TempFile(const wchar_t* name, const std::vector<uint8_t>& bytes)
    {
        const std::wstring path = scratch.Join(std::wstring(name) + L".png");
        ov_test::WriteFileBytes(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }

    // The tests only compare this address with the message's lParam and never read through it, so
    // no control has to exist.
    void* const kControl = reinterpret_cast<void*>(0x1234);
    SAutoRefPtr<IRenderFactory> factory;
    std::shared_ptr<CASyncBitmap> holder;
    HWND sink = nullptr;
    ov_test::ScratchDir scratch{L"urlimg"};
};

TEST_F(UrlImageLoadTest, MemoryPictureIsDecodedAndCutToTheTargetCircle)
{
    const auto png = SolidPng(200, 100, {255, 0, 0, 255});
    struct Case {
        int shape;
        CRect target;
        CSize size;
    };
    // Without a shape the target is ignored. With the circle, a zero side of the target is taken
    // from the picture: 40 x 0 on a 200 x 100 picture gives 40 x 100, and 0 x 0 keeps 200 x 100.
    const Case cases[] = {
        {CASyncBitmap::kShapeNone, CRect(0, 0, 30, 30), CSize(200, 100)},
        {CASyncBitmap::kShapeCircle, CRect(0, 0, 30, 30), CSize(30, 30)},
        {CASyncBitmap::kShapeCircle, CRect(0, 0, 0, 0), CSize(200, 100)},
        {CASyncBitmap::kShapeCircle, CRect(0, 0, 40, 0), CSize(40, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "shape " << c.shape << " target " << c.target.Width() << "x"
                                        << c.target.Height());
        holder->SetTarget(c.target, c.shape);
        ASSERT_TRUE(holder->LoadFromMemory(png.data(), png.size()));
        SAutoRefPtr<IBitmap> pic = Picture();
        ASSERT_NE(pic, nullptr);
        EXPECT_EQ(pic->Size(), c.size);
        const int cx = pic->Width() / 2, cy = pic->Height() / 2;
        EXPECT_EQ(PixelOf(pic, cx, cy), 0xFFFF0000u);
        // The corner lies outside the circle, so its alpha must be zero there. Without a shape it
        // must still be the opaque red of the source.
        const DWORD corner = PixelOf(pic, 0, 0);
        if (c.shape == CASyncBitmap::kShapeCircle)
            EXPECT_EQ(corner >> 24, 0u) << std::hex << corner;
        else
            EXPECT_EQ(corner, 0xFFFF0000u);
    }
}

TEST_F(UrlImageLoadTest, UndecodableBytesFailAndLeaveNoPicture)
{
    const auto png = SolidPng(8, 8, {0, 0, 255, 255});
    const std::string html = "<html><body>Not Found</body></html>";
    // Half of a real PNG still begins with the PNG signature, so it cannot be refused by its first
    // bytes alone as the HTML page can.
    const std::vector<uint8_t> truncated(png.begin(), png.begin() + long(png.size() / 2));
    struct Case {
        const char* what;
        const void* data;
        size_t length;
    };
    // The last two cases differ in the pointer: a valid one with length zero, and null with length
    // zero. Both must fail in the same way as bad data.
    const Case cases[] = {{"html page", html.data(), html.size()},
                          {"truncated png", truncated.data(), truncated.size()},
                          {"no bytes", html.data(), 0},
                          {"null", nullptr, 0}};
    for (const Case& c : cases) {
        // Every case starts from a good picture. Otherwise its absence afterwards would not show
        // that the failed load removed it.
        ASSERT_TRUE(holder->LoadFromMemory(png.data(), png.size())) << c.what;
        ASSERT_TRUE(holder->HasPicture());
        EXPECT_FALSE(holder->LoadFromMemory(c.data, c.length)) << c.what;
        // The attempt reached decoding: the old picture is gone, the
        // placeholder shows, and nothing crashed.
        EXPECT_FALSE(holder->HasPicture()) << c.what;
    }
}

// A downloaded picture is held to the kit's decoding bound: a GIF of a few
// hundred bytes whose one frame is 8192 x 8192 would take 256 MiB decoded.
TEST_F(UrlImageLoadTest, ASmallFileOfAHugePictureIsRefusedUndecoded)
{
    const std::vector<kittest::Rgba> palette = {{0, 0, 0, 255}, {200, 30, 40, 255}};
    const std::vector<uint8_t> huge = kittest::EncodeFlatGif(8192, 8192, palette, {kittest::FlatGifFrame{}});
    const std::vector<uint8_t> fits = kittest::EncodeFlatGif(64, 32, palette, {kittest::FlatGifFrame{}});
    // The structure's first member is its own size, which is filled in before the call; the rest
    // starts at zero.
    PROCESS_MEMORY_COUNTERS before = {sizeof before};
    ASSERT_TRUE(::GetProcessMemoryInfo(::GetCurrentProcess(), &before, sizeof before));
    EXPECT_FALSE(holder->LoadFromMemory(huge.data(), huge.size()));
    EXPECT_FALSE(holder->HasPicture());
    PROCESS_MEMORY_COUNTERS after = {sizeof after};
    ASSERT_TRUE(::GetProcessMemoryInfo(::GetCurrentProcess(), &after, sizeof after));
    // The peak never goes down, so a large buffer that was allocated, touched and freed again
    // would still show here, and the unsigned subtraction cannot wrap.
    const size_t grown = after.PeakWorkingSetSize - before.PeakWorkingSetSize;
    // The limit of 32 MiB is an eighth of the 256 MiB that the decoded frame would need, which
    // leaves room for other growth in the process.
    EXPECT_LT(grown, size_t(32) << 20) << "peak working set grew by " << (grown >> 20) << " MiB";
    // The small GIF comes from the same encoder and palette, so the refusal above was due to the
    // picture's size and not to its format.
    ASSERT_TRUE(holder->LoadFromMemory(fits.data(), fits.size()));
    EXPECT_EQ(Picture()->Size(), CSize(64, 32));
}

TEST_F(UrlImageLoadTest, ClearedUrlMakesLoadersChangeNothing)
{
    const auto png = SolidPng(8, 8, {0, 255, 0, 255});
    ASSERT_TRUE(holder->LoadFromMemory(png.data(), png.size()));
    // Clearing the flag drops the picture at once and turns away later loads. A load that finishes
    // after its URL was removed therefore cannot bring the picture back.
    holder->SetHasUrl(false);
    EXPECT_FALSE(holder->HasPicture());
    // These bytes decoded a moment ago, so only the cleared flag can be the reason for the
    // failure.
    EXPECT_FALSE(holder->LoadFromMemory(png.data(), png.size()));
    EXPECT_FALSE(holder->LoadFromFile(TempFile(L"cleared", png)));
    EXPECT_FALSE(holder->HasPicture());
    holder->SetHasUrl(true);
    EXPECT_TRUE(holder->LoadFromMemory(png.data(), png.size()));
}

TEST_F(UrlImageLoadTest, FileUrlIsReadFromItsPathWithoutTheNetwork)
{
    const std::wstring path = TempFile(L"urlimg", SolidPng(12, 6, {0, 0, 255, 255}));
    // The path is given with forward slashes, the usual form in a file URL. The loop below also
    // shows that the scheme is matched in any case.
    std::string slashed = WideToUtf8(path);
    for (char& ch : slashed)
        if (ch == '\\') ch = '/';
    for (const char* prefix : {"file:///", "FILE:///"}) {
        holder->SetTarget(CRect(), CASyncBitmap::kShapeNone);
        // Off and on again empties the holder, so the second round cannot pass on the picture of
        // the first.
        holder->SetHasUrl(false);
        holder->SetHasUrl(true);
        EXPECT_TRUE(Task(prefix + slashed)->Run()) << prefix;
        EXPECT_EQ(TakeLoadedMessages(), 1) << prefix;
        ASSERT_NE(Picture(), nullptr);
        EXPECT_EQ(Picture()->Size(), CSize(12, 6));
    }
    // A missing file fails on both attempts and posts nothing; a message is sent only for a
    // picture that was loaded.
    EXPECT_FALSE(Task("file:///C:/no/such/picture.png", 2)->Run());
    EXPECT_EQ(TakeLoadedMessages(), 0);
    EXPECT_TRUE(svc::Requests().empty());
}

TEST_F(UrlImageLoadTest, HttpPictureArrivesAndTellsTheHost)
{
    const std::string url = svc::HttpUrl(PngPath(SolidPng(16, 16, {0, 255, 0, 255})));
    // The 16 x 16 picture is larger than the 10 x 10 target, so the size below shows that a
    // download goes through the same cut as a load from memory.
    holder->SetTarget(CRect(0, 0, 10, 10), CASyncBitmap::kShapeCircle);
    EXPECT_TRUE(Task(url, 3)->Run());
    EXPECT_EQ(TakeLoadedMessages(), 1);
    ASSERT_NE(Picture(), nullptr);
    EXPECT_EQ(Picture()->Size(), CSize(10, 10));
    EXPECT_EQ(svc::RequestsFor("/body").size(), 1u);  // the first attempt succeeded
}

TEST_F(UrlImageLoadTest, ErrorPageFailsOverHttpAndWinInetOnEveryAttempt)
{
    EXPECT_FALSE(Task(svc::HttpUrl("/status/404"), 2)->Run());
    EXPECT_EQ(TakeLoadedMessages(), 0);
    EXPECT_FALSE(holder->HasPicture());
    const auto requests = svc::RequestsFor("/status/404");
    ASSERT_EQ(requests.size(), 4u);  // two attempts, each libcurl then WinINet
    // The requests alternate: 0 and 2 come from libcurl, 1 and 3 from WinINet, which is recognised
    // by its agent name.
    EXPECT_EQ(svc::HeaderValues(requests[1], "User-Agent"), std::vector<std::string>{"Microsoft Internet Explorer"});
    EXPECT_EQ(svc::HeaderValues(requests[3], "User-Agent"), std::vector<std::string>{"Microsoft Internet Explorer"});
}

// A picture longer than the reply bound (a sound PNG with bytes after it,
// which whole decodes) is never held: either client stops where the bound
// is passed, and neither the other client nor another attempt asks again.
TEST_F(UrlImageLoadTest, APicturePastTheReplyBoundEndsTheLoad)
{
    // WinINet alone, as when libcurl cannot reach the server.
    class WinInetOnly : public CLoadFile {
    public:
        using CLoadFile::CLoadFile;
        // Leaves out the libcurl step, so the bound is tested in the WinINet client itself; after
        // a libcurl refusal the normal task would never get that far.
        bool TryLoad() override { return LoadByWinInet(); }
    };
    ov_test::ProgramLogFile log;
    ServiceSettings settings;
    // The settings apply to the whole program and not just to this task, which is why the test
    // puts the defaults back at its end.
    settings.replyLimitBytes = 1024;
    SetServiceSettings(settings);
    const std::vector<uint8_t> png = SolidPng(16, 16, {0, 0, 255, 255});
    // The picture must be shorter than the bound. Then padded() only appends zero bytes and never
    // cuts into the PNG, and the length alone decides the outcome.
    ASSERT_LT(png.size(), 512u);
    const auto padded = [&](size_t size) {
        std::string body(png.begin(), png.end());
        body.resize(size, '\0');
        return svc::HttpUrl(svc::BodyPath(body, "image/png"));
    };
    CLoadFile::Limits limits;
    limits.attempts = 3;
    limits.connectTimeoutMs = limits.sendTimeoutMs = limits.receiveTimeoutMs = 10000;

    // The bound is inclusive: 1024 bytes still load, and 1025 below do not.
    EXPECT_TRUE(Task(padded(1024), 3)->Run()) << "at the bound";
    EXPECT_TRUE(holder->HasPicture());
    // Empties the holder so that the next check sees the WinINet picture and not the one libcurl
    // left.
    holder->SetHasUrl(false);
    holder->SetHasUrl(true);
    EXPECT_TRUE(WinInetOnly(Utf8ToWide(padded(1024)), sink, holder, kControl, limits).Run()) << "at the bound";
    EXPECT_TRUE(holder->HasPicture());
    EXPECT_EQ(TakeLoadedMessages(), 1);
    // Forgets the requests made so far, so the counts below start from zero.
    svc::Reset();

    holder->SetHasUrl(false);
    holder->SetHasUrl(true);
    // Three attempts with two clients each could make six requests. Just one is made, because
    // passing the bound ends the whole load.
    EXPECT_FALSE(Task(padded(1025), 3)->Run());
    EXPECT_EQ(svc::RequestsFor("/body").size(), 1u) << "one request, by libcurl";
    EXPECT_FALSE(WinInetOnly(Utf8ToWide(padded(1025)), sink, holder, kControl, limits).Run());
    // The count includes the libcurl request above, so WinINet added one.
    EXPECT_EQ(svc::RequestsFor("/body").size(), 2u) << "one request, by WinINet";
    EXPECT_FALSE(holder->HasPicture());
    EXPECT_EQ(TakeLoadedMessages(), 0);
    // Each of the two refused loads writes one line saying that the reply was too large, with the
    // bound in it.
    EXPECT_EQ(log.LinesWith({"应答过大，传输中止", "上限=1024 bytes"}).size(), 2u);
    SetServiceSettings(DefaultServiceSettings());
}

TEST_F(UrlImageLoadTest, NoAttemptsAndEmptyUrlTryNothing)
{
    // Zero and negative attempt counts are treated alike: Run fails without sending a request.
    EXPECT_FALSE(Task(svc::HttpUrl("/status/200"), 0)->Run());
    EXPECT_FALSE(Task(svc::HttpUrl("/status/200"), -1)->Run());
    EXPECT_FALSE(Task("", 3)->Run());
    EXPECT_EQ(TakeLoadedMessages(), 0);
    EXPECT_TRUE(svc::Requests().empty());
}

TEST_F(UrlImageLoadTest, HttpsChecksTheServerCertificate)
{
    const std::string path = PngPath(SolidPng(4, 4, {9, 9, 9, 255}));
    async_http_client::SetTrustedCaFile(svc::CaFile());
    EXPECT_TRUE(Task(svc::HttpsUrl(path))->Run());
    EXPECT_EQ(TakeLoadedMessages(), 1);
    EXPECT_TRUE(holder->HasPicture());

    // A server whose certificate no trusted authority issued gives nothing,
    // by either client; and a certificate for another name neither.
    holder->SetHasUrl(false);
    holder->SetHasUrl(true);
    async_http_client::SetTrustedCaFile(svc::OtherCaFile());
    EXPECT_FALSE(Task(svc::HttpsUrl(path))->Run());
    // The right authority is put back first, which leaves the host name as the only thing wrong
    // with the next connection.
    async_http_client::SetTrustedCaFile(svc::CaFile());
    EXPECT_FALSE(Task(svc::HttpsIpUrl(path))->Run());
    EXPECT_EQ(TakeLoadedMessages(), 0);
    EXPECT_FALSE(holder->HasPicture());
}

TEST_F(UrlImageLoadTest, CancelEndsATransferInFlight)
{
    // Three attempts are allowed so that a retry after the cancel would show up as a second
    // request.
    auto task = Task(svc::HttpUrl("/bytes/100000?hold=10&gate=img"), 3);
    // Starts as true, so the false checked below must have come from Run. The worker writes it and
    // this thread reads it only after the join, so no lock is needed.
    bool result = true;
    std::thread worker([&] { result = task->Run(); });
    // Wait until the service has the request (it records it on arrival).
    // Bounded well short of the 30 s for which the body is held.
    const auto asked = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (svc::RequestsFor("/bytes/100000").empty() && std::chrono::steady_clock::now() < asked) ::Sleep(10);
    ASSERT_FALSE(svc::RequestsFor("/bytes/100000").empty());
    const auto start = std::chrono::steady_clock::now();
    // Called from this thread while Run is blocked on the worker; the join then waits for Run to
    // return.
    task->Cancel();
    worker.join();
    const auto waited = std::chrono::steady_clock::now() - start;
    // The gate opens only after the time is taken, so the release cannot be what ended the
    // transfer.
    svc::Release("img");
    EXPECT_FALSE(result);
    // The body is held for 30 s: only a transfer that the cancel did not end
    // comes near that.
    EXPECT_LT(waited, std::chrono::seconds(15));
    EXPECT_EQ(svc::RequestsFor("/bytes/100000").size(), 1u);  // no further attempt
    EXPECT_EQ(TakeLoadedMessages(), 0);
}

}  // namespace
