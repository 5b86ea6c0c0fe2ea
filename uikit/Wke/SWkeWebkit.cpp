/*
 * Hosts a web engine view inside a kit control: it loads a page, feeds the engine the control's
 * input and copies the engine's bitmap into the control's paint. The view exists between WM_CREATE
 * and WM_DESTROY; outside that span loads and input skip the engine. Engine callbacks arrive as
 * static functions with the control as their parameter, and become messages posted to the host
 * window and events fired on the control. The host's timeline frames serve as the clock for the
 * load time-out. The engine's entry points are function pointers, each tested for null before it
 * is called.
 */
#include "uikit/Wke/SWkeWebkit.h"

#include "app/DpiScalePercent.h"
#include "app/PathUtil.h"
#include "app/ProductConstants.h"
#include "app/ProductSettings.h"
#include "base/AdminFolder.h"
#include "app/WindowsVersion.h"
#include "base/SubsystemLog.h"

#include "kit/core/SUiContext.h"
#include "kit/host/SHostWnd.h"
#include "kit/render/IRegion.h"
#include "kit/render/IRenderFactory.h"

#include <windowsx.h>
#include <imm.h>
#include <gdiplus.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace SOUI {

namespace {

// Every live view and the control that owns it.
std::map<wkeWebView, SWkeWebkit*>& ViewMap()
{
    // The map is created on first use and not deleted, so a control destroyed late in process exit
    // can still take its entry out. It has no lock of its own.
    static auto* map = new std::map<wkeWebView, SWkeWebkit*>;
    return *map;
}

constexpr wchar_t kWebStorageFolder[] = L"WebStorage";
constexpr wchar_t kCookieFile[] = L"cookie.dat";

// "12", " -3", "+7"; no digits reads 0.
int ParseDecimal(const SStringW& text)
{
    // Reading stops at the first character that is no decimal digit, so "12px" gives 12 and "0x10"
    // gives 0. A value too large for a long is clamped by wcstol, not wrapped.
    return static_cast<int>(wcstol(text.c_str(), nullptr, 10));
}

}  // namespace

// Turns the engine's cursor number into a system cursor id. Several numbers share one cursor: 6,
// 13, 15 and 19 all give the west-east arrow. A number not listed gives the plain arrow. The
// result is a resource id in pointer form, to be passed to LoadCursorW with a null instance, not
// text to be read.
LPCWSTR WkeCursorForType(int type)
{
    switch (type) {
    case 1:
        return IDC_CROSS;
    case 2:
        return IDC_HAND;
    case 3:
        return IDC_IBEAM;
    case 4:
        return IDC_WAIT;
    case 5:
        return IDC_HELP;
    case 6:
    case 13:
    case 15:
    case 19:
        return IDC_SIZEWE;
    case 7:
    case 10:
    case 14:
    case 18:
        return IDC_SIZENS;
    case 8:
    case 12:
    case 16:
        return IDC_SIZENESW;
    case 9:
    case 11:
    case 17:
        return IDC_SIZENWSE;
    case 29:
        return IDC_SIZEALL;
    default:
        return IDC_ARROW;
    }
}

namespace {

// Keeps just the repeat and extended-key bits of a key message. A high word of 0x4148 gives
// 0x4100: both bits stay and the scan code 0x48 is dropped.
unsigned KeyFlags(LPARAM lParam)
{
    const WORD high = HIWORD(lParam);
    unsigned flags = 0;
    if (high & KF_REPEAT) flags |= 0x4000;
    if (high & KF_EXTENDED) flags |= 0x0100;
    return flags;
}

// Makes the folders for the cookie file and returns the file's full path; the file itself is not
// created here. An empty result means there is no usable folder.
std::wstring MakeCookiePath(const std::wstring& commonAppData)
{
    // Without the common data folder the product's folder would be relative.
    if (commonAppData.empty()) return {};
    const std::wstring dataFolder = JoinSettingsPath(commonAppData, kProductIdentifier);
    const std::wstring folder = JoinPath(dataFolder, kWebStorageFolder);
    // The cookies can hold the user's session: the folder is made with its
    // restricted access list already in place, then restricted again in case
    // it was there before with a looser one.
    MakeDirectories(dataFolder);
    // Cookies in a folder anyone can read would be worse than none.
    if (!base::CreateRestrictedFolder(base::Subsystem::ui, folder, base::FolderAccess::adminsOnly,
                                      base::ExistingFolder::restrict))
        return {};
    return JoinPath(folder, kCookieFile);
}

// The cookie file as made last, and the folder a test put in place of the
// common application-data folder.
struct CookieFileState {
    // Guards both strings below; WkeCookiePath holds it while the folder is being made, so two
    // callers cannot make it at once.
    std::mutex lock;
    // Empty until a folder was made successfully, so a failed attempt is tried again on the next
    // call.
    std::wstring made;
    std::wstring rootForTesting;
};

// One state for the whole process, left allocated so that it outlives static destructors.
CookieFileState& CookieFile()
{
    static auto* state = new CookieFileState;
    return *state;
}

}  // namespace

