// Lays out and paints a page shaped like the main window (caption, side
// navigation, a toolbox grid of 30 items with texts and skins, a bottom
// bar) and prints the time per full pass. Not a test: run it by hand.
// An argument of letters leaves parts out to see what costs: r (the root's
// round-corner clip), t (texts), s (skins).
#include "kit/core/SCoreObjects.h"
#include "kit/core/SUiContext.h"
#include "kit/core/SWindow.h"
#include "kit/render/SImgDecoderFactory_GDIP.h"
#include "kit/render/SRenderFactory_Skia.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cwchar>

using namespace SOUI;

// The passes run on one thread without a message loop, straight on an off-screen target. The
// context, factories and skins are set up once and shared by both scales, while the window tree
// and the target are built anew for each.
int wmain(int argc, wchar_t** argv)
{
    // The letters are case-sensitive and can be combined in one argument: "rt" drops both the
    // round clip and the texts.
    bool noRound = argc > 1 && wcschr(argv[1], L'r');
    bool noText = argc > 1 && wcschr(argv[1], L't');
    bool noSkin = argc > 1 && wcschr(argv[1], L's');
    SUiContext ctx;
    RegisterCoreObjects(ctx.Factories());
    // Set before the XML is parsed, so that sizes without a unit, such as "28,28", are dp and grow
    // with the scale.
    SLayoutSize::SetDefaultUnit(LayoutUnit::dp);
    SAutoRefPtr<IRenderFactory> rf;
    rf.Attach(new SRenderFactory_Skia);
    SAutoRefPtr<IImgDecoderFactory> dec;
    dec.Attach(new SImgDecoderFactory_GDIP);
    rf->SetImgDecoderFactory(dec);
    ctx.SetRenderFactory(rf);
    SXmlDoc skins;
    skins.LoadText(
        L"<skin><colorrect name=\"item\" normal=\"#F5F7FA\" hover=\"#E8F0FF\" corner=\"6\" border=\"#DDDDDD\"/>"
        L"<colorrect name=\"btn\" normal=\"#2786DF\" hover=\"#3A96EF\" corner=\"4\"/></skin>");
    ctx.LoadSkins(skins.FirstChild());

    SStringW xml(L"<window layout=\"vbox\" pos=\"0,0,-0,-0\" colorBkgnd=\"#FFFFFF\" padding=\"7\" round=\"6,6\">"
                 L"<window layout=\"hbox\" gravity=\"center\" size=\"-2,48\" colorBkgnd=\"#2786DF\">"
                 L"<window text=\"Osvin一键系统重装\" colorText=\"#FFFFFF\" font=\"size:16\" extend_left=\"16\"/>"
                 L"<window size=\"0,0\" weight=\"1\"/>");
    for (int i = 0; i < 4; ++i) xml += L"<window skin=\"btn\" size=\"28,28\" extend_right=\"8\"/>";
    xml += L"</window><window layout=\"hbox\" size=\"-2,0\" weight=\"1\">"
           L"<window layout=\"vbox\" size=\"160,-2\" colorBkgnd=\"#F0F2F5\">";
    for (int i = 0; i < 6; ++i) xml += L"<window skin=\"item\" size=\"-2,44\" text=\"一键重装系统\" align=\"center\"/>";
    xml += L"</window><window layout=\"vbox\" size=\"0,-2\" weight=\"1\" padding=\"20\">";
    for (int s = 0; s < 3; ++s) {
        // 822 is exactly three 260-wide items and two gaps of 21 (780 + 42). Ten items in three
        // columns make four rows, the last with a single item.
        xml += L"<window size=\"822,-1\" extend_top=\"28\"><text/><window text=\"系统工具\" colorText=\"#000000\"/>"
               L"<window pos=\"0,[21\" size=\"822,-1\" layout=\"gridLayout\" columnCount=\"3\" xInterval=\"21\""
               L" yInterval=\"21\" xGravity=\"fill\" yGravity=\"fill\">";
        for (int i = 0; i < 10; ++i)
            xml +=
                L"<window size=\"260,106\" skin=\"item\" trackMouseEvent=\"1\">"
                L"<window pos=\"18,30\" size=\"35,35\" skin=\"btn\"/>"
                L"<window pos=\"71,28\" font=\"size:15\" colorText=\"#121212\" text=\"分区助手\"/>"
                L"<window pos=\"71,55\" size=\"171,32\" font=\"size:12\" colorText=\"#999999\" multiLines=\"1\""
                L" dotted=\"1\" valign=\"top\" text=\"无损分区、调整分区大小、合并与拆分分区的实用工具\"/>"
                L"<window pos=\"184,8\" size=\"68,28\" skin=\"btn\" text=\"添加\" colorText=\"#FFFFFF\" visible=\"0\"/>"
                L"</window>";
        xml += L"</window></window>";
    }
    xml += L"</window></window><window size=\"-2,40\" colorBkgnd=\"#F7F7F7\" text=\"版本 3.5.0.0\" align=\"center\"/>"
           L"</window>";

    if (noRound) xml.Replace(L" round=\"6,6\"", L"");
    // Renaming the attribute keeps the windows and their count the same, so the time saved is that
    // of the texts. The leading space and the lower case keep colorText from matching.
    if (noText) xml.Replace(L" text=\"", L" tip=\"");
    if (noSkin) xml.Replace(L" skin=\"", L" tip=\"");
    for (int scale : {100, 150}) {
        SWindow root;
        root.SetScale(scale);
        root.CreateChildren(xml);
        // Gives 1020x670 at 100 and 1530x1005 at 150, so the page keeps its size in dp and both
        // scales lay out the same content.
        int w = 1020 * scale / 100, h = 670 * scale / 100;
        SAutoRefPtr<IRenderTarget> rt;
        rf->CreateRenderTarget(&rt, w, h);
        const int kPasses = 20;
        double layoutMs = 0, paintMs = 0, bestMs = 1e9;
        // Runs 21 times: pass 0 is a warm-up and the other 20 are counted, which is why the sums
        // are divided by kPasses.
        for (int i = 0; i <= kPasses; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            // The width alternates between w and w - 1, so no pass gets the same rectangle as the
            // one before it and a cached layout can't be reused for free.
            root.Move(CRect(0, 0, w - (i & 1), h));  // a real resize every pass
            root.UpdateLayout();
            auto t1 = std::chrono::steady_clock::now();
            CRect all(0, 0, w, h);
            // The target is reused, so it is wiped to transparent first; otherwise translucent
            // pixels would build up over the previous pass. The wipe counts as paint time.
            rt->ClearRect(&all, 0);
            root.RedrawTree(rt, all);
            auto t2 = std::chrono::steady_clock::now();
            if (i == 0) continue;  // the first pass also creates fonts
            layoutMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
            // Runs from t0 to t2, so the best pass covers layout and paint together, while the two
            // means are reported apart.
            const double passMs = std::chrono::duration<double, std::milli>(t2 - t0).count();
            paintMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
            bestMs = std::min(bestMs, passMs);
        }
        // The best pass shows the cost itself; the mean also carries the
        // noise of a loaded machine.
        std::printf("scale %d%%: %u windows, layout %.2f ms, paint %.2f ms per full pass, best pass %.2f ms (%dx%d)\n",
                    scale, unsigned(SWindowMgr::LiveCount()), layoutMs / kPasses, paintMs / kPasses, bestMs, w, h);
    }
    return 0;
}
