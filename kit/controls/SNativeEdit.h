#pragma once
// A native Win32 EDIT over a light control: the one native child window the
// kit makes. It sits in a small holder window (a child of the host) that
// receives the EDIT's notifications (EN_CHANGE, ...) and colour requests,
// since those go to the EDIT's parent and the host's message maps belong to
// the application. The EDIT itself is subclassed for focus loss and for the
// keys the host's accelerators need (Esc, Tab, Enter, Alt combinations).
//
// Notes on lifetime:
// - Destroy() detaches the listener first, so nothing reaches the control
//   while the windows go away (a focused EDIT gets WM_KILLFOCUS then).
// - EXIT POINT: the holder and the EDIT's subclass object delete themselves
//   after their final message, which may come after Destroy() returns when
//   Destroy() runs inside one of the EDIT's own messages.

#include <windows.h>

#include "kit/core/SGeometry.h"
#include "kit/core/SString.h"

namespace SOUI {

class SNativeEdit {
public:
    struct IListener {
        // EN_CHANGE and the other EN_ codes the EDIT sends its parent.
        virtual void OnNativeEditNotify(UINT code) = 0;
        // The EDIT lost the keyboard focus to `next` (may be null).
        virtual void OnNativeEditKillFocus(HWND next) = 0;
        // A key message for the EDIT; true swallows it (the listener passed it
        // on to the host).
        virtual bool OnNativeEditKey(UINT msg, WPARAM vk, LPARAM lp) = 0;
        // Colours as GDI COLORREFs (0x00BBGGRR).
        virtual COLORREF NativeEditTextColor() = 0;
        virtual COLORREF NativeEditBkColor() = 0;

    protected:
        ~IListener() = default;
    };

    explicit SNativeEdit(IListener* listener);
    ~SNativeEdit();
    SNativeEdit(const SNativeEdit&) = delete;
    SNativeEdit& operator=(const SNativeEdit&) = delete;

    // Creates the holder at rc (host client coordinates) and the EDIT filling
    // it. `editStyle` is the EDIT's ES_ style (WS_CHILD | WS_VISIBLE are
    // added). False when the host is gone or the window class is missing.
    bool Create(HWND host, const CRect& rc, DWORD editStyle, HFONT font);
    void Destroy();
    bool IsCreated() const { return m_holder != nullptr; }
    HWND GetEditHwnd() const;
    HWND GetHolderHwnd() const;

    // Places the EDIT; only `visible` (host coordinates, inside rc) shows.
    void SetRect(const CRect& rc, const CRect& visible);
    void SetText(LPCWSTR text);
    SStringW GetText() const;
    void SetFont(HFONT font);
    void SetLimit(int maxChars);
    void SetCueBanner(LPCWSTR cue);
    void Focus();
    bool HasFocus() const;

private:
    class Holder;
    class EditWnd;
    IListener* m_listener;
    Holder* m_holder = nullptr;  // deletes itself after its final message
    EditWnd* m_edit = nullptr;   // likewise
};

}  // namespace SOUI
