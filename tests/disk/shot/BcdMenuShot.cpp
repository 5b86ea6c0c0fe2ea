// Opens the boot-menu dialog over a white main window, with a fake
// bcdedit.exe (found through the tool locator) that lists three entries with
// Chinese descriptions; once they are in the drop-down it writes argv[1]
// with the rectangles the probe looks at (screen coordinates, one
// "name l t r b" a line) and keeps serving messages until it is ended.
#include <windows.h>

#include <cstdio>
#include <string>

#include "disk/BcdMenuDlg.h"
#include "uikit/CustomControlRegistration.h"
#include "uikit/CustomControls/SComboBoxEx.h"
#include "tests/fakes/FakeTools.h"
#include "tests/uikit/shot/ShotProgram.h"
#include "kit/host/ModalDialogHook.h"

namespace {

using namespace SOUI;

constexpr UINT kOpen = WM_APP + 1;
std::wstring g_readyPath;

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
        shot::WriteWindowRect(f, "main", main_);
        shot::WriteWindowRect(f, "dialog", dlg->m_hWnd);
        SWindow* root = dlg->GetRoot();
        shot::WriteRect(f, "body", dlg->m_hWnd, root->FindChildByName(L"dlg_main"));
        shot::WriteRect(f, "text", dlg->m_hWnd, combo);
        shot::WriteRect(f, "ok", dlg->m_hWnd, root->FindChildByName(L"btn_cancel"));
        shot::WriteRect(f, "title", dlg->m_hWnd, root->FindChildByName(L"text_title"));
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

    const std::unique_ptr<SApplication> app = shot::MakeApp();
    if (!app)
        return 3;
    custom_controls::RegisterCustomControls(app->Context().Factories(), 1, custom_controls::kLastRegistration);

    MainWnd main;
    if (!shot::ShowMain(main))
        return 4;
    ReadyWriter ready(main.m_hWnd);
    SetModalDialogObserverForTesting(&ready);
    main.PostMessage(kOpen);
    shot::RunLoop();
    SetModalDialogObserverForTesting(nullptr);
    return 0;
}
