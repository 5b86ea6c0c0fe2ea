// Opens one of the program's confirmation dialogs over a white main window
// (argv[2]: "protocol", "protocol_ticked" or "bootkeys") and, once it shows
// what the probe looks at, writes argv[1] with the rectangles (screen
// coordinates, one "name l t r b" a line); then serves messages until it is
// ended. "protocol": a notebook whose drives D and E are BitLocker-protected
// on a virtual disk, so both tips show, and the agreement box unticked;
// "protocol_ticked": the same with the box ticked by a click on its text;
// "bootkeys": the table on the page it opens first.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>

#include "tests/disk/ImageBuilders.h"
#include "UI/dialogs/ProtocolDlg.h"
#include "UI/dialogs/SDlgRunListKey.h"
#include "kit/controls/SImageButton.h"
#include "tests/uikit/shot/ShotProgram.h"

namespace {

using namespace SOUI;

// Drives C (NTFS), D and E (BitLocker) on one fixed virtual disk.
struct Drives {
    Drives()
    {
        constexpr uint64_t kMiB = 1 << 20;
        disktest::VirtualDiskOptions o;
        o.imagePath = image.path();
        o.removable = false;
        vds.AddDisk(1, o);
        const uint32_t mib = static_cast<uint32_t>(kMiB / 512);
        disktest::WriteMbr(
            image, 0x1234ABCD,
            {{0x07, mib, 16 * mib, true}, {0x07, 17 * mib, 16 * mib, false}, {0x07, 33 * mib, 16 * mib, false}});
        const char* oem[] = {"NTFS    ", "-FVE-FS-", "-FVE-FS-"};
        for (int i = 0; i < 3; ++i) {
            disktest::WriteBootSector(image, (1 + 16 * i) * kMiB, oem[i]);
            vds.AssignLetter(static_cast<char>('C' + i), 1, (1 + 16 * i) * kMiB);
        }
    }
    disktest::TempImage image{64ull << 20};
    disktest::VirtualDiskSystem vds;
    disktest::ScopedDiskSystem scope{&vds};
};

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) return 2;
    const std::wstring mode = argv[2];
    const bool ticked = mode == L"protocol_ticked";
    const bool protocol = ticked || mode == L"protocol";
    Drives drives;

    const std::unique_ptr<SApplication> app = shot::MakeApp();
    if (!app) return 3;
    shot::ModalDialogShot picture;
    if (protocol) {
        picture.open = [] {
            ProtocolDlg dlg;
            dlg.targetText = L"Windows 11 专业版 23H2 64位";
            dlg.countdownSeconds = 1;
            dlg.powerStatus = [](SYSTEM_POWER_STATUS* status) {
                *status = {};
                status->BatteryFlag = 1;
                return TRUE;
            };
            dlg.DoModal(CDlgStack::Instance()->FindModalParent());
        };
        // Ready once the countdown has let the confirmation go (and, to be
        // ticked, once a click on the box's text, as a user's, ticked it).
        picture.ready = [ticked, clicked = false](SHostDialog& dlg) mutable {
            SWindow* confirm = dlg.GetRoot()->FindChildByName(L"btn_confirm");
            if (!confirm || confirm->IsDisabled(true)) return false;
            SWindow* box = dlg.GetRoot()->FindChildByName(L"chk_protocol");
            if (!ticked || !box) return true;
            if (!clicked) {
                const CRect rc = box->GetWindowRect();
                const LPARAM at = MAKELPARAM(rc.right - 8, (rc.top + rc.bottom) / 2);
                ::PostMessageW(dlg.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
                ::PostMessageW(dlg.m_hWnd, WM_LBUTTONUP, 0, at);
                clicked = true;
            }
            return box->IsChecked();
        };
        picture.rects = [](FILE* f, SHostDialog& dlg) {
            SWindow* root = dlg.GetRoot();
            shot::WriteRect(f, "text", dlg.m_hWnd, root->FindChildByName(L"wnd_body"));
            shot::WriteRect(f, "ok", dlg.m_hWnd, root->FindChildByName(L"btn_confirm"));
            shot::WriteRect(f, "notebook", dlg.m_hWnd, root->FindChildByName(L"text_notebook_tip"));
            shot::WriteRect(f, "bitlocker", dlg.m_hWnd, root->FindChildByName(L"text_bitlocker_tip"));
            auto* box = root->FindChildByName2<SCheckBox>(L"chk_protocol");
            shot::WriteRect(f, "check", dlg.m_hWnd, box);
            if (box) {
                CRect rc = box->GetCheckRect();
                POINT tl{rc.left, rc.top}, br{rc.right, rc.bottom};
                ::ClientToScreen(dlg.m_hWnd, &tl);
                ::ClientToScreen(dlg.m_hWnd, &br);
                fprintf(f, "box %ld %ld %ld %ld\n", tl.x, tl.y, br.x, br.y);
            }
        };
    } else {
        picture.open = [] {
            SDlgRunListKey dlg;
            dlg.DoModal(CDlgStack::Instance()->FindModalParent());
        };
        // Ready once the page shown first ("品牌电脑") has its lines.
        picture.ready = [](SHostDialog& dlg) {
            SWindow* column = dlg.GetRoot()->FindChildByName(L"wd_brand_1");
            return column && column->GetChildrenCount() >= 5;
        };
        picture.rects = [](FILE* f, SHostDialog& dlg) {
            shot::WriteRect(f, "text", dlg.m_hWnd, dlg.GetRoot()->FindChildByName(L"wd_brand_1"));
        };
        // The table is wider than the usual main window: keep it on the screen.
        picture.placeMain = [](SHostWnd& main) { main.SetWindowPos(nullptr, 40, 40, 940, 660, SWP_NOZORDER); };
    }
    return shot::RunModalDialogShot(argv[1], picture);
}