// Returns the remembered path while its folder still exists, and otherwise makes the folder again.
// This covers a folder deleted while the program runs. The result may be empty when the folder
// cannot be made or restricted.
std::wstring WkeCookiePath()
{
    CookieFileState& state = CookieFile();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.made.empty()) {
        // Cuts the file name off at the last backslash: "C:\a\cookie.dat" gives "C:\a". The check
        // is on the folder because the file may not have been written yet.
        const std::wstring folder = state.made.substr(0, state.made.rfind(L'\\'));
        const DWORD attributes = ::GetFileAttributesW(folder.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return state.made;
    }
    state.made = MakeCookiePath(state.rootForTesting.empty() ? GetCommonAppDataDir() : state.rootForTesting);
    return state.made;
}

// Puts another root in place for the life of this object. The earlier root is kept so that nested
// scopes unwind in order, and the remembered path is dropped because it still points below the old
// root.
ScopedWebStorageRootForTesting::ScopedWebStorageRootForTesting(const std::wstring& commonAppData)
{
    CookieFileState& state = CookieFile();
    std::lock_guard<std::mutex> guard(state.lock);
    previous_ = std::move(state.rootForTesting);
    state.rootForTesting = commonAppData;
    state.made.clear();
}

ScopedWebStorageRootForTesting::~ScopedWebStorageRootForTesting()
{
    CookieFileState& state = CookieFile();
    std::lock_guard<std::mutex> guard(state.lock);
    state.rootForTesting = std::move(previous_);
    // Without this the next call would go on using the path below the root that has just been
    // taken away.
    state.made.clear();
}

// The event must be in the control's event set before handlers can subscribe to it. The caption
// strip starts at 40 units until caption_height changes it.
SWkeWebkit::SWkeWebkit() : m_captionHeight(40.0f, SLayoutSize::DefaultUnit())
{
    GetEventSet()->AddEvent(EventWkeNotify::EventID, EventWkeNotify::EventName());
}

SWkeWebkit::~SWkeWebkit()
{
    // Covers a control deleted without WM_DESTROY; after a normal destroy the view is already null
    // and the call does nothing.
    OnDestroyView();
}

// Finds the control for an engine view, or null when the view was destroyed or belongs to no
// control.
SWkeWebkit* SWkeWebkit::FromView(wkeWebView view)
{
    auto it = ViewMap().find(view);
    return it == ViewMap().end() ? nullptr : it->second;
}

// Engine pixels per control pixel. With DpiScalePercent at 150 and the control at scale 100 the
// ratio is 1.5. Positions and sizes going to the engine are multiplied by it, and content sizes
// coming back are divided by it. A scale of zero or less counts as 100, which avoids a division by
// zero.
float SWkeWebkit::ViewRatio() const
{
    const int scale = GetScale() > 0 ? GetScale() : 100;
    return static_cast<float>(DpiScalePercent) / static_cast<float>(scale);
}

