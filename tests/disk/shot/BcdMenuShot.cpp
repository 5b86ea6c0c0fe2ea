// Opens the boot-menu dialog over a white main window, with a fake
// bcdedit.exe (found through the tool locator) that lists three entries with
// Chinese descriptions; once they are in the drop-down it writes argv[1]
// with the rectangles the probe looks at (screen coordinates, one
// "name l t r b" a line) and keeps serving messages until it is ended.
#include <windows.h>

#include <cstdio>
#include <string>

#include "UI/dialogs/BcdMenuDlg.h"
#include "uikit/CustomControlRegistration.h"
#include "uikit/CustomControls/SComboBoxEx.h"
#include "tests/fakes/FakeTools.h"
#include "tests/uikit/shot/ShotProgram.h"

using namespace SOUI;

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) return 2;
    ov_test::FakeSystemFolders sys;
    const ov_test::FakeToolCopy bcdedit = sys.AddBcdedit(sys.Folders().system32);
    std::string store = "{current}\tWindows 10 专业版\n"
                        "{5b8e7c1a-3f2d-11ee-9a4c-806e6f6e6963}\tWindows 7 旗舰版\n"
                        "{9f0a2b3c-4d5e-11ef-8a1b-00155d010203}\t深度技术 Win11\n";
    ov_test::WriteFileBytes(bcdedit.File(L"bcdedit_store.txt"), store);

    const std::unique_ptr<SApplication> app = shot::MakeApp();
    if (!app) return 3;
    custom_controls::RegisterCustomControls(app->Context().Factories(), 1, custom_controls::kLastRegistration);

    shot::ModalDialogShot picture;
    picture.open = [] {
        BcdMenuDlg dlg;
        dlg.DoModal(CDlgStack::Instance()->FindModalParent());
    };
    // Ready once the listing has filled the drop-down.
    picture.ready = [](SHostDialog& dlg) {
        auto* combo = dlg.GetRoot()->FindChildByName2<SComboBoxEx>(L"cbx_bcdmenu_select_system");
        return combo && combo->GetCount() >= 3 && combo->GetCurSel() == 0;
    };
    picture.rects = [](FILE* f, SHostDialog& dlg) {
        SWindow* root = dlg.GetRoot();
        shot::WriteRect(f, "text", dlg.m_hWnd, root->FindChildByName(L"cbx_bcdmenu_select_system"));
        shot::WriteRect(f, "ok", dlg.m_hWnd, root->FindChildByName(L"btn_cancel"));
    };
    return shot::RunModalDialogShot(argv[1], picture);
}
