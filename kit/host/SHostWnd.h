#pragma once
// A top-level host window of the kit: one HWND of the application's window
// class that carries a tree of light controls.
//
// Timers on a host:
// - ids below CSimpleWnd::kKitTimerBit are the application's; they reach the
//   message maps unchanged, and setting an id again replaces its interval
//   (plain SetTimer semantics).
// - control timers are packed into kit ids: the top bit, the control's
//   handle in bits 7-30 and the control's own id (0-127) in bits 0-6.
// - the frame timeline runs on kit id kTimelineTimerId while handlers exist.

#include <windows.h>

#include <string>
#include <vector>

#include "host/CSimpleWnd.h"
#include "host/ITimelineHandler.h"
#include "host/SMessageLoop.h"

namespace SOUI {

// Public kit messages: a new scale (wParam = percent) and a new language;
// both go to every control of the host.
constexpr UINT UM_SETSCALE = WM_USER + 1000;  // 2024
constexpr UINT UM_SETLANGUAGE = WM_USER + 1001;  // 2025

class SHostWnd : public CSimpleWnd {
 public:
  static constexpr UINT_PTR kTimelineTimerId = CSimpleWnd::kKitTimerBit;
  static constexpr UINT kTimelineIntervalMs = 10;
  static constexpr UINT kMaxControlTimerId = 0x7F;

  // layoutId: "TYPE:NAME" of the host's layout (may be empty).
  explicit SHostWnd(LPCWSTR layoutId = nullptr);
  ~SHostWnd() override;

  // Creates the top-level window (popup owned by hOwner when given).
  HWND Create(HWND hOwner, DWORD style, DWORD exStyle, int x, int y, int cx, int cy);
  HWND Create(HWND hOwner = nullptr, int x = 0, int y = 0, int cx = 0, int cy = 0);

  // The loop whose filters this host's helpers (tooltip, drop-downs) join:
  // the application's main loop; a modal dialog answers its own loop.
  virtual SMessageLoop* GetMsgLoop();

  const std::wstring& GetLayoutId() const { return m_layoutId; }

  // Current scale in percent (100 at creation).
  int GetScale() const { return m_nScale; }

  // The smallest client size the window may take at the current scale,
  // used by WM_GETMINMAXINFO; 0,0 means no limit.
  SIZE GetMinSize() const { return m_minSize; }
  void SetMinSize(SIZE size) { m_minSize = size; }

  // Frame callbacks (see ITimelineHandler). Registering twice keeps one
  // entry; handlers may unregister from inside OnNextFrame.
  BOOL RegisterTimelineHandler(ITimelineHandler* handler);
  BOOL UnregisterTimelineHandler(ITimelineHandler* handler);

  // Control timers, kept apart from the application's host timers.
  static UINT_PTR MakeControlTimerId(DWORD swnd, UINT id);
  static bool SplitControlTimerId(UINT_PTR timerId, DWORD* swnd, UINT* id);
  BOOL SetControlTimer(DWORD swnd, UINT id, UINT elapseMs);
  BOOL KillControlTimer(DWORD swnd, UINT id);

 protected:
  // The kit's create: the layout, its host attributes, then the tooltip.
  int OnCreate(LPCREATESTRUCT lpcs);
  void OnDestroy();
  void OnGetMinMaxInfo(LPMINMAXINFO mmi);
  LRESULT OnSetScale(UINT uMsg, WPARAM wParam, LPARAM lParam);
  LRESULT OnSetLanguage(UINT uMsg, WPARAM wParam, LPARAM lParam);

  // A control timer fired; the window tree routes it to the control.
  virtual void OnControlTimer(DWORD swnd, UINT id);
  // The scale changed to `scale` percent.
  virtual void OnScaleChanged(int scale);
  void OnKitTimer(UINT_PTR id) override;

  BEGIN_MSG_MAP_EX(SHostWnd)
    MSG_WM_CREATE(OnCreate)
    MSG_WM_DESTROY(OnDestroy)
    MSG_WM_GETMINMAXINFO(OnGetMinMaxInfo)
    MESSAGE_HANDLER_EX(UM_SETSCALE, OnSetScale)
    MESSAGE_HANDLER_EX(UM_SETLANGUAGE, OnSetLanguage)
  END_MSG_MAP()

 private:
  void RunTimeline();

  std::wstring m_layoutId;
  int m_nScale = 100;
  SIZE m_minSize{0, 0};
  std::vector<ITimelineHandler*> m_timeline;
};

}  // namespace SOUI
