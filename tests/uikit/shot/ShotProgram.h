// The frame of the dialog screenshot programs (protocol of
// tests/kit/shot/screenshot.sh): the application over the program's own UI
// resources, a white main window "LAYOUT:shot_main" that owns the dialogs,
// the ready file's rectangle lines, and the message loop that runs until the
// script ends the process.
#pragma once

#include <windows.h>

#include <cstdio>
#include <memory>

#include "kit/core/SResProvider.h"
#include "uikit/dialog/CDlgStack.h"
#include "kit/host/SApplication.h"
#include "kit/host/SHostWnd.h"
#include "kit/render/SImgDecoderFactory_GDIP.h"
#include "kit/render/SRenderFactory_Skia.h"

namespace shot {

// Null when the image decoder cannot be made.
inline std::unique_ptr<SOUI::SApplication> MakeApp()
{
    auto* factory = new SOUI::SRenderFactory_Skia;
    SOUI::SAutoRefPtr<SOUI::IImgDecoderFactory> decoder;
    if (SOUI::CreateImgDecoderFactory(L"imgdecoder-gdip", &decoder) != S_OK) {
        factory->Release();
        return nullptr;
    }
    factory->SetImgDecoderFactory(decoder);
    auto app = std::make_unique<SOUI::SApplication>(factory, ::GetModuleHandleW(nullptr), L"MainClsOVSysRefit");
    app->Context().SetRenderFactory(factory);
    factory->Release();
    // The program's own resources: default font, value tables, skins.
    auto* pe = new SOUI::SResProviderPE;
    pe->Init(::GetModuleHandleW(nullptr));
    app->AddResProvider(pe, L"uidef:xml_init");
    pe->Release();
    auto* mem = new SOUI::SResProviderMem;
    mem->AddText(L"LAYOUT", L"shot_main", L"<SOUI><root colorBkgnd='#ffffff'/></SOUI>");
    app->AddResProvider(mem, nullptr);
    mem->Release();
    return app;
}

// Shows the white main window and makes it the dialogs' owner.
inline bool ShowMain(SOUI::SHostWnd& main)
{
    if (!main.Create(nullptr, WS_POPUP | WS_VISIBLE, 0, 60, 60, 700, 500))
        return false;
    main.SetWindowText(L"shot-main");
    CDlgStack::Instance()->AddOwnerWindow(main.m_hWnd);
    CDlgStack::Instance()->SetMainWindow(main.m_hWnd);
    main.UpdateWindow();
    return true;
}

// "name l t r b" of a control of `host`, in screen coordinates.
inline void WriteRect(FILE* f, const char* name, HWND host, SOUI::SWindow* w)
{
    if (!w)
        return;
    SOUI::CRect rc = w->GetWindowRect();
    POINT tl{rc.left, rc.top}, br{rc.right, rc.bottom};
    ::ClientToScreen(host, &tl);
    ::ClientToScreen(host, &br);
    fprintf(f, "%s %ld %ld %ld %ld\n", name, tl.x, tl.y, br.x, br.y);
}

inline void WriteWindowRect(FILE* f, const char* name, HWND hwnd)
{
    RECT rc{};
    ::GetWindowRect(hwnd, &rc);
    fprintf(f, "%s %ld %ld %ld %ld\n", name, rc.left, rc.top, rc.right, rc.bottom);
}

// Serves messages until the script kills the process, or a minute at most.
inline void RunLoop()
{
    const UINT_PTR limit = ::SetTimer(nullptr, 0, 60000, nullptr);
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER && !msg.hwnd && msg.wParam == limit)
            break;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

} // namespace shot
