// Paints a page's worth of drawing into a 1000 x 670 render target (the
// main window's size) and prints the time per frame. Run by hand:
//   scripts/wine-run.sh build/bin/kit_render_bench.exe
// Workload per frame, about what the main window's busiest page draws: a
// translucent backdrop, 7-px nine-grid shadow frames, 60 skin images (stretched
// and 1 : 1), 40 solid and rounded fills, 20 outlines and 60 text labels,
// Chinese and Latin, single-line with ellipsis and wrapped.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kit/core/SGeometry.h"
#include "kit/core/SObjRef.h"
#include "kit/render/SImgDecoderFactory_GDIP.h"
#include "kit/render/SRenderFactory_Skia.h"

using namespace SOUI;

int wmain()
{
    // Declared first so that it is released last, after the target, bitmaps and font made from it.
    SAutoRefPtr<IRenderFactory> factory;
    factory.Attach(new SRenderFactory_Skia());
    SAutoRefPtr<IImgDecoderFactory> decoder;
    CreateImgDecoderFactory(L"imgdecoder-gdip", &decoder);
    factory->SetImgDecoderFactory(decoder);

    SAutoRefPtr<IRenderTarget> rt;
    if (FAILED(factory->CreateRenderTarget(&rt, 1000, 670))) return 1;

    std::vector<uint32_t> px(64 * 64);
    // Only the low seven bits vary, so every colour byte stays below the alpha of 0x80, as
    // premultiplied pixels require.
    for (int i = 0; i < 64 * 64; ++i) px[size_t(i)] = 0x80402010u | uint32_t(i & 0x7F);
    SAutoRefPtr<IBitmap> frame, icon;
    factory->CreateBitmapFromPixels(&frame, 64, 64, px.data());
    // Reads just the first 1024 of the 4096 pixels.
    factory->CreateBitmapFromPixels(&icon, 32, 32, px.data());

    LOGFONTW lf = {};
    // A negative height asks for a 14-pixel em rather than a 14-pixel cell.
    lf.lfHeight = -14;
    lf.lfCharSet = DEFAULT_CHARSET;
    wcscpy(lf.lfFaceName, L"Microsoft YaHei");
    SAutoRefPtr<IFont> font;
    factory->CreateFont(&font, lf);
    rt->SelectFont(font);

    const wchar_t* labels[] = {L"一键重装系统", L"Windows 10 专业版 64位", L"正在下载系统镜像文件，请稍候...",
                               L"C:\\Users\\Administrator\\Desktop\\backup", L"制作启动U盘"};
    LARGE_INTEGER f, a, b;
    QueryPerformanceFrequency(&f);
    double section[4] = {0, 0, 0, 0};
    LARGE_INTEGER t0, t1;
    // Adds the time since t0 to one section and restarts t0, so the sections follow each other
    // without gaps; paint must set t0 before the first call.
    auto mark = [&](int k) {
        QueryPerformanceCounter(&t1);
        section[k] += double(t1.QuadPart - t0.QuadPart) * 1000.0 / double(f.QuadPart);
        t0 = t1;
    };
    auto paint = [&] {
        QueryPerformanceCounter(&t0);
        const CRect all(0, 0, 1000, 670);
        // Without this the translucent fill would blend over the previous frame, and the frames
        // would not start alike.
        rt->ClearRect(&all, 0);
        rt->FillSolidRect(&all, 0x88333333);
        const CRect margins(7, 7, 7, 7), card(20, 20, 980, 650);
        rt->DrawBitmap9Patch(&card, frame, nullptr, &margins, EM_STRETCH);
        mark(0);
        for (int i = 0; i < 60; ++i) {
            // Ten columns by six rows, 95 pixels apart: i = 23 is column 3, row 2, so its 48-pixel
            // square starts at 315,250.
            const CRect dst(30 + (i % 10) * 95, 60 + (i / 10) * 95, 30 + (i % 10) * 95 + 48, 60 + (i / 10) * 95 + 48);
            rt->DrawBitmapEx(&dst, i % 2 ? icon : frame, nullptr, MakeExpandMode(EM_STRETCH, kFilterHigh));
        }
        mark(1);
        for (int i = 0; i < 40; ++i) {
            const CRect rc(30 + (i % 8) * 120, 400 + (i / 8) * 45, 30 + (i % 8) * 120 + 110, 400 + (i / 8) * 45 + 36);
            if (i % 2)
                rt->FillSolidRect(&rc, 0xFFED802F);
            else
                rt->FillRoundRect(&rc, POINT{4, 4}, 0xFFF2F2F2);
        }
        for (int i = 0; i < 20; ++i) {
            const CRect rc(25 + i * 48, 30, 25 + i * 48 + 40, 50);
            rt->DrawRectangle(&rc, 0xFFDDDDDD);
        }
        // Covers the 40 fills and the 20 outlines together, which the report counts as 60.
        mark(2);
        rt->SetTextColor(0xFF333333);
        for (int i = 0; i < 60; ++i) {
            CRect rc(30 + (i % 10) * 95, 110 + (i / 10) * 95, 30 + (i % 10) * 95 + 90, 110 + (i / 10) * 95 + 36);
            // Every third label wraps. As 3 and 5 share no factor, each of the five labels is
            // drawn both wrapped and on a single line.
            const UINT format = i % 3 == 0 ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_END_ELLIPSIS;
            rt->DrawText(labels[i % 5], -1, &rc, format);
        }
        mark(3);
    };

    paint();  // warm-up: fonts and the text scratch are made once
    // Drops the warm-up's times, since the section sums are later divided by the measured frames
    // alone.
    for (double& v : section) v = 0;
    const int frames = 50;
    QueryPerformanceCounter(&a);
    for (int i = 0; i < frames; ++i) paint();
    QueryPerformanceCounter(&b);
    // The mean over the whole loop, in milliseconds, including the small cost of the section
    // timers.
    const double ms = double(b.QuadPart - a.QuadPart) * 1000.0 / double(f.QuadPart) / frames;
    std::printf("kit render: %.2f ms per 1000 x 670 page frame (%d frames)\n", ms, frames);
    std::printf("  backdrop and frame %.2f ms, 60 images %.2f ms, 60 fills and outlines %.2f ms, 60 texts %.2f ms\n",
                section[0] / frames, section[1] / frames, section[2] / frames, section[3] / frames);
    return 0;
}