// Handles the control's own attributes and leaves the others to the base class. The result steers
// the refresh at the end: S_OK asks for a new layout and a repaint, S_FALSE for a repaint alone.
HRESULT SWkeWebkit::SetAttribute(const SStringW& name, const SStringW& value, bool loading)
{
    HRESULT hr = E_FAIL;
    if (name.EqualsNoCase(L"url")) {
        // With url_changeLoad on, setting the same address again does not reload the page. The
        // switch affects later url attributes, so it has to be set before them.
        if (m_loadOnlyOnChange && value == m_url) {
            hr = S_OK;
        } else {
            m_url = value;
            LoadUrl();
            hr = S_OK;
        }
    } else if (name.EqualsNoCase(L"html")) {
        m_html = value;
        LoadHtml();
        hr = S_OK;
    } else if (name.EqualsNoCase(L"file")) {
        m_file = value;
        LoadFile();
        hr = S_OK;
    } else if (name.EqualsNoCase(L"url_changeLoad")) {
        m_loadOnlyOnChange = ParseDecimal(value) != 0;
        hr = S_OK;
    } else if (name.EqualsNoCase(L"corner")) {
        m_corner = ParseDecimal(value);
        wchar_t round[32];
        // The style takes a radius for each direction, so a corner of 8 becomes "8,8". Two ints of
        // 11 characters, the comma and the terminator need 24 places, which fit in 32. OnPaint
        // clips the page with the same radius.
        swprintf(round, 32, L"%d,%d", m_corner, m_corner);
        SUiContext* ctx = SUiContext::Current();
        GetStyle().SetAttribute(L"round", round, ctx ? &ctx->Named() : nullptr);
        hr = S_OK;
    } else if (name.EqualsNoCase(L"caption_height")) {
        SLayoutSize size;
        SUiContext* ctx = SUiContext::Current();
        // Without a current context there are no named sizes to look up, so the text is parsed as
        // a plain size. Text that cannot be resolved leaves the previous height in force.
        if (ctx ? ctx->Named().ResolveSize(value, &size) : SLayoutSize::Parse(value.view(), &size))
            m_captionHeight = size;
        hr = S_FALSE;
    } else {
        return SWindow::SetAttribute(name, value, loading);
    }
    if (!loading) {
        if (hr == S_OK) RequestRelayout();
        Invalidate();
    }
    return hr;
}

// Starts the time-out count from zero; OnNextFrame advances it and EndLoad stops it.
void SWkeWebkit::ArmTimeout()
{
    if (m_url.IsEmpty()) return;
    // Local pages are not timed.
    if (m_url.GetLength() >= 8 && _wcsnicmp(m_url.c_str(), L"file:///", 8) == 0) return;
    m_armed = true;
    m_frameCount = 0;
}

void SWkeWebkit::LoadUrl()
{
    // Before the view exists the address simply waits in m_url; OnCreate calls this again once the
    // view is ready.
    if (!m_view || !wkeLoadURLW) return;
    // Armed ahead of the load call, so that a load which ends inside that call is disarmed by its
    // report and not armed afterwards.
    if (m_timeoutEnabled) ArmTimeout();
    wkeLoadURLW(m_view, m_url.c_str());
}

void SWkeWebkit::LoadHtml()
{
    if (!m_view || !wkeLoadHTMLW) return;
    if (m_timeoutEnabled) ArmTimeout();
    wkeLoadHTMLW(m_view, m_html.c_str());
}

void SWkeWebkit::LoadFile()
{
    if (!m_view || !wkeLoadFileW) return;
    if (m_timeoutEnabled) ArmTimeout();
    wkeLoadFileW(m_view, m_file.c_str());
}

// The page's size in control pixels: 600 engine pixels at a ratio of 1.5 give 400. Fractions are
// cut off. Without a view the size is 0 x 0.
CSize SWkeWebkit::GetContentSize() const
{
    if (!m_view || !wkeContentsWidth || !wkeContentsHeight) return CSize(0, 0);
    const float r = ViewRatio();
    return CSize(static_cast<int>(static_cast<float>(wkeContentsWidth(m_view)) / r),
                 static_cast<int>(static_cast<float>(wkeContentsHeight(m_view)) / r));
}

// The control asks for the size of its page and ignores the space it is offered.
CSize SWkeWebkit::GetDesiredSize(int, int)
{
    return GetContentSize();
}

