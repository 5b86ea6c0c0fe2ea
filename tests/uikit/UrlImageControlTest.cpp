// The URL image control inside a host: its attributes, the picture drawn
// over the placeholder skin when it arrives, loads in call order, reloads at
// a new scale, and destruction while a transfer is held.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/kit/host/HostTestUtil.h"
#include "tests/kit/render/ImageFixtures.h"
#include "tests/uikit/ControlTestSupport.h"
#include "uikit/CustomControls/SImageWndEx.h"
#include "app/StringUtil.h"
#include "tests/fakes/TestScratch.h"
#include "tests/service/TestService.h"
#include "kit/render/SImgDecoderFactory_GDIP.h"

namespace {

using namespace SOUI;
namespace svc = test_service;

// The size_t cast makes the pixel count a size_t product before it sizes the vector. The encoded
// bytes are returned as a std::string because both users, the service body and the scratch file,
// take one.
std::string SolidPng(int w, int h, kittest::Rgba c)
{
    const auto png = kittest::EncodePng(w, h, std::vector<kittest::Rgba>(size_t(w) * h, c));
    return std::string(png.begin(), png.end());
}

// Each test builds its own host from a one-control layout and keeps a raw SImageWndEx pointer into
// it. The host owns the control, so that pointer must not be used after host.reset() or another
// Build.
class UrlImageControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SAutoRefPtr<IImgDecoderFactory> decoder;
        decoder.Attach(new SImgDecoderFactory_GDIP);
        env.app.GetRenderFactory()->SetImgDecoderFactory(decoder);
        env.app.RegisterWindowClass<SImageWndEx>();
        env.LoadSkins(L"<skins><testskin name='ph' size='30,30' color='#FF0000'/></skins>");
    }
    // The host goes before the members do. Its destruction joins the load worker, so no load can
    // still be reading a file when the scratch folder is destroyed.
    void TearDown() override { host.reset(); }
    // Puts the control at (10,10). With the default size it covers pixels 10 to 39 on both axes
    // and has its centre at (25,25), which the pixel checks rely on. Returns null when the host or
    // the control could not be made, so callers assert on it first.
    SImageWndEx* Build(const wchar_t* attrs, const wchar_t* size = L"30,30")
    {
        std::wstring layout = L"<SOUI width='100' height='60'><root colorBkgnd='#FFFFFF'>"
                              L"<imgex name='img_head' pos='10,10' size='" +
            std::wstring(size) + L"' " + attrs + L"/></root></SOUI>";
        host = env.MakeHost(L"imgex", layout.c_str());
        return host ? host->FindChildByName2<SImageWndEx>(L"img_head") : nullptr;
    }
    std::wstring FileUrl(const wchar_t* name, const std::string& bytes)
    {
        const std::wstring path = scratch.Join(std::wstring(name) + L".png");
        ov_test::WriteFileBytes(path, bytes);
        return L"file:///" + path;
    }
    // The size stays (-1,-1) when the holder has no picture to hand to the callback, so one
    // comparison serves for both "not there yet" and "dropped". The bitmap is touched only inside
    // the callback.
    static CSize PictureSize(SImageWndEx* img)
    {
        CSize sz(-1, -1);
        img->GetHolder()->WithPicture([&](IBitmap* b) { sz = b->Size(); });
        return sz;
    }

    uikit_test::UiEnv env;
    std::unique_ptr<SHostWnd> host;
    ov_test::ScratchDir scratch{L"urlimg"};
};

