// Shows the sample window (every control of the kit, Chinese text) at
// 40,40 on the screen with the progress bar at 60 and the check box ticked,
// writes argv[1] once it is drawn, and saves the kit's own rendering as
// render.png beside it. Ends when the screenshot script kills it, or after
// a minute. sample_probe.py probes the screen.
#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/kit/controls/SampleUi.h"
#include "kit/controls/SProgress.h"
#include "kit/host/SApplication.h"
#include "kit/render/SImgDecoderFactory_GDIP.h"
#include "kit/render/SRenderFactory_Skia.h"

namespace {

using namespace SOUI;

HWND g_dialog = nullptr;

void CALLBACK EndShow(HWND, UINT, UINT_PTR, DWORD)
{
    if (g_dialog) ::PostMessageW(g_dialog, WM_CLOSE, 0, 0);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) return 2;
    const std::wstring ready = argv[1];
    SAutoRefPtr<IRenderFactory> rf;
    rf.Attach(new SRenderFactory_Skia);
    SAutoRefPtr<IImgDecoderFactory> dec;
    dec.Attach(new SImgDecoderFactory_GDIP);
    rf->SetImgDecoderFactory(dec);
    SApplication app(rf, ::GetModuleHandleW(nullptr), L"MainClsOVSysRefit");
    if (!app.IsHostClassRegistered()) return 3;
    auto* mem = new SResProviderMem;
    app.AddResProvider(mem, nullptr);
    kit_test::InstallSampleResources(app.Context(), mem);
    mem->Release();

    kit_test::SampleDialog dlg(false);
    dlg.steps = {[&](kit_test::SampleDialog& d) {
        g_dialog = d.m_hWnd;
        ::SetWindowPos(d.m_hWnd, HWND_TOPMOST, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
        d.FindChildByName2<SProgress>(L"pg_download")->SetValue(60);
        POINT chk = d.CenterOf(L"chk_protocol");
        d.Click(chk.x, chk.y);
        d.MoveTo(1, 340);  // the pointer rests where nothing reacts to it
        d.UpdateWindow();
        if (IRenderTarget* rt = d.RenderNow()) {
            const size_t slash = ready.find_last_of(L"\\/");
            const std::wstring dir = slash == std::wstring::npos ? L"" : ready.substr(0, slash + 1);
            rt->GetCurrentBitmap()->Save((dir + L"render.png").c_str(), L"image/png");
        }
        if (FILE* f = _wfopen(ready.c_str(), L"w")) {
            fputs("ready\n", f);
            fclose(f);
        }
        ::SetTimer(nullptr, 0, 60000, EndShow);
        return true;
    }};
    dlg.DoModal(nullptr);
    return 0;
}