// The state is posted, not sent, so an engine callback returns before the host acts on it. The
// cast through INT_PTR keeps the sign of a negative code. The message carries a bare pointer to
// this control, which does not keep the control alive.
void SWkeWebkit::PostPageState(int code)
{
    HWND host = GetHostHwnd();
    if (host)
        ::PostMessageW(host, kMsgPageState, static_cast<WPARAM>(static_cast<INT_PTR>(code)),
                       reinterpret_cast<LPARAM>(this));
}

// Builds the event on the stack, so a handler must not keep a pointer to it after it returns. The
// url pointer is handed on without a copy.
void SWkeWebkit::Notify(EventWkeNotify::NotifyNum kind, const char* url, wkeNetJob job)
{
    EventWkeNotify evt(this);
    evt.kind = kind;
    evt.url = url;
    evt.job = job;
    FireEvent(evt);
}

// Runs once per timeline frame and measures time by counting frames, so the limit is only as exact
// as the frame rate. Counting happens just while a load is armed.
void SWkeWebkit::OnNextFrame()
{
    if (!m_view || !m_timeoutEnabled || !m_armed || m_url.IsEmpty()) return;
    ++m_frameCount;
    if (m_frameCount * kFrameMs < static_cast<uint64_t>(kLoadTimeoutMs)) return;
    // Set before the stop call, so that a report the engine makes during that call is already
    // recognised by EndLoad as belonging to the stopped load.
    m_timedOut = true;
    if (wkeStopLoading) wkeStopLoading(m_view);
    PostPageState(kPageTimedOut);
    Notify(EventWkeNotify::NotifyLoadTimeout);
    // Disarming makes the time-out fire once per load and not again on the next frames.
    m_frameCount = 0;
    m_armed = false;
}

// ---- creation and destruction ----

int SWkeWebkit::OnCreate()
{
    // A missing engine or a failed creation ends in 1, which ProcessSwndMessage hands back as the
    // result of WM_CREATE.
    m_view = wkeCreateWebView ? wkeCreateWebView() : nullptr;
    if (!m_view) return 1;
    if (wkeSetTransparent) wkeSetTransparent(m_view, true);
    ViewMap()[m_view] = this;
    // Only an SHostWnd supplies frames here. In another container the control still loads pages,
    // but OnNextFrame gets no calls from this registration and the load is not timed.
    if (auto* host = dynamic_cast<SHostWnd*>(GetContainer())) {
        host->RegisterTimelineHandler(this);
        m_timelineRegistered = true;
    }
    if (wkeSetNavigationToNewWindowEnable) wkeSetNavigationToNewWindowEnable(m_view, false);
    // The callbacks are hooked up before LoadUrl below, so that no report of the first load is
    // missed. Each gets this control as its parameter, which must stay valid until the view is
    // destroyed.
    if (wkeOnLoadUrlFail) wkeOnLoadUrlFail(m_view, &SWkeWebkit::OnWkeLoadUrlFail, this);
    if (wkeOnLoadingFinish) wkeOnLoadingFinish(m_view, &SWkeWebkit::OnWkeLoadingFinish, this);
    if (wkeOnCreateView) wkeOnCreateView(m_view, &SWkeWebkit::OnWkeCreateView, this);
    if (wkeOnPaintUpdated) wkeOnPaintUpdated(m_view, &SWkeWebkit::OnWkePaintUpdated, this);
    if (wkeOnLoadUrlBegin) wkeOnLoadUrlBegin(m_view, &SWkeWebkit::OnWkeLoadUrlBegin, this);
    if (wkeOnLoadUrlEnd) wkeOnLoadUrlEnd(m_view, &SWkeWebkit::OnWkeLoadUrlEnd, this);
    if (wkeOnURLChanged) wkeOnURLChanged(m_view, &SWkeWebkit::OnWkeUrlChanged, this);
    const std::wstring cookies = WkeCookiePath();
    if (wkeSetCookieJarFullPath) wkeSetCookieJarFullPath(m_view, cookies.c_str());
    if (wkeSetLocalStorageFullPath) wkeSetLocalStorageFullPath(m_view, cookies.c_str());
    if (wkeSetViewSettings) {
        // The kit keeps 0xAABBGGRR, the engine wants 0xAARRGGBB.
        const COLORREF bk = GetStyle().m_crBkgnd;
        // Swaps the red and blue bytes and leaves alpha and green in place: 0xFF112233 becomes
        // 0xFF332211.
        const unsigned argb = (bk & 0xFF00FF00u) | ((bk & 0xFFu) << 16) | ((bk >> 16) & 0xFFu);
        const wkeViewSettings settings{0, argb};
        wkeSetViewSettings(m_view, &settings);
    }
    LoadUrl();
    SetAttribute(L"focusable", L"1");
    return 0;
}

