// Opens the message box ("tip"), the custom text dialog ("text") or the
// cache-cleaning dialog ("clean", its task held until the end) with
// Chinese text over a white main window, then writes argv[1] with the
// rectangles the probe looks at (screen coordinates, one "name l t r b" a
// line) and keeps serving messages until it is ended.
#include <windows.h>

#include <cstdio>
#include <string>

#include "core/SResProvider.h"
#include "dialog/CDlgStack.h"
#include "dialog/CleanCacheDlg.h"
#include "dialog/CustomTextDlg.h"
#include "dialog/SDlgTipChina.h"
#include "host/SApplication.h"
#include "host/SHostWnd.h"
#include "render/SImgDecoderFactory_GDIP.h"
#include "render/SRenderFactory_Skia.h"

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
  std::vector<std::wstring> Roots() const override {
    ::WaitForSingleObject(g_release, 60000);
    return {};
  }
};
std::wstring g_mode;

void WriteRect(FILE* f, const char* name, HWND host, SWindow* w) {
  if (!w) return;
  CRect rc = w->GetWindowRect();
  POINT tl{rc.left, rc.top}, br{rc.right, rc.bottom};
  ::ClientToScreen(host, &tl);
  ::ClientToScreen(host, &br);
  fprintf(f, "%s %ld %ld %ld %ld\n", name, tl.x, tl.y, br.x, br.y);
}

void WriteReady(SHostWnd& main, SDlgBase& dlg) {
  FILE* f = _wfopen(g_readyPath.c_str(), L"w");
  if (!f) return;
  RECT rc{};
  ::GetWindowRect(main.m_hWnd, &rc);
  fprintf(f, "main %ld %ld %ld %ld\n", rc.left, rc.top, rc.right, rc.bottom);
  ::GetWindowRect(dlg.m_hWnd, &rc);
  fprintf(f, "dialog %ld %ld %ld %ld\n", rc.left, rc.top, rc.right, rc.bottom);
  if (g_mode == L"tip") {
    WriteRect(f, "body", dlg.m_hWnd, dlg.FindChildByName(L"wnd_bkgnd"));
    WriteRect(f, "text", dlg.m_hWnd, dlg.FindChildByName(L"wnd_tip"));
    WriteRect(f, "ok", dlg.m_hWnd, dlg.FindChildByName(L"btn_ok"));
    WriteRect(f, "title", dlg.m_hWnd, dlg.FindChildByName(L"title_name"));
  } else if (g_mode == L"clean") {
    WriteRect(f, "body", dlg.m_hWnd, dlg.FindChildByName(L"dlg_main"));
    WriteRect(f, "text", dlg.m_hWnd, dlg.FindChildByName(L"text_show_tip"));
    WriteRect(f, "title", dlg.m_hWnd, dlg.FindChildByName(L"text_title"));
  } else {
    WriteRect(f, "body", dlg.m_hWnd, dlg.FindChildByName(L"dlg_main"));
    WriteRect(f, "text", dlg.m_hWnd, dlg.FindChildByName(L"text_content"));
    WriteRect(f, "ok", dlg.m_hWnd, dlg.FindChildByName(L"btn_confirm"));
    WriteRect(f, "title", dlg.m_hWnd, dlg.FindChildByName(L"text_title"));
  }
  fputs("ready\n", f);
  fclose(f);
}

// The white main window; it opens the dialog once the loop runs.
class MainWnd : public SHostWnd {
 public:
  MainWnd() : SHostWnd(L"LAYOUT:shot_main") {}

 protected:
  LRESULT OnOpen(UINT, WPARAM, LPARAM) {
    if (g_mode == L"tip") {
      SDlgTipChina box(L"提示", L"系统重装将清除C盘的所有数据，", L"确定要立即重装系统吗？", L"", L"确定", L"取消");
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
  void Show(SDlgBase& dlg) {
    // Once the dialog's loop runs and it has painted: ready.
    m_dlg = &dlg;
    PostMessage(kReady);
    dlg.DoModal(CDlgStack::Instance()->FindModalParent());
  }
  LRESULT OnReady(UINT, WPARAM, LPARAM) {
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

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  g_readyPath = argv[1];
  g_mode = argv[2];
  g_release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  auto* factory = new SRenderFactory_Skia;
  SAutoRefPtr<IImgDecoderFactory> decoder;
  if (CreateImgDecoderFactory(L"imgdecoder-gdip", &decoder) != S_OK) return 3;
  factory->SetImgDecoderFactory(decoder);
  SApplication app(factory, ::GetModuleHandleW(nullptr), L"MainClsOVSysRefit");
  app.Context().SetRenderFactory(factory);
  factory->Release();
  // The program's own resources: default font, value tables, skins.
  auto* pe = new SResProviderPE;
  pe->Init(::GetModuleHandleW(nullptr));
  app.AddResProvider(pe, L"uidef:xml_init");
  pe->Release();
  auto* mem = new SResProviderMem;
  mem->AddText(L"LAYOUT", L"shot_main", L"<SOUI><root colorBkgnd='#ffffff'/></SOUI>");
  app.AddResProvider(mem, nullptr);
  mem->Release();

  MainWnd main;
  if (!main.Create(nullptr, WS_POPUP | WS_VISIBLE, 0, 60, 60, 700, 500)) return 4;
  main.SetWindowText(L"shot-main");
  CDlgStack::Instance()->AddOwnerWindow(main.m_hWnd);
  CDlgStack::Instance()->SetMainWindow(main.m_hWnd);
  main.UpdateWindow();
  main.PostMessage(kOpen);
  // Ends when the script kills the process, or after a minute at most.
  ::SetTimer(nullptr, 0, 60000, nullptr);
  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_TIMER && !msg.hwnd) break;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return 0;
}
