// Opens the boot-menu dialog over a white main window, with a fake
// bcdedit.exe (found through the tool locator) that lists three entries with
// Chinese descriptions; once they are in the drop-down it writes argv[1]
// with the rectangles the probe looks at (screen coordinates, one
// "name l t r b" a line) and keeps serving messages until it is ended.
#include <windows.h>

#include <cstdio>
#include <string>

#include "BcdMenuDlg.h"
#include "CustomControlRegistration.h"
#include "CustomControls/SComboBoxEx.h"
#include "FakeTools.h"
#include "core/SResProvider.h"
#include "dialog/CDlgStack.h"
#include "host/ModalDialogHook.h"
#include "host/SApplication.h"
#include "host/SHostWnd.h"
#include "render/SImgDecoderFactory_GDIP.h"
#include "render/SRenderFactory_Skia.h"

namespace {

using namespace SOUI;

constexpr UINT kOpen = WM_APP + 1;
std::wstring g_readyPath;

void WriteRect(FILE* f, const char* name, HWND host, SWindow* w)
{
    if (!w)
        return;
    CRect rc = w->GetWindowRect();
    POINT tl{rc.left, rc.top}, br{rc.right, rc.bottom};
    ::ClientToScreen(host, &tl);
    ::ClientToScreen(host, &br);
    fprintf(f, "%s %ld %ld %ld %ld\n", name, tl.x, tl.y, br.x, br.y);
}

// Writes the ready file once the listing has filled the drop-down.
class ReadyWriter : public IModalDialogObserver {
public:
    explicit ReadyWriter(HWND main) : main_(main) {}
    bool OnModalDialog(ModalDialog& dialog) override
    {
        SHostDialog* dlg = dialog.Host();
        auto* combo = dlg ? dlg->GetRoot()->FindChildByName2<SComboBoxEx>(L"cbx_bcdmenu_select_system") : nullptr;
        if (!combo || combo->GetCount() < 3 || combo->GetCurSel() != 0)
            return true;
        dlg->UpdateLayout();
        FILE* f = _wfopen(g_readyPath.c_str(), L"w");
        if (!f)
            return false;
        RECT rc{};
        ::GetWindowRect(main_, &rc);
        fprintf(f, "main %ld %ld %ld %ld\n", rc.left, rc.top, rc.right, rc.bottom);
        ::GetWindowRect(dlg->m_hWnd, &rc);
        fprintf(f, "dialog %ld %ld %ld %ld\n", rc.left, rc.top, rc.right, rc.bottom);
        SWindow* root = dlg->GetRoot();
        WriteRect(f, "body", dlg->m_hWnd, root->FindChildByName(L"dlg_main"));
        WriteRect(f, "text", dlg->m_hWnd, combo);
        WriteRect(f, "ok", dlg->m_hWnd, root->FindChildByName(L"btn_cancel"));
        WriteRect(f, "title", dlg->m_hWnd, root->FindChildByName(L"text_title"));
        fputs("ready\n", f);
        fclose(f);
        return false;
    }

private:
    HWND main_;
};

class MainWnd : public SHostWnd {
public:
    MainWnd() : SHostWnd(L"LAYOUT:shot_main") {}

protected:
    LRESULT OnOpen(UINT, WPARAM, LPARAM)
    {
        BcdMenuDlg dlg;
        dlg.DoModal(CDlgStack::Instance()->FindModalParent());
        ::PostQuitMessage(0);
        return 0;
    }
    BEGIN_MSG_MAP_EX(MainWnd)
        MESSAGE_HANDLER_EX(kOpen, OnOpen)
        CHAIN_MSG_MAP(SHostWnd)
    END_MSG_MAP()
};

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return 2;
    g_readyPath = argv[1];
    ov_test::FakeSystemFolders sys;
    const ov_test::FakeToolCopy bcdedit = sys.AddBcdedit(sys.Folders().system32);
    std::string store = "{current}\tWindows 10 专业版\n"
                        "{5b8e7c1a-3f2d-11ee-9a4c-806e6f6e6963}\tWindows 7 旗舰版\n"
                        "{9f0a2b3c-4d5e-11ef-8a1b-00155d010203}\t深度技术 Win11\n";
    ov_test::WriteFileBytes(bcdedit.File(L"bcdedit_store.txt"), store);

    auto* factory = new SRenderFactory_Skia;
    SAutoRefPtr<IImgDecoderFactory> decoder;
    if (CreateImgDecoderFactory(L"imgdecoder-gdip", &decoder) != S_OK)
        return 3;
    factory->SetImgDecoderFactory(decoder);
    SApplication app(factory, ::GetModuleHandleW(nullptr), L"MainClsOVSysRefit");
    app.Context().SetRenderFactory(factory);
    factory->Release();
    custom_controls::RegisterCustomControls(app.Context().Factories(), 1, custom_controls::kLastRegistration);
    auto* pe = new SResProviderPE;
    pe->Init(::GetModuleHandleW(nullptr));
    app.AddResProvider(pe, L"uidef:xml_init");
    pe->Release();
    auto* mem = new SResProviderMem;
    mem->AddText(L"LAYOUT", L"shot_main", L"<SOUI><root colorBkgnd='#ffffff'/></SOUI>");
    app.AddResProvider(mem, nullptr);
    mem->Release();

    MainWnd main;
    if (!main.Create(nullptr, WS_POPUP | WS_VISIBLE, 0, 60, 60, 700, 500))
        return 4;
    main.SetWindowText(L"shot-main");
    CDlgStack::Instance()->AddOwnerWindow(main.m_hWnd);
    CDlgStack::Instance()->SetMainWindow(main.m_hWnd);
    main.UpdateWindow();
    ReadyWriter ready(main.m_hWnd);
    SetModalDialogObserverForTesting(&ready);
    main.PostMessage(kOpen);
    // Ends when the script kills the process, or after a minute at most.
    ::SetTimer(nullptr, 0, 60000, nullptr);
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER && !msg.hwnd && !msg.lParam)
            break;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    SetModalDialogObserverForTesting(nullptr);
    return 0;
}
