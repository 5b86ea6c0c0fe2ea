// The frame of the dialog screenshot programs (protocol of
// tests/kit/shot/screenshot.sh): the application over the program's own UI
// resources, a white main window "LAYOUT:shot_main" that owns the dialogs,
// the ready file's rectangle lines, and the message loop that runs until the
// script ends the process.
#pragma once

#include <windows.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "kit/core/SResProvider.h"
#include "uikit/dialog/CDlgStack.h"
#include "kit/host/ModalDialogHook.h"
#include "kit/host/SApplication.h"
#include "kit/host/SHostDialog.h"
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
    if (!main.Create(nullptr, WS_POPUP | WS_VISIBLE, 0, 60, 60, 700, 500)) return false;
    main.SetWindowText(L"shot-main");
    CDlgStack::Instance()->AddOwnerWindow(main.m_hWnd);
    CDlgStack::Instance()->SetMainWindow(main.m_hWnd);
    main.UpdateWindow();
    return true;
}

// "name l t r b" of a control of `host`, in screen coordinates.
inline void WriteRect(FILE* f, const char* name, HWND host, SOUI::SWindow* w)
{
    if (!w) return;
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
        if (msg.message == WM_TIMER && !msg.hwnd && msg.wParam == limit) break;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

// One modal dialog pictured over the white main window.
struct ModalDialogShot {
    // Shows the dialog over CDlgStack::FindModalParent; returns when it ends.
    std::function<void()> open;
    // Asked each time the modal loop looks: does the dialog show yet what
    // the probe looks at?
    std::function<bool(SOUI::SHostDialog&)> ready;
    // The dialog's own rectangle lines, written after "main", "dialog" and
    // "body" (its "dlg_main") and before "title" (its "text_title").
    std::function<void(FILE*, SOUI::SHostDialog&)> rects;
    // Places the main window after it is shown (null: where ShowMain puts it).
    std::function<void(SOUI::SHostWnd&)> placeMain;
};

namespace detail {

constexpr UINT kOpenDialog = WM_APP + 1;

class ModalShotMain : public SOUI::SHostWnd {
public:
    explicit ModalShotMain(const ModalDialogShot& shot) : SOUI::SHostWnd(L"LAYOUT:shot_main"), shot_(shot) {}

protected:
    LRESULT OnOpen(UINT, WPARAM, LPARAM)
    {
        shot_.open();
        ::PostQuitMessage(0);
        return 0;
    }
    BEGIN_MSG_MAP_EX(ModalShotMain)
    MESSAGE_HANDLER_EX(kOpenDialog, OnOpen)
    CHAIN_MSG_MAP(SOUI::SHostWnd)
    END_MSG_MAP()

private:
    const ModalDialogShot& shot_;
};

// Writes the ready file once the dialog is ready, then stops looking.
class ModalShotReadyWriter : public SOUI::IModalDialogObserver {
public:
    ModalShotReadyWriter(const std::wstring& path, HWND main, const ModalDialogShot& shot)
        : path_(path), main_(main), shot_(shot)
    {
    }
    bool OnModalDialog(SOUI::ModalDialog& dialog) override
    {
        SOUI::SHostDialog* dlg = dialog.Host();
        if (!dlg || !shot_.ready(*dlg)) return true;
        dlg->UpdateLayout();
        FILE* f = _wfopen(path_.c_str(), L"w");
        if (!f) return false;
        SOUI::SWindow* root = dlg->GetRoot();
        WriteWindowRect(f, "main", main_);
        WriteWindowRect(f, "dialog", dlg->m_hWnd);
        WriteRect(f, "body", dlg->m_hWnd, root->FindChildByName(L"dlg_main"));
        shot_.rects(f, *dlg);
        WriteRect(f, "title", dlg->m_hWnd, root->FindChildByName(L"text_title"));
        fputs("ready\n", f);
        fclose(f);
        return false;
    }

private:
    const std::wstring path_;
    const HWND main_;
    const ModalDialogShot& shot_;
};

}  // namespace detail

// The whole program of a modal dialog's picture; its exit code: 0 when the
// loop ended, 4 when the main window could not be made. The application
// must exist.
inline int RunModalDialogShot(const std::wstring& readyPath, const ModalDialogShot& shot)
{
    detail::ModalShotMain main(shot);
    if (!ShowMain(main)) return 4;
    if (shot.placeMain) shot.placeMain(main);
    detail::ModalShotReadyWriter ready(readyPath, main.m_hWnd, shot);
    SOUI::SetModalDialogObserverForTesting(&ready);
    main.PostMessage(detail::kOpenDialog);
    RunLoop();
    SOUI::SetModalDialogObserverForTesting(nullptr);
    return 0;
}

}  // namespace shot
