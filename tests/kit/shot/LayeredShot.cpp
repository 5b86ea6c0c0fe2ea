// A translucent dialog over a masked main window, both built from layouts
// and drawn by the kit: the main window (white, with its #33333388 mask over
// the whole client) and, over it, a translucent dialog faded in with
// AnimateHostWindow: a transparent 7-px frame around #333333 at alpha 0x88,
// an opaque white band with black Chinese text and a line of white Chinese
// text straight on the translucent mask.
//
// Before showing anything the program probes the dialog's own surface (the
// exact alpha values) and saves both surfaces as PNGs next to the ready
// file; it then writes argv[1] and keeps serving messages until it is
// ended. The screenshot script probes what the compositor put on screen.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "kit/core/SResProvider.h"
#include "kit/host/SApplication.h"
#include "kit/host/SHostWnd.h"
#include "kit/render/IRenderTarget.h"
#include "kit/render/SImgDecoderFactory_GDIP.h"
#include "kit/render/SRenderFactory_Skia.h"

namespace {

using namespace SOUI;

const wchar_t kMainLayout[] = L"<SOUI title='shot-main' width='320' height='220'><root colorBkgnd='#FFFFFF'>"
                              L"<window name='bg_mask' pos='0,0,-0,-0' colorBkgnd='#33333388'/>"
                              L"</root></SOUI>";

// The dialog's client: frame 0..7, mask 7..233 x 7..133, band 20..220 x
// 20..60, white line 20..220 x 65..105.
const wchar_t kDialogLayout[] =
    L"<SOUI title='shot-dialog' translucent='1' width='240' height='140'><root>"
    L"<window name='dlg_main' pos='7,7,-7,-7' colorBkgnd='#33333388'>"
    L"<window name='band' pos='13,13' size='200,40' colorBkgnd='#FFFFFF' colorText='#000000'"
    L" font='face:Microsoft YaHei,size:24' text='一键重装系统' valign='center'/>"
    L"<window name='tip' pos='13,58' size='200,40' colorText='#FFFFFF'"
    L" font='face:Microsoft YaHei,size:24' text='请稍候，正在准备' valign='center'/>"
    L"</window></root></SOUI>";

int g_failures = 0;
void Check(bool ok, const char* what)
{
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok) ++g_failures;
}

// Premultiplied 0xAARRGGBB of the surface at x, y.
uint32_t At(IRenderTarget* rt, int x, int y)
{
    return static_cast<const uint32_t*>(rt->GetCurrentBitmap()->GetPixelBits())[y * rt->GetSize().cx + x];
}

bool Near(uint32_t v, uint32_t want, int tol)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = int((v >> shift) & 0xFF), b = int((want >> shift) & 0xFF);
        if (a - b > tol || b - a > tol) return false;
    }
    return true;
}

void ProbeDialog(IRenderTarget* rt)
{
    Check(rt->GetSize().cx == 240 && rt->GetSize().cy == 140, "dialog surface is 240 x 140");
    Check(At(rt, 0, 0) == 0 && At(rt, 3, 70) == 0 && At(rt, 236, 136) == 0, "the 7-px frame is fully transparent");
    // #333333 at 0x88, premultiplied: 0x33 * 0x88 / 255 = 0x1B.
    Check(Near(At(rt, 70, 120), 0x881B1B1Bu, 1), "mask is #333333 at alpha 0x88");
    Check(Near(At(rt, 8, 8), 0x881B1B1Bu, 1), "mask reaches the frame's inner edge");
    int dark = 0, opaque = 0;
    for (int y = 20; y < 60; ++y)
        for (int x = 20; x < 220; ++x) {
            const uint32_t p = At(rt, x, y);
            opaque += (p >> 24) == 0xFF;
            dark += (p >> 24) == 0xFF && (p & 0xFF) < 100;
        }
    Check(opaque == 200 * 40, "the band is opaque everywhere, text included");
    Check(dark > 150, "black text in the band");
    // White text on the translucent mask: its pixels are more opaque than the
    // mask and light; its anti-aliased edges lie between the two.
    int white = 0, wrong = 0;
    for (int y = 65; y < 105; ++y)
        for (int x = 20; x < 220; ++x) {
            const uint32_t p = At(rt, x, y);
            const uint32_t a = p >> 24, r = (p >> 16) & 0xFF;
            white += a == 0xFF && r > 0xF0;
            wrong += a < 0x87 || r > a;  // premultiplied colour never exceeds alpha
        }
    Check(white > 60, "white text on the mask is opaque where inked");
    Check(wrong == 0, "text edges composite over the mask with valid alpha");
}

class Program {
public:
    int Run(const std::wstring& readyPath)
    {
        auto* factory = new SRenderFactory_Skia;
        auto* decoder = new SImgDecoderFactory_GDIP;
        factory->SetImgDecoderFactory(decoder);
        decoder->Release();
        SApplication app(factory, ::GetModuleHandleW(nullptr), L"MainClsOVSysRefit");
        factory->Release();
        auto* res = new SResProviderMem;
        res->AddText(L"LAYOUT", L"shot_main", kMainLayout);
        res->AddText(L"LAYOUT", L"shot_dialog", kDialogLayout);
        app.AddResProvider(res, nullptr);
        res->Release();

        SHostWnd main(L"LAYOUT:shot_main");
        if (!main.Create(nullptr, WS_POPUP, 0, 40, 40, 0, 0)) return 4;
        SHostWnd dialog(L"LAYOUT:shot_dialog");
        if (!dialog.Create(main.m_hWnd, WS_POPUP, WS_EX_TOPMOST, 80, 80, 0, 0)) return 5;

        ProbeDialog(dialog.RenderNow());
        const std::wstring dir = readyPath.substr(0, readyPath.find_last_of(L"\\/") + 1);
        IRenderTarget* mainRt = main.RenderNow();
        Check(mainRt &&
                  Near(static_cast<const uint32_t*>(mainRt->GetCurrentBitmap()->GetPixelBits())[0], 0xFF929292u, 1),
              "the main window's mask over white is opaque #929292");
        if (mainRt) mainRt->GetCurrentBitmap()->Save((dir + L"main.png").c_str(), L"image/png");
        dialog.RenderNow()->GetCurrentBitmap()->Save((dir + L"dialog.png").c_str(), L"image/png");
        if (g_failures) return 8;

        main.ShowWindow(SW_SHOWNOACTIVATE);
        main.UpdateWindow();
        if (!dialog.AnimateHostWindow(80, AW_BLEND)) return 6;
        if (FILE* f = _wfopen(readyPath.c_str(), L"w")) {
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
};

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) return 2;
    return Program().Run(argv[1]);
}
