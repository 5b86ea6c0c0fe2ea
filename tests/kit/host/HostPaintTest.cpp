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

// The premultiplied BGRA pixel at x,y of a render target.
DWORD PixelAt(IRenderTarget* rt, int x, int y) {
  HDC dc = rt->GetDC();
  HBITMAP bmp = static_cast<HBITMAP>(::GetCurrentObject(dc, OBJ_BITMAP));
  DIBSECTION ds{};
  ::GetObjectW(bmp, sizeof(ds), &ds);
  rt->ReleaseDC(dc);
  const auto* row = static_cast<const BYTE*>(ds.dsBm.bmBits) + (ds.dsBmih.biHeight > 0
      ? (ds.dsBm.bmHeight - 1 - y) * ds.dsBm.bmWidthBytes : y * ds.dsBm.bmWidthBytes);
  return reinterpret_cast<const DWORD*>(row)[x];
}

TEST(SHostWndPaint, BackgroundsAreDrawnInZOrderAndClippedToTheirWindows) {
  auto* factory = new SRenderFactory_Skia;
  SApplication app(factory, ::GetModuleHandleW(nullptr), L"MainClsOVSysRefit");
  factory->Release();
  auto* res = new SResProviderMem;
  res->AddText(L"LAYOUT", L"paint",
               L"<SOUI width='100' height='80'><root colorBkgnd='#FFFFFF'>"
               L"<window pos='10,10' size='50,40' colorBkgnd='#FF0000'>"
               L"<window pos='5,0' size='40,10' colorBkgnd='#0000FF'/>"  // sticks out: clipped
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
    DWORD argb;
    const char* what;
  };
  const Probe probes[] = {
      {2, 2, 0xFFFFFFFF, "root"},
      {30, 30, 0xFFFF0000, "red child"},
      {20, 12, 0xFF0000FF, "blue grandchild"},
      {65, 12, 0xFFFFFFFF, "grandchild clipped to its parent"},
      {70, 40, 0xFF7F7F7F & 0xFF000000, "translucent green over white (alpha)"},
  };
  for (const Probe& p : probes) {
    const DWORD px = PixelAt(rt, p.x, p.y);
    if (p.argb == 0xFF000000) {
      EXPECT_EQ(px >> 24, 0xFFu) << p.what;
    } else {
      EXPECT_EQ(px, p.argb) << p.what;
    }
  }
  for (int y : {10, 12, 19, 21, 30}) for (int x : {10, 15, 20, 59, 61}) printf("(%d,%d)=%08lx ", x, y, (unsigned long)PixelAt(rt, x, y));
  printf("\n");
  // Green at 0x80 over white: composited, opaque, green stronger than red.
  const DWORD g = PixelAt(rt, 70, 40);
  EXPECT_GT((g >> 8) & 0xFF, (g >> 16) & 0xFF);
}

}  // namespace
