// A host drawn through the render factory: backgrounds in z-order, clipped
// to their windows, on an opaque and on a translucent host.
#include <gtest/gtest.h>
#include <windows.h>

#include "core/SResProvider.h"
#include "host/SApplication.h"
#include "host/SHostWnd.h"
#include "render/IBitmap.h"
#include "render/IRenderTarget.h"
#include "render/SRenderFactory_Skia.h"

namespace {

using namespace SOUI;

// The colour at x,y of a render target, as 0xRRGGBB (GDI reads it, so the
// orientation of the surface does not matter).
DWORD PixelAt(IRenderTarget* rt, int x, int y) {
  HDC dc = rt->GetDC();
  const COLORREF c = ::GetPixel(dc, x, y);
  rt->ReleaseDC(dc);
  return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

TEST(SHostWndPaint, BackgroundsAreDrawnInZOrderAndClippedToTheirWindows) {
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

}  // namespace