// Safe to repeat, since a null view returns at once. The view leaves the map before it is
// destroyed, so FromView cannot return a control for a dying view.
void SWkeWebkit::OnDestroyView()
{
    if (!m_view) return;
    ViewMap().erase(m_view);
    if (wkeSetHandle) wkeSetHandle(m_view, nullptr);
    if (wkeDestroyWebView) wkeDestroyWebView(m_view);
    m_view = nullptr;
    if (m_timelineRegistered) {
        if (auto* host = dynamic_cast<SHostWnd*>(GetContainer())) host->UnregisterTimelineHandler(this);
        m_timelineRegistered = false;
    }
}

// ---- engine callbacks ----

wkeWebView SWkeWebkit::OnWkeCreateView(wkeWebView, void* param, int, wkeString, const wkeWindowFeatures*)
{
    try {
        auto* self = static_cast<SWkeWebkit*>(param);
        self->Notify(EventWkeNotify::NotifyCreateView);
        // Answers the engine's request for a new view with this control's own view, so the page
        // opens here and not in a second window.
        return self->m_view;
    } catch (...) {
        // The engine calls from C: nothing may be thrown back into it.
        OV_LOG_CAUGHT(ui, "web engine callback");
        return nullptr;
    }
}

// Tells whether a report of a finished or failed load should be acted on. After a time-out the
// host has already been told, so one report is swallowed and the mark cleared; otherwise the count
// stops and the report goes through.
bool SWkeWebkit::EndLoad()
{
    // The engine's report of the load the time-out stopped comes late.
    if (m_timedOut) {
        m_timedOut = false;
        return false;
    }
    m_frameCount = 0;
    m_armed = false;
    return true;
}

void SWkeWebkit::OnWkeLoadingFinish(wkeWebView, void* param, wkeString, int, wkeString)
{
    try {
        auto* self = static_cast<SWkeWebkit*>(param);
        if (!self->EndLoad()) return;
        // A finish without success stops the count but posts nothing; failure is announced by
        // OnWkeLoadUrlFail.
        if (wkeIsLoadingSucceeded && wkeIsLoadingSucceeded(self->m_view)) {
            self->PostPageState(kPageLoaded);
            self->Notify(EventWkeNotify::NotifyLoadingFinish);
        }
    } catch (...) {
        // The engine calls from C: nothing may be thrown back into it.
        OV_LOG_CAUGHT(ui, "web engine callback");
    }
}

void SWkeWebkit::OnWkeLoadUrlFail(wkeWebView, void* param, const char*, wkeNetJob)
{
    try {
        auto* self = static_cast<SWkeWebkit*>(param);
        if (!self->EndLoad()) return;
        self->PostPageState(kPageFailed);
        self->Notify(EventWkeNotify::NotifyLoadUrlFail);
    } catch (...) {
        // The engine calls from C: nothing may be thrown back into it.
        OV_LOG_CAUGHT(ui, "web engine callback");
    }
}

bool SWkeWebkit::OnWkeLoadUrlBegin(wkeWebView, void* param, const char* url, wkeNetJob job)
{
    try {
        static_cast<SWkeWebkit*>(param)->Notify(EventWkeNotify::NotifyLoadUrlBegin, url, job);
        // False lets the engine go on with the request. Notify returns nothing, so a handler's
        // result has no influence on this answer.
        return false;
    } catch (...) {
        // The engine calls from C: nothing may be thrown back into it.
        OV_LOG_CAUGHT(ui, "web engine callback");
        return false;
    }
}

