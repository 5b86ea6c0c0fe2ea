// Shows an opaque white host and, over it, a translucent host drawn with
// per-pixel alpha (a transparent 7-px frame around #333333 at alpha 0x88 and
// an opaque band of Chinese text), then writes argv[1] and keeps serving
// messages until it is ended. The screenshot script probes the screen.
#include <windows.h>

#include <cstdio>

#include "host/SHostWnd.h"
#include "host/SLayeredUpdate.h"

namespace {

using namespace SOUI;

class WhiteHost : public SHostWnd {
 protected:
  BOOL OnEraseBkgnd(HDC dc) {
    RECT rc;
    GetClientRect(&rc);
    ::FillRect(dc, &rc, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    return TRUE;
  }
  void OnPaint(HDC) {
    PAINTSTRUCT ps;
    ::BeginPaint(m_hWnd, &ps);
    ::EndPaint(m_hWnd, &ps);
  }
  BEGIN_MSG_MAP_EX(WhiteHost)
    MSG_WM_ERASEBKGND(OnEraseBkgnd)
    MSG_WM_PAINT(OnPaint)
    CHAIN_MSG_MAP(SHostWnd)
  END_MSG_MAP()
};

void DrawMask(SLayeredSurface& s) {
  const SIZE sz = s.Size();
  for (int y = 0; y < sz.cy; ++y) {
    for (int x = 0; x < sz.cx; ++x) {
      const bool inside = x >= 7 && x < sz.cx - 7 && y >= 7 && y < sz.cy - 7;
      const DWORD a = inside ? 0x88 : 0, c = 0x33 * a / 255;
      s.Bits()[y * sz.cx + x] = (a << 24) | (c << 16) | (c << 8) | c;
    }
  }
  // An opaque white band with black text: GDI leaves alpha alone, so the
  // band is made opaque after drawing.
  RECT band{20, 20, sz.cx - 20, 60};
  ::FillRect(s.GetDC(), &band, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
  HFONT font = ::CreateFontW(-24, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0,
                             ANTIALIASED_QUALITY, 0, L"Microsoft YaHei");
  HGDIOBJ old = ::SelectObject(s.GetDC(), font);
  ::SetBkMode(s.GetDC(), TRANSPARENT);
  ::SetTextColor(s.GetDC(), RGB(0, 0, 0));
  ::DrawTextW(s.GetDC(), L"一键重装系统", -1, &band, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  ::SelectObject(s.GetDC(), old);
  ::DeleteObject(font);
  ::GdiFlush();
  for (int y = band.top; y < band.bottom; ++y) {
    for (int x = band.left; x < band.right; ++x) s.Bits()[y * sz.cx + x] |= 0xFF000000u;
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  if (!CSimpleWnd::RegisterSimpleWnd(::GetModuleHandleW(nullptr), L"MainClsOVSysRefit")) return 3;
  WhiteHost back;
  if (!back.Create(nullptr, WS_POPUP | WS_VISIBLE, 0, 40, 40, 320, 220)) return 4;
  back.SetWindowText(L"shot-back");
  SHostWnd front;
  if (!front.Create(nullptr, WS_POPUP, WS_EX_LAYERED | WS_EX_TOPMOST, 0, 0, 0, 0)) return 5;
  front.SetWindowText(L"shot-front");
  SLayeredSurface surface;
  if (!surface.Resize(240, 140)) return 6;
  DrawMask(surface);
  POINT at{80, 80};
  if (!surface.Update(front.m_hWnd, &at)) return 7;
  front.ShowWindow(SW_SHOWNOACTIVATE);
  back.UpdateWindow();
  if (FILE* f = _wfopen(argv[1], L"w")) {
    fputs("ready\n", f);
    fclose(f);
  }
  // Ends when the script kills the process, or after a minute at most.
  ::SetTimer(nullptr, 0, 60000, nullptr);
  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_TIMER && !msg.hwnd) break;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return 0;
}
