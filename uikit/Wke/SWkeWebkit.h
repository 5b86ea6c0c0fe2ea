// The browser control: a page of the outside web engine, rendered off-screen
// by the engine and painted into the control's area. It passes input on to
// the engine, lets the host window be dragged by a caption band at the top
// of the page, and tells its host about each load: message 1158 with a
// result code, and the event "on_wkenotify" for every engine notification.
// A web address that has not finished loading after 3,100 frames (31 s) is
// stopped.
//
// Notes:
//  - Without the engine, or when it gives no view, the control has no view:
//    loads, input, painting from the engine and the time-out do nothing.
//  - Every engine callback arrives on the UI thread inside the message loop;
//    nothing here takes a lock.
#pragma once

#include "uikit/WkeEngine.h"

#include "kit/core/SEvents.h"
#include "kit/core/SLayoutSize.h"
#include "kit/core/SWindow.h"
#include "kit/host/ITimelineHandler.h"

#include <cstdint>
#include <string>

namespace SOUI {

struct EventWkeNotify : TplEventArgs<EventWkeNotify> {
    SOUI_EVENT_ID(32071414, L"on_wkenotify")
    enum NotifyNum {
        NotifyCreateView = 0,
        NotifyLoadingFinish = 1,
        NotifyLoadUrlFail = 2,
        NotifyLoadUrlBegin = 3,
        NotifyLoadUrlEnd = 4,
        NotifyPaintUpdated = 5,
        NotifyUrlChanged = 6,
        NotifyLoadTimeout = 7,
    };
    explicit EventWkeNotify(SObject* sender) : TplEventArgs(sender) {}
    NotifyNum kind = NotifyCreateView;
    const char* url = nullptr;  // kind 3 only; valid while the event is handled
    wkeNetJob job = nullptr;    // kind 3 only
};

class SWkeWebkit : public SWindow, public ITimelineHandler {
    SOUI_CLASS_NAME(SWkeWebkit, SWindow, L"wkeWebkit")

public:
    // Posted to the host window: wParam = one of the codes, lParam = the control.
    static constexpr UINT kMsgPageState = WM_USER + 134;  // 1158
    static constexpr int kPageLoaded = 0;
    static constexpr int kPageFailed = -9999;
    static constexpr int kPageTimedOut = -9998;
    // Each frame counts as 10 ms.
    static constexpr int kFrameMs = 10;
    static constexpr int kLoadTimeoutMs = 31000;

    SWkeWebkit();
    ~SWkeWebkit() override;

    HRESULT SetAttribute(const SStringW& name, const SStringW& value, bool loading = false) override;
    bool OnSetCursor(const CPoint& pt) override;
    UINT OnGetDlgCode() const override { return 0xFFFF; }
    CSize GetDesiredSize(int wid, int hei) override;
    BOOL ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;
    void OnPaint(IRenderTarget* rt) override;
    void OnNextFrame() override;

    void LoadUrl();
    void LoadHtml();
    void LoadFile();

    wkeWebView GetView() const { return m_view; }
    // The page's size in control pixels.
    CSize GetContentSize() const;
    void SetLoadTimeoutEnabled(bool enabled) { m_timeoutEnabled = enabled; }
    const SStringW& GetUrl() const { return m_url; }

    // The control that owns a view (WkeViewMap), or null.
    static SWkeWebkit* FromView(wkeWebView view);

private:
    int OnCreate();
    void OnDestroyView();
    void ArmTimeout();
    // Disarms the time-out at the end of a load; false for the report that
    // ends a load the time-out already stopped, which is swallowed.
    bool EndLoad();
    void PostPageState(int code);
    void Notify(EventWkeNotify::NotifyNum kind, const char* url = nullptr, wkeNetJob job = nullptr);
    // Engine pixels per control pixel.
    float ViewRatio() const;
    BOOL OnMouseEvent(UINT uMsg, WPARAM wParam, LPARAM lParam);

    static wkeWebView OnWkeCreateView(wkeWebView, void* param, int, wkeString, const wkeWindowFeatures*);
    static void OnWkeLoadingFinish(wkeWebView, void* param, wkeString, int, wkeString);
    static void OnWkeLoadUrlFail(wkeWebView, void* param, const char*, wkeNetJob);
    static bool OnWkeLoadUrlBegin(wkeWebView, void* param, const char* url, wkeNetJob job);
    static void OnWkeLoadUrlEnd(wkeWebView, void* param, const char*, wkeNetJob, void*, int);
    static void OnWkePaintUpdated(wkeWebView, void* param, HDC, int, int, int, int);
    static void OnWkeUrlChanged(wkeWebView, void* param, wkeString);

    wkeWebView m_view = nullptr;
    SStringW m_url;
    SStringW m_html;
    SStringW m_file;
    bool m_loadOnlyOnChange = false;
    int m_corner = 0;
    SLayoutSize m_captionHeight;
    bool m_dragging = false;
    bool m_timeoutEnabled = true;
    uint64_t m_frameCount = 0;
    bool m_armed = false;
    bool m_timedOut = false;
    bool m_timelineRegistered = false;
};

// The system cursor shown for one of the engine's cursor types.
LPCWSTR WkeCursorForType(int type);

// The file of the cookies and the local storage of every browser control:
// "cookie.dat" in a folder of the program's data folder that only
// Administrators and SYSTEM can open. Made (and restricted) by the first
// call, and again by a later one that finds the folder gone (every web view
// asks, and each making costs a few hundred round trips to the system);
// empty when the folder cannot be restricted, and the engine then keeps no
// cookies on disk.
std::wstring WkeCookiePath();

// For tests: while the guard lives, WkeCookiePath builds on `commonAppData`
// in place of the common application-data folder, so that a test that reads
// or removes the file shares it with no other process of the machine.
class ScopedWebStorageRootForTesting {
public:
    explicit ScopedWebStorageRootForTesting(const std::wstring& commonAppData);
    ~ScopedWebStorageRootForTesting();
    ScopedWebStorageRootForTesting(const ScopedWebStorageRootForTesting&) = delete;
    ScopedWebStorageRootForTesting& operator=(const ScopedWebStorageRootForTesting&) = delete;

private:
    std::wstring previous_;
};

}  // namespace SOUI