void SWkeWebkit::OnWkeLoadUrlEnd(wkeWebView, void* param, const char*, wkeNetJob, void*, int)
{
    try {
        static_cast<SWkeWebkit*>(param)->Notify(EventWkeNotify::NotifyLoadUrlEnd);
    } catch (...) {
        // The engine calls from C: nothing may be thrown back into it.
        OV_LOG_CAUGHT(ui, "web engine callback");
    }
}

void SWkeWebkit::OnWkePaintUpdated(wkeWebView, void* param, HDC, int, int, int, int)
{
    try {
        auto* self = static_cast<SWkeWebkit*>(param);
        // Only marks the control for repainting; the pixels are fetched from the engine's device
        // context later, in OnPaint.
        self->Invalidate();
        self->Notify(EventWkeNotify::NotifyPaintUpdated);
    } catch (...) {
        // The engine calls from C: nothing may be thrown back into it.
        OV_LOG_CAUGHT(ui, "web engine callback");
    }
}

void SWkeWebkit::OnWkeUrlChanged(wkeWebView, void* param, wkeString)
{
    try {
        static_cast<SWkeWebkit*>(param)->Notify(EventWkeNotify::NotifyUrlChanged);
    } catch (...) {
        // The engine calls from C: nothing may be thrown back into it.
        OV_LOG_CAUGHT(ui, "web engine callback");
    }
}

// ---- input ----

