// Opens the message box ("tip"), the custom text dialog ("text") or the
// cache-cleaning dialog ("clean", its task held until the end) with
// Chinese text over a white main window, then writes argv[1] with the
// rectangles the probe looks at (screen coordinates, one "name l t r b" a
// line) and keeps serving messages until it is ended.
#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/uikit/shot/ShotProgram.h"
#include "uikit/dialog/CleanCacheDlg.h"
#include "uikit/dialog/CustomTextDlg.h"
#include "uikit/dialog/SDlgTipChina.h"

namespace {

using namespace SOUI;

constexpr UINT kOpen = WM_APP + 1;
constexpr UINT kReady = WM_APP + 2;

std::wstring g_readyPath;
HANDLE g_release = nullptr;

// Its task waits before it looks at any root, so the dialog stays up with
// its animation for the picture; it cleans nothing.
class HeldCleanCacheDlg : public CleanCacheDlg {
public:
    HeldCleanCacheDlg() : CleanCacheDlg(std::vector<std::wstring>{}) {}

protected:
    std::vector<std::wstring> Roots() const override
    {
        ::WaitForSingleObject(g_release, 60000);
        return {};
    }
};
std::wstring g_mode;

void WriteReady(SHostWnd& main, SDlgBase& dlg)
{
    FILE* f = _wfopen(g_readyPath.c_str(), L"w");
    if (!f) return;
    shot::WriteWindowRect(f, "main", main.m_hWnd);
    shot::WriteWindowRect(f, "dialog", dlg.m_hWnd);
    if (g_mode == L"tip") {
        shot::WriteRect(f, "body", dlg.m_hWnd, dlg.FindChildByName(L"wnd_bkgnd"));
        shot::WriteRect(f, "text", dlg.m_hWnd, dlg.FindChildByName(L"wnd_tip"));
        shot::WriteRect(f, "ok", dlg.m_hWnd, dlg.FindChildByName(L"btn_ok"));
        shot::WriteRect(f, "title", dlg.m_hWnd, dlg.FindChildByName(L"title_name"));
    } else if (g_mode == L"clean") {
        shot::WriteRect(f, "body", dlg.m_hWnd, dlg.FindChildByName(L"dlg_main"));
        shot::WriteRect(f, "text", dlg.m_hWnd, dlg.FindChildByName(L"text_show_tip"));
        shot::WriteRect(f, "title", dlg.m_hWnd, dlg.FindChildByName(L"text_title"));
    } else {
        shot::WriteRect(f, "body", dlg.m_hWnd, dlg.FindChildByName(L"dlg_main"));
        shot::WriteRect(f, "text", dlg.m_hWnd, dlg.FindChildByName(L"text_content"));
        shot::WriteRect(f, "ok", dlg.m_hWnd, dlg.FindChildByName(L"btn_confirm"));
        shot::WriteRect(f, "title", dlg.m_hWnd, dlg.FindChildByName(L"text_title"));
    }
    fputs("ready\n", f);
    fclose(f);
}

// The white main window; it opens the dialog once the loop runs.
class MainWnd : public SHostWnd {
public:
    MainWnd() : SHostWnd(L"LAYOUT:shot_main") {}

protected:
    LRESULT OnOpen(UINT, WPARAM, LPARAM)
    {
        if (g_mode == L"tip") {
            SDlgTipChina box(L"提示", L"系统重装将清除C盘的所有数据，", L"确定要立即重装系统吗？", L"", L"确定",
                             L"取消");
            box.m_bCenter = false;
            Show(box);
        } else if (g_mode == L"clean") {
            HeldCleanCacheDlg dlg;
            Show(dlg.m_dialog);
            ::SetEvent(g_release);
        } else {
            CustomTextDlg dlg(L"提示", L"清理", L"取消", 320, 204);
            dlg.m_body << L"确定要清理缓存吗？\n清理后需要重新下载系统镜像。";
            Show(dlg.m_dialog);
        }
        ::PostQuitMessage(0);
        return 0;
    }
    void Show(SDlgBase& dlg)
    {
        // Once the dialog's loop runs and it has painted: ready.
        m_dlg = &dlg;
        PostMessage(kReady);
        dlg.DoModal(CDlgStack::Instance()->FindModalParent());
    }
    LRESULT OnReady(UINT, WPARAM, LPARAM)
    {
        if (m_dlg) {
            m_dlg->UpdateLayout();
            WriteReady(*this, *m_dlg);
        }
        return 0;
    }
    BEGIN_MSG_MAP_EX(MainWnd)
    MESSAGE_HANDLER_EX(kOpen, OnOpen)
    MESSAGE_HANDLER_EX(kReady, OnReady)
    CHAIN_MSG_MAP(SHostWnd)
    END_MSG_MAP()

private:
    SDlgBase* m_dlg = nullptr;
};

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) return 2;
    g_readyPath = argv[1];
    g_mode = argv[2];
    g_release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const std::unique_ptr<SApplication> app = shot::MakeApp();
    if (!app) return 3;

    MainWnd main;
    if (!shot::ShowMain(main)) return 4;
    main.PostMessage(kOpen);
    shot::RunLoop();
    return 0;
}