TEST_F(UrlImageControlTest, AttributesTakeTheirListsAndRefuseOtherValues)
{
    SImageWndEx* img = Build(L"");
    ASSERT_NE(img, nullptr);
    EXPECT_TRUE(img->IsClass(L"imgex"));
    EXPECT_TRUE(img->IsClass(L"img"));
    EXPECT_TRUE(img->IsClass(L"window"));
    EXPECT_STREQ(SImageWndEx::GetBaseClassName(), L"img");
    EXPECT_EQ(img->GetShape(), CASyncBitmap::kShapeNone);
    EXPECT_EQ(img->GetFilter(), 0u);
    EXPECT_EQ(img->GetLimits().attempts, 3);
    EXPECT_EQ(img->GetLimits().connectTimeoutMs, 30000);

    struct Case {
        const wchar_t* name;
        const wchar_t* value;
        bool ok;
    };
    // The cases run in order on one control and their effects add up. Attribute names match in any
    // case (FILTER is taken), but listed values only as written (High is refused).
    const Case cases[] = {
        {L"filter", L"high", true},   {L"filter", L"High", false}, {L"FILTER", L"low", true},
        {L"filter", L"", false},      {L"shape", L"circle", true}, {L"shape", L"square", false},
        {L"shape", L"Circle", false},
    };
    for (const Case& c : cases) {
        const UINT filterBefore = img->GetFilter();
        const int shapeBefore = img->GetShape();
        const HRESULT hr = img->SetAttribute(c.name, c.value);
        EXPECT_EQ(SUCCEEDED(hr), c.ok) << std::wstring(c.name) << L"=" << c.value;
        // A refused value must leave the earlier setting alone and not fall back to a default.
        if (!c.ok) {
            EXPECT_EQ(img->GetFilter(), filterBefore);
            EXPECT_EQ(img->GetShape(), shapeBefore);
        }
    }
    // The last accepted filter value was low, set through FILTER after high. The refused empty
    // value that followed did not change it.
    EXPECT_EQ(img->GetFilter(), 1u);
    EXPECT_EQ(img->GetShape(), CASyncBitmap::kShapeCircle);

    // Numbers may be hexadecimal, so 0x10 reads as 16. The -1 and the 0 attempts are stored as
    // given, without being raised to a minimum.
    img->SetAttribute(L"url_toconn", L"0x10");
    img->SetAttribute(L"url_tosend", L"250");
    img->SetAttribute(L"url_torecv", L"-1");
    img->SetAttribute(L"url_retries", L"0");
    EXPECT_EQ(img->GetLimits().connectTimeoutMs, 16);
    EXPECT_EQ(img->GetLimits().sendTimeoutMs, 250);
    EXPECT_EQ(img->GetLimits().receiveTimeoutMs, -1);
    EXPECT_EQ(img->GetLimits().attempts, 0);
    for (const wchar_t* off : {L"0", L"false", L"FALSE"}) {
        img->SetAttribute(L"keepSkinRatio", off);
        EXPECT_FALSE(img->IsKeepSkinRatio()) << off;
    }
    // Text that is neither zero nor a spelling of false switches the flag on, and so does the
    // number 2 below. The loop above left it off, so this is a real change.
    img->SetAttribute(L"keepSkinRatio", L"x");
    EXPECT_TRUE(img->IsKeepSkinRatio());
    img->SetAttribute(L"url_changeLoad", L"2");
    EXPECT_TRUE(img->IsChangeLoadOnly());
}

TEST_F(UrlImageControlTest, PictureIsDrawnOverTheSkinOnceItArrives)
{
    SImageWndEx* img = Build(L"skin='ph'");
    ASSERT_NE(img, nullptr);
    IRenderTarget* rt = host->RenderNow();
    EXPECT_EQ(uikit_test::PixelAt(rt, 25, 25), 0xFF0000u);  // the placeholder
    img->SetUrl(Utf8ToWide(svc::HttpUrl(svc::BodyPath(SolidPng(60, 60, {0, 0, 255, 255}), "image/png"))).c_str());
    // No shape: the picture keeps its own size, the paint stretches it.
    ASSERT_TRUE(kit_test::PumpUntil([&] { return PictureSize(img) == CSize(60, 60); }));
    // The control answers the host's hand-on of 11025 by repainting.
    BOOL handled = FALSE;
    EXPECT_EQ(img->SSendMessage(UM_URLIMAGE_LOADED, 0, reinterpret_cast<LPARAM>(img), &handled), 0);
    EXPECT_TRUE(handled);
    rt = host->RenderNow();
    EXPECT_EQ(uikit_test::PixelAt(rt, 25, 25), 0x0000FFu);
    // One pixel in from the control's corner. The 60 x 60 picture has to be shrunk to fill the
    // whole 30 x 30 area, not just drawn around the centre.
    EXPECT_EQ(uikit_test::PixelAt(rt, 11, 11), 0x0000FFu);
    // An empty URL drops the picture at once: the skin shows again.
    img->SetUrl(L"");
    EXPECT_EQ(PictureSize(img), CSize(-1, -1));
    rt = host->RenderNow();
    EXPECT_EQ(uikit_test::PixelAt(rt, 25, 25), 0xFF0000u);
}

TEST_F(UrlImageControlTest, CircleShapeCutsThePictureAndClipsThePaint)
{
    SImageWndEx* img = Build(L"skin='ph' shape='circle' wndShapeChange='1' filter='high'");
    ASSERT_NE(img, nullptr);
    img->SetUrl(FileUrl(L"circle", SolidPng(200, 100, {0, 255, 0, 255})).c_str());
    // With a shape and a skin the stored picture itself takes the skin's size, so 200 x 100
    // becomes 30 x 30.
    ASSERT_TRUE(kit_test::PumpUntil([&] { return PictureSize(img) == CSize(30, 30); }));
    IRenderTarget* rt = host->RenderNow();
    EXPECT_EQ(uikit_test::PixelAt(rt, 25, 25), 0x00FF00u);
    // Outside the circle neither skin nor picture: the root's white.
    EXPECT_EQ(uikit_test::PixelAt(rt, 10, 10), 0xFFFFFFu);
    // Pixel (39,39) is about 20 pixels from the centre on the diagonal, while the circle's radius
    // is 15. The red skin would show here if only the picture were clipped.
    EXPECT_EQ(uikit_test::PixelAt(rt, 39, 39), 0xFFFFFFu);
}