BOOL SWkeWebkit::OnMouseEvent(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // Mouse positions are made relative to the client area and then scaled for the engine: x 110
    // with the client at 10 and a ratio of 1.5 gives 150.
    const CRect client = GetClientRect();
    const float r = ViewRatio();
    const int x = static_cast<int>(static_cast<float>(GET_X_LPARAM(lParam) - client.left) * r);
    const int y = static_cast<int>(static_cast<float>(GET_Y_LPARAM(lParam) - client.top) * r);
    // The mask 0x1F keeps the left, right and middle buttons, Shift and Control, and drops the
    // extra mouse buttons.
    const unsigned flags = static_cast<unsigned>(wParam) & 0x1F;
    switch (uMsg) {
    case WM_LBUTTONDOWN:
        // A press in the top strip moves the whole host window, as the page draws its own caption.
        // The test uses control pixels, before scaling, because the strip's height is in control
        // pixels too.
        if (GET_Y_LPARAM(lParam) - client.top <= m_captionHeight.ToPixels(GetScale())) {
            m_dragging = true;
            if (wkeFireMouseEvent) wkeFireMouseEvent(m_view, uMsg, x, y, flags);
            // Returns when the user lets the button go.
            ::SendMessageW(GetHostHwnd(), WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
            SetFocus();
            m_dragging = false;
            return TRUE;
        }
        [[fallthrough]];
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        SetFocus();
        // Capture keeps moves and the release coming to this control when the mouse leaves it with
        // a button down, so a selection in the page can be dragged past the edge.
        SetCapture();
        break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        // During a window move no capture was taken by this control, so there is none to release,
        // and the release is not passed to the engine.
        if (m_dragging) return TRUE;
        ReleaseCapture();
        break;
    default:
        break;
    }
    if (wkeFireMouseEvent) wkeFireMouseEvent(m_view, uMsg, x, y, flags);
    return TRUE;
}

// The engine decides the cursor by what lies under the mouse. Without a view type 0 is used, which
// gives the plain arrow.
bool SWkeWebkit::OnSetCursor(const CPoint&)
{
    const int type = m_view && wkeGetCursorInfoType ? wkeGetCursorInfoType(m_view) : 0;
    ::SetCursor(::LoadCursorW(nullptr, WkeCursorForType(type)));
    return true;
}

// Creation, destruction and sizing come first because they must work without a view. Everything
// after them needs one, and goes to the base class when there is none. Keys and wheel turns the
// engine does not take also fall back to the base class.
BOOL SWkeWebkit::ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    lResult = 0;
    switch (uMsg) {
    case WM_CREATE:
        lResult = OnCreate();
        return TRUE;
    case WM_DESTROY:
        // The view goes first, while the control still has its container to unregister the
        // timeline handler from.
        OnDestroyView();
        return SWindow::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
    case WM_SIZE: {
        // The base class takes the new size first; the engine then gets it in engine pixels, so
        // 400 x 300 at a ratio of 1.5 becomes 600 x 450.
        SWindow::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
        if (m_view && wkeResize) {
            const float r = ViewRatio();
            wkeResize(m_view, static_cast<int>(static_cast<float>(GET_X_LPARAM(lParam)) * r),
                      static_cast<int>(static_cast<float>(GET_Y_LPARAM(lParam)) * r));
        }
        return TRUE;
    }
    default:
        break;
    }
    if (!m_view) return SWindow::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
    switch (uMsg) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
        return OnMouseEvent(uMsg, wParam, lParam);
    case WM_MOUSELEAVE:
        if (wkeMouseEvent) wkeMouseEvent(m_view, WM_MOUSELEAVE, 0, 0, 0);
        return TRUE;
    case WM_MOUSEWHEEL: {
        const CRect rc = GetWindowRect();
        const float r = ViewRatio();
        const int x = static_cast<int>(static_cast<float>(GET_X_LPARAM(lParam) - rc.left) * r);
        const int y = static_cast<int>(static_cast<float>(GET_Y_LPARAM(lParam) - rc.top) * r);
        // The low word of wParam holds the key and button state, the high word the signed wheel
        // distance.
        const unsigned flags = LOWORD(wParam) & 0x1F;
        const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
        if (wkeFireMouseWheelEvent && wkeFireMouseWheelEvent(m_view, x, y, delta, flags)) return TRUE;
        return SWindow::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
    }
    case WM_KEYDOWN:
        if (wkeFireKeyDownEvent && wkeFireKeyDownEvent(m_view, static_cast<unsigned>(wParam), KeyFlags(lParam), false))
            return TRUE;
        return SWindow::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
    case WM_KEYUP:
        if (wkeFireKeyUpEvent && wkeFireKeyUpEvent(m_view, static_cast<unsigned>(wParam), KeyFlags(lParam), false))
            return TRUE;
        return SWindow::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
    case WM_CHAR:
        if (wkeFireKeyPressEvent &&
            wkeFireKeyPressEvent(m_view, static_cast<unsigned>(wParam), KeyFlags(lParam), false))
            return TRUE;
        return SWindow::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
    case WM_SETFOCUS:
        // On gaining focus the control's own state changes before the engine is told; on losing it
        // the engine is told first.
        SWindow::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
        if (wkeSetFocus) wkeSetFocus(m_view);
        return TRUE;
    case WM_KILLFOCUS:
        if (wkeKillFocus) wkeKillFocus(m_view);
        return SWindow::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
    case WM_IME_STARTCOMPOSITION: {
        if (!wkeGetCaret) return TRUE;
        const wkeRect caret = wkeGetCaret(m_view);
        const CRect w = GetClientRect();
        const RECT area{w.left + caret.x, w.top + caret.y, w.left + caret.x + caret.w, w.top + caret.y + caret.h};
        const POINT at{w.left + caret.x, w.top + caret.y + caret.h};
        HWND host = GetHostHwnd();
        // A window without an input context yields null and is skipped. A context that was
        // obtained has to be released again, as below.
        if (HIMC imc = ::ImmGetContext(host)) {
            CANDIDATEFORM candidate{0, CFS_EXCLUDE, at, area};
            ::ImmSetCandidateWindow(imc, &candidate);
            COMPOSITIONFORM composition{CFS_POINT, at, area};
            ::ImmSetCompositionWindow(imc, &composition);
            ::ImmReleaseContext(host, imc);
        }
        return TRUE;
    }
    default:
        return SWindow::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
    }
}

// ---- painting ----

