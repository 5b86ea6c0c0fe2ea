// A host drawn through the render factory: backgrounds in z-order, clipped
// to their windows, on an opaque and on a translucent host.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "kit/core/SResProvider.h"
#include "kit/core/SWindow.h"
#include "kit/core/SXml.h"
#include "kit/host/SApplication.h"
#include "kit/host/SHostWnd.h"
#include "kit/render/IBitmap.h"
#include "kit/render/IRenderTarget.h"
#include "kit/render/SRenderFactory_Skia.h"
#include "tests/kit/host/HostTestUtil.h"

namespace {

using namespace SOUI;

// The colour at x,y of a render target, as 0xRRGGBB (GDI reads it, so the
// orientation of the surface does not matter).
DWORD PixelAt(IRenderTarget* rt, int x, int y)
{
    HDC dc = rt->GetDC();
    const COLORREF c = ::GetPixel(dc, x, y);
    rt->ReleaseDC(dc);
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

TEST(SHostWndPaint, BackgroundsAreDrawnInZOrderAndClippedToTheirWindows)
{
    auto* factory = new SRenderFactory_Skia;
    SApplication app(factory, ::GetModuleHandleW(nullptr), L"MainClsOVSysRefit");
    factory->Release();
    auto* res = new SResProviderMem;
    res->AddText(L"LAYOUT", L"paint",
                 L"<SOUI width='100' height='80'><root colorBkgnd='#FFFFFF'>"
                 L"<window pos='10,10' size='50,40' colorBkgnd='#FF0000'>"
                 L"<window pos='5,0' size='100,10' colorBkgnd='#0000FF'/>"  // sticks out: clipped
                 L"</window>"
                 L"<window pos='50,20' size='30,30' colorBkgnd='#00FF0080'/>"
                 L"</root></SOUI>");
    app.AddResProvider(res, nullptr);
    res->Release();

    SHostWnd host(L"LAYOUT:paint");
    ASSERT_NE(host.Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0), nullptr);
    IRenderTarget* rt = host.RenderNow();
    ASSERT_NE(rt, nullptr);
    struct Probe {
        int x, y;
        DWORD rgb;
        const char* what;
    };
    const Probe probes[] = {
        {2, 2, 0xFFFFFF, "root"},
        {30, 30, 0xFF0000, "red child"},
        {20, 12, 0x0000FF, "blue grandchild"},
        {65, 12, 0xFFFFFF, "grandchild clipped to its parent"},
    };
    for (const Probe& p : probes) EXPECT_EQ(PixelAt(rt, p.x, p.y), p.rgb) << p.what;
    // Green at 0x80 over white: composited, opaque, green stronger than red.
    const DWORD g = PixelAt(rt, 70, 40);
    EXPECT_GT((g >> 8) & 0xFF, (g >> 16) & 0xFF);
    EXPECT_GT(g & 0xFF, 0x40u);  // white shows through
}

// The host paints through the tree's own pipeline: the same layout drawn
// headless into a target of the host's size gives the very same pixels,
// round corners, skins, alpha, text and clipped children included.
TEST(SHostWndPaint, HostDrawsExactlyWhatTheTreeDrawsHeadless)
{
    auto* factory = new SRenderFactory_Skia;
    SApplication app(factory, ::GetModuleHandleW(nullptr), L"MainClsOVSysRefit");
    factory->Release();
    SXmlDoc skins;
    ASSERT_TRUE(skins.LoadText(L"<skin><colorrect name='sk_btn' normal='#2786DF' hover='#3A96EF' corner='4'"
                               L" border='#1060B0'/></skin>"));
    app.Context().LoadSkins(skins.FirstChild());
    const wchar_t* layout =
        L"<SOUI width='160' height='100'><root colorBkgnd='#F0F2F5' round='8,8'>"
        L"<window pos='6,6' size='120,40' colorBkgnd='#FFFFFF' round='6,6' alpha='200'>"
        L"<window pos='10,10' size='200,12' colorBkgnd='#FF000080'/>"  // clipped by its rounded parent
        L"<window pos='4,22' size='100,16' text='一键重装' colorText='#121212'/>"
        L"</window>"
        L"<window pos='20,56' size='90,30' skin='sk_btn' text='开始' colorText='#FFFFFF' align='center'/>"
        L"</root></SOUI>";
    auto* res = new SResProviderMem;
    res->AddText(L"LAYOUT", L"same", layout);
    app.AddResProvider(res, nullptr);
    res->Release();

    SHostWnd host(L"LAYOUT:same");
    ASSERT_NE(host.Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0), nullptr);
    IRenderTarget* hosted = host.RenderNow();
    ASSERT_NE(hosted, nullptr);
    ASSERT_EQ(hosted->GetSize(), CSize(160, 100));