TEST_F(UrlImageControlTest, WithoutSkinThePictureKeepsItsSizeAndIsStretched)
{
    SImageWndEx* img = Build(L"shape='circle'", L"40,20");
    ASSERT_NE(img, nullptr);
    img->SetUrl(FileUrl(L"nosize", SolidPng(200, 100, {0, 0, 255, 255})).c_str());
    // Without a skin there is no target size, so even a circle leaves the stored picture at 200 x
    // 100 and only the paint scales it.
    ASSERT_TRUE(kit_test::PumpUntil([&] { return PictureSize(img) == CSize(200, 100); }));
    IRenderTarget* rt = host->RenderNow();
    EXPECT_EQ(uikit_test::PixelAt(rt, 30, 20), 0x0000FFu);  // centre of the 40 x 20 control
}

TEST_F(UrlImageControlTest, LoadsRunInCallOrderAndTheLastOneShows)
{
    SImageWndEx* img = Build(L"");
    ASSERT_NE(img, nullptr);
    // The sizes 10, 20 and 7 tell the pictures apart. The colours cannot, since the second and
    // third share one.
    const std::wstring first = FileUrl(L"first", SolidPng(10, 10, {1, 2, 3, 255}));
    const std::wstring second = FileUrl(L"second", SolidPng(20, 20, {4, 5, 6, 255}));
    const std::wstring third = FileUrl(L"third", SolidPng(7, 7, {4, 5, 6, 255}));
    img->SetUrl(first.c_str());
    img->SetUrl(second.c_str());
    img->SetUrl(L"");
    img->SetUrl(third.c_str());
    img->SetUrl(second.c_str());
    EXPECT_EQ(img->GetUrl(), SStringW(second.c_str()));
    // The last load is the second picture's; wait for its message.
    ASSERT_TRUE(kit_test::PumpUntil([&] { return PictureSize(img) == CSize(20, 20); }));
    host.reset();  // joins the worker: every load is done
}

TEST_F(UrlImageControlTest, ScaleChangeReloadsUnlessOnlyChangesLoad)
{
    // One URL serves both halves, and the request counts run on: two from the first control, then
    // one more from the second makes three.
    const std::wstring url = Utf8ToWide(svc::HttpUrl(svc::BodyPath(SolidPng(60, 60, {0, 0, 255, 255}), "image/png")));
    {
        // The circle matters to the wait below. It makes the stored size follow the skin, 30 x 1.5
        // = 45 at scale 150, where an unshaped picture would stay 60 x 60 at either scale.
        SImageWndEx* img = Build(L"skin='ph' shape='circle'");
        ASSERT_NE(img, nullptr);
        img->SetUrl(url.c_str());
        ASSERT_TRUE(kit_test::PumpUntil([&] { return PictureSize(img) == CSize(30, 30); }));
        // Fetched again for the skin's size at the new scale.
        host->SetScale(150);
        ASSERT_TRUE(kit_test::PumpUntil([&] { return PictureSize(img) == CSize(45, 45); }));
        // The count is read only after the worker has been joined, so a late extra request could
        // not slip past it.
        host.reset();
        EXPECT_EQ(svc::RequestsFor("/body").size(), 2u);
    }
    {
        SImageWndEx* img = Build(L"skin='ph' shape='circle' url_changeLoad='1'");
        ASSERT_NE(img, nullptr);
        img->SetUrl(url.c_str());
        ASSERT_TRUE(kit_test::PumpUntil([&] { return PictureSize(img) == CSize(30, 30); }));
        img->SetUrl(url.c_str());  // the same URL: nothing queued
        host->SetScale(150);       // nor here
        host.reset();              // joins the worker
        EXPECT_EQ(svc::RequestsFor("/body").size(), 3u);
    }
}

TEST_F(UrlImageControlTest, NoAttemptsNeverLoad)
{
    SImageWndEx* img = Build(L"url_retries='0'");
    ASSERT_NE(img, nullptr);
    img->SetUrl(Utf8ToWide(svc::HttpUrl(svc::BodyPath(SolidPng(4, 4, {0, 0, 255, 255}), "image/png"))).c_str());
    host.reset();
    EXPECT_TRUE(svc::RequestsFor("/body").empty());
}

TEST_F(UrlImageControlTest, DestroyingTheControlCancelsAHeldTransfer)
{
    SImageWndEx* img = Build(L"");
    ASSERT_NE(img, nullptr);
    img->SetUrl(Utf8ToWide(svc::HttpUrl("/bytes/100000?hold=10&gate=ctl")).c_str());
    // Bounded well short of the 30 s for which the body is held.
    const auto asked = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (svc::RequestsFor("/bytes/100000").empty() && std::chrono::steady_clock::now() < asked) ::Sleep(10);
    ASSERT_FALSE(svc::RequestsFor("/bytes/100000").empty());
    const auto start = std::chrono::steady_clock::now();
    // Blocks until the worker has ended, so the time around it is how long the cancel took.
    host.reset();
    const auto waited = std::chrono::steady_clock::now() - start;
    // Opens the gate named in the URL. Doing so before the time is taken could end the transfer by
    // itself and hide a cancel that did nothing.
    svc::Release("ctl");
    // The body is held for 30 s: only a transfer that the cancel did not end
    // comes near that.
    EXPECT_LT(waited, std::chrono::seconds(15));
}

}  // namespace