void SWkeWebkit::OnPaint(IRenderTarget* rt)
{
    if (!rt || !m_view || !wkeGetViewDC) return;
    const CRect w = GetClientRect();
    // Remembers the clip state so that RestoreClip can undo the rounded clip, whether or not a
    // region could be made.
    const int depth = rt->SaveClip();
    if (IRenderFactory* factory = rt->GetRenderFactory()) {
        SAutoRefPtr<IRegion> region;
        if (SUCCEEDED(factory->CreateRegion(&region)) && region) {
            region->CombineRoundRect(&w, CPoint(m_corner, m_corner), RGN_COPY);
            rt->PushClipRegion(region, RGN_AND);
        }
    }
    CRect clip;
    rt->GetClipBox(&clip);
    CRect p;
    // Only the part that is both visible and inside the control is drawn; an empty intersection
    // skips the drawing.
    if (p.IntersectRect(clip, w)) {
        const float r = ViewRatio();
        const int sw = static_cast<int>(static_cast<float>(p.Width()) * r);
        const int sh = static_cast<int>(static_cast<float>(p.Height()) * r);
        HDC dc = rt->GetDC(0);
        HDC source = wkeGetViewDC(m_view);
        const BYTE alpha = GetStyle().m_byAlpha;
        if (dc && source) {
            // One engine pixel per control pixel, or a translucent control, goes through
            // AlphaBlend, which applies the control's alpha on top of each pixel's own. An opaque
            // control at another ratio takes the scaling path below. The ratio is compared in
            // whole percent to ignore float rounding.
            if (alpha != 255 || static_cast<int>(r * 100) == 100) {
                const BLENDFUNCTION blend{AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA};
                ::AlphaBlend(dc, p.left, p.top, p.Width(), p.Height(), source, p.left - w.left, p.top - w.top, sw, sh,
                             blend);
            } else if (sw != 0 && sh != 0) {
                // The whole engine bitmap scaled into the visible part.
                DIBSECTION dib{};
                HGDIOBJ bitmap = ::GetCurrentObject(source, OBJ_BITMAP);
                // GetObjectW fills a whole DIBSECTION only for a DIB section; another bitmap
                // returns a smaller size and offers no bits to read. The 32-bit check matters
                // because the copy below moves four bytes per pixel.
                if (bitmap && ::GetObjectW(bitmap, sizeof dib, &dib) == sizeof dib && dib.dsBm.bmBits &&
                    dib.dsBm.bmBitsPixel == 32) {
                    const int bw = std::abs(dib.dsBm.bmWidth);
                    const int bh = std::abs(dib.dsBm.bmHeight);
                    Gdiplus::Bitmap copy(bw, bh, PixelFormat32bppARGB);
                    Gdiplus::Rect all(0, 0, bw, bh);
                    Gdiplus::BitmapData data{};
                    if (copy.LockBits(&all, Gdiplus::ImageLockModeWrite, PixelFormat32bppARGB, &data) == Gdiplus::Ok) {
                        const bool topDown = dib.dsBmih.biHeight < 0;
                        for (int row = 0; row < bh; ++row) {
                            // A bottom-up bitmap stores its last row first, so with 3 rows, row 0
                            // of the copy comes from stored row 2. Rows are copied one by one
                            // because the two bitmaps may have different strides.
                            const int from = topDown ? row : bh - 1 - row;
                            memcpy(static_cast<BYTE*>(data.Scan0) + static_cast<ptrdiff_t>(row) * data.Stride,
                                   static_cast<const BYTE*>(dib.dsBm.bmBits) +
                                       static_cast<ptrdiff_t>(from) * dib.dsBm.bmWidthBytes,
                                   static_cast<size_t>(bw) * 4);
                        }
                        // The copy must be unlocked before GDI+ can read it for the scaled image.
                        copy.UnlockBits(&data);
                        if (Gdiplus::Image* thumb = copy.GetThumbnailImage(
                                static_cast<UINT>(p.Width()), static_cast<UINT>(p.Height()), nullptr, nullptr)) {
                            Gdiplus::Graphics graphics(dc);
                            graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
                            graphics.DrawImage(thumb, p.left, p.top, static_cast<INT>(thumb->GetWidth()),
                                               static_cast<INT>(thumb->GetHeight()));
                            // GetThumbnailImage returns a new object that the caller owns.
                            delete thumb;
                        }
                    }
                }
            }
        }
        // The target's device context must be given back before the clip is restored and the
        // target is used again.
        if (dc) rt->ReleaseDC(dc);
    }
    rt->RestoreClip(depth);
}

}  // namespace SOUI