    SXmlDoc doc;
    ASSERT_TRUE(doc.LoadText(layout));
    SWindow root;
    root.InitFromXml(doc.FirstChild().Child(L"root"));
    root.Move(CRect(0, 0, 160, 100));
    root.UpdateLayout();
    SAutoRefPtr<IRenderTarget> alone;
    ASSERT_EQ(app.GetRenderFactory()->CreateRenderTarget(&alone, 160, 100), S_OK);
    root.RedrawTree(alone, CRect(0, 0, 160, 100));

    const auto* a = static_cast<const uint32_t*>(hosted->GetCurrentBitmap()->GetPixelBits());
    const auto* b = static_cast<const uint32_t*>(alone->GetCurrentBitmap()->GetPixelBits());
    int differ = 0;
    for (int i = 0; i < 160 * 100; ++i) {
        if (a[i] != b[i] && differ++ < 3) ADD_FAILURE() << "pixel " << i % 160 << "," << i / 160;
    }
    EXPECT_EQ(differ, 0);
    // The picture is not trivially empty: corner cut, text inked, skin drawn.
    EXPECT_EQ(a[0], 0u);
    EXPECT_EQ(a[50 * 160 + 80] >> 24, 0xFFu);
    int inked = 0;
    for (int y = 28; y < 44; ++y)
        for (int x = 10; x < 100; ++x) inked += (a[y * 160 + x] & 0xFF) < 0x80;
    EXPECT_GT(inked, 10);
    host.DestroyWindow();
}

}  // namespace

// The start-up's trace ends at the first frame that shows the whole tree: a
// host tells of it once it is visible with everything drawn, translucent or
// opaque, and not while it is hidden.
TEST(SHostWndPaint, AFrameIsPresentedOnlyOnceTheVisibleHostShowsTheWholeTree)
{
    auto* factory = new SRenderFactory_Skia;
    SApplication app(factory, ::GetModuleHandleW(nullptr), L"MainClsOVSysRefit");
    factory->Release();
    auto* res = new SResProviderMem;
    res->AddText(L"LAYOUT", L"translucent",
                 L"<SOUI width='120' height='90' translucent='1'><root colorBkgnd='#FFFFFF'>"
                 L"<window pos='10,10' size='50,40' colorBkgnd='#FF0000'/></root></SOUI>");
    res->AddText(L"LAYOUT", L"opaque",
                 L"<SOUI width='120' height='90'><root colorBkgnd='#FFFFFF'>"
                 L"<window pos='10,10' size='50,40' colorBkgnd='#FF0000'/></root></SOUI>");
    app.AddResProvider(res, nullptr);
    res->Release();

    struct CountingHost : SHostWnd {
        using SHostWnd::SHostWnd;
        int presented = 0;
        void OnFramePresented() override { ++presented; }
    };
    for (const wchar_t* layout : {L"LAYOUT:translucent", L"LAYOUT:opaque"}) {
        SCOPED_TRACE(layout == std::wstring(L"LAYOUT:opaque") ? "opaque" : "translucent");
        CountingHost host(layout);
        ASSERT_NE(host.Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0), nullptr);
        // Hidden: the tree is laid out, drawn and pushed (the queue runs
        // dry), but nothing reaches the screen.
        EXPECT_TRUE(kit_test::PumpUntil([] {
            MSG msg;
            return !::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
        }));
        EXPECT_EQ(host.presented, 0);
        host.ShowWindow(SW_SHOWNOACTIVATE);
        EXPECT_TRUE(kit_test::PumpUntil([&] { return host.presented > 0; }));
        host.DestroyWindow();
    }
}
