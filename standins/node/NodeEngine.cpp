// The engine stand-in's views and the entry points the program calls.
//
// Notes:
//  - A view is an off-screen page: its bitmap shows the page's title and
//    text. Loads run on a worker thread; every engine callback is delivered
//    on the thread that created the view, from a hidden message window, never
//    from inside the load call itself.
//  - Each load has a generation; a stopped, replaced or destroyed load's
//    late result is dropped. Stopping a running load reports it as finished
//    with the result "canceled" (2), as the real engine does.
//  - Script: a page's <script type="text/x-standin"> lines run after it
//    loaded; "call NAME ARGS..." calls a function bound with jsBindFunction
//    or wkeJsBindFunction, "cookie NAME=VALUE" and "storage KEY VALUE" write
//    the jars, "open URL" asks for a new window. wkeRunJSW runs the same
//    lines and answers the last call's result.
//  - A page's close control (NodePage.h) runs its line when the left button
//    is pressed on it, as the maker's pages close on the press: the browser
//    control takes a press in its caption band, where the control sits, for
//    a drag of its window, so the release reaches no page.
#include "standins/node/NodeExport.h"
#include "standins/node/NodeFetch.h"
#include "standins/node/NodePage.h"
#include "standins/node/NodeStore.h"
#include "standins/common/StandinFiles.h"
#include "base/Handles.h"

#include <atomic>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace node_standin;

// The object behind a wkeString, with the text in both encodings. The pointer that wkeToStringW
// hands out points into it, so it is valid only as long as this object.
struct _tagWkeString {
    std::wstring wide;
    std::string utf8;
};

namespace {

// The start and done messages carry a heap-allocated shared_ptr in lParam, which the receiver must
// free. The canceled message carries only numbers: the view's id and its generation.
constexpr UINT kMsgLoadStart = WM_APP + 1;
constexpr UINT kMsgLoadDone = WM_APP + 2;
constexpr UINT kMsgLoadCanceled = WM_APP + 3;
constexpr wchar_t kDispatchClass[] = L"OvNodeStandinDispatch";

enum LoadResult { kLoadSucceeded = 0, kLoadFailed = 1, kLoadCanceled = 2 };

struct SubResource {
    std::string url;
    FetchResult result;
};

// Holds copies of all that the worker needs from the view, so the worker thread does not touch a
// View. Its address is also what the host's callbacks get as the job of the main page; for images
// they get null.
struct LoadJob {
    int viewId = 0;
    unsigned generation = 0;
    std::string url;        // the address of the page ("" for HTML text)
    bool haveBody = false;  // HTML text given directly
    std::string html;
    std::wstring cookieFile;
    std::wstring userAgent;
    FetchResult main;
    std::vector<SubResource> subs;
};

struct View {
    int id = 0;
    HWND host = nullptr;
    int width = 0;
    int height = 0;
    base::UniqueMemoryDc dc;
    base::UniqueBitmap bitmap;
    // What the DC held before the bitmap. FreeBitmap() selects it back, because GDI does not
    // delete a bitmap that is still selected.
    HGDIOBJ oldBitmap = nullptr;
    unsigned bgColor = 0xFFFFFFFF;
    bool transparent = false;
    bool focused = false;
    bool newWindows = true;
    // Raised by each new load and by a stop. A message whose number differs from the view's is out
    // of date and has no effect.
    unsigned generation = 0;
    bool loading = false;
    bool succeeded = false;
    bool overClose = false;  // the mouse is on the page's close control
    std::string url;
    Page page;
    std::wstring cookieFile;
    std::wstring storageFile;
    std::wstring userAgent;
    std::map<std::string, std::string> debugConfig;
    // Kept in the view rather than on the stack, so the texts given to the finish callback stay
    // readable after it returns, until the next finish.
    _tagWkeString urlText;
    _tagWkeString reasonText;

    wkeLoadUrlFailCallback onFail = nullptr;
    void* onFailParam = nullptr;
    wkeLoadingFinishCallback onFinish = nullptr;
    void* onFinishParam = nullptr;
    wkeCreateViewCallback onCreateView = nullptr;
    void* onCreateViewParam = nullptr;
    wkePaintUpdatedCallback onPaint = nullptr;
    void* onPaintParam = nullptr;
    wkeLoadUrlBeginCallback onBegin = nullptr;
    void* onBeginParam = nullptr;
    wkeLoadUrlEndCallback onEnd = nullptr;
    void* onEndParam = nullptr;
    wkeURLChangedCallback onUrlChanged = nullptr;
    void* onUrlChangedParam = nullptr;
};

// Script values: handle 0 is undefined; others index the table, which is
// emptied when a new top-level script run begins (so a value lives as long
// as the run that made it, and the host's result until the next run).
struct JsVal {
    enum Kind { Undefined, Int, String } kind = Undefined;
    long long number = 0;
    std::wstring wide;
    std::string utf8;
};

// What a jsExecState points to. It lives on the stack of CallBound(), so a bound function must not
// keep it beyond its call.
struct ExecState {
    View* view = nullptr;
    std::vector<jsValue> args;
};

// Just one of the two functions is set, depending on which binding call was used; `param` goes
// with the second form.
struct Binding {
    jsNativeFunction plain = nullptr;
    wkeJsNativeFunction withParam = nullptr;
    void* param = nullptr;
};

// The live views, owned by this map. Ids only count up, so a late message for a destroyed view
// finds nothing, even if a new view got the same address.
std::map<int, View*> g_views;
int g_nextViewId = 1;
HWND g_dispatch = nullptr;
std::map<std::string, Binding> g_bindings;
// Slot 0 is a placeholder, so that real handles start at 1. A deque keeps its elements in place
// when more are appended, so a text pointer taken from one value survives the making of others.
std::deque<JsVal> g_values(1);
int g_runDepth = 0;

// Compares the handle with the live views without reading through it, so the handle of a destroyed
// view gives null instead of an access to freed memory.
View* ViewOf(wkeWebView handle)
{
    View* view = reinterpret_cast<View*>(handle);
    for (const auto& [id, live] : g_views) {
        if (live == view) return view;
    }
    return nullptr;
}

View* ViewById(int id)
{
    auto it = g_views.find(id);
    return it == g_views.end() ? nullptr : it->second;
}

wkeWebView HandleOf(View* view)
{
    return reinterpret_cast<wkeWebView>(view);
}

jsValue NewValue(JsVal value)
{
    g_values.push_back(std::move(value));
    return static_cast<jsValue>(g_values.size() - 1);
}

// Null for undefined and for handles beyond the table, such as one kept from an earlier run with
// more values. Callers turn that into their own default.
JsVal* ValueOf(jsValue handle)
{
    if (handle <= 0 || static_cast<size_t>(handle) >= g_values.size()) return nullptr;
    return &g_values[static_cast<size_t>(handle)];
}

// A word counts as a number only if it is unquoted and wholly consumed: 42 becomes an Int, while
// "42" in quotes and 12px become Strings.
jsValue ValueFromWord(const std::wstring& word, bool quoted)
{
    JsVal v;
    wchar_t* end = nullptr;
    const long long n = wcstoll(word.c_str(), &end, 10);
    if (!quoted && !word.empty() && end && *end == L'\0') {
        v.kind = JsVal::Int;
        v.number = n;
    } else {
        v.kind = JsVal::String;
        v.wide = word;
        v.utf8 = ToUtf8(word);
    }
    return NewValue(std::move(v));
}

// ---- drawing -----------------------------------------------------------

// The page's close control: a cell in the view's top right-hand corner.
constexpr int kCloseCell = 36;

// A page without a close line has no such cell. In a view 400 wide the cell covers x 364 to 399
// and y 0 to 35.
bool InCloseCell(const View* view, int x, int y)
{
    return !view->page.close.empty() && x >= view->width - kCloseCell && x < view->width && y >= 0 && y < kCloseCell;
}

// Draws a 12-pixel cross centred in the cell: in a view 400 wide it runs from x 376 to 388 and
// from y 12 to 24. It is darker while the mouse is over it. The old pen is selected back at the
// end, before `pen` is deleted.
void DrawCloseControl(View* view)
{
    if (view->page.close.empty()) return;
    const int right = view->width - (kCloseCell - 12) / 2;
    const int left = right - 12;
    const int top = (kCloseCell - 12) / 2;
    base::UniquePen pen(::CreatePen(PS_SOLID, 2, view->overClose ? RGB(0x33, 0x33, 0x33) : RGB(0x99, 0x99, 0x99)));
    const HGDIOBJ old = ::SelectObject(view->dc.get(), pen.get());
    ::MoveToEx(view->dc.get(), left, top, nullptr);
    ::LineTo(view->dc.get(), right, top + 12);
    ::MoveToEx(view->dc.get(), right, top, nullptr);
    ::LineTo(view->dc.get(), left, top + 12);
    ::SelectObject(view->dc.get(), old);
}

// Must run before the bitmap is replaced and before the view is deleted.
void FreeBitmap(View* view)
{
    if (view->bitmap) {
        ::SelectObject(view->dc.get(), view->oldBitmap);
        view->bitmap.reset();
    }
}

// Builds the view's bitmap anew at its current size and draws the whole page into it. It calls no
// callback; Repaint() adds that. If no bitmap can be made, the DC is left with its original one.
void Render(View* view)
{
    FreeBitmap(view);
    // A bitmap cannot have a side of 0, so a view that was not sized yet gets one pixel.
    const int w = view->width > 0 ? view->width : 1;
    const int h = view->height > 0 ? view->height : 1;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    // A negative height makes the rows run from the top down.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    view->bitmap.reset(::CreateDIBSection(view->dc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!view->bitmap) return;
    view->oldBitmap = ::SelectObject(view->dc.get(), view->bitmap.get());
    // The page is opaque: its own background, else the view's colour, else white.
    unsigned bg = view->bgColor;
    // A colour with alpha 0 is treated as not set and becomes white. A page background, when
    // given, is a plain 0xRRGGBB value and wins over both.
    if ((bg >> 24) == 0) bg = 0xFFFFFFFF;
    if (view->page.background >= 0) bg = 0xFF000000u | static_cast<unsigned>(view->page.background);
    // COLORREF stores red in its lowest byte, so the parts are taken out one by one: 0xFF336699
    // gives RGB(0x33, 0x66, 0x99).
    const COLORREF fill = RGB((bg >> 16) & 0xFF, (bg >> 8) & 0xFF, bg & 0xFF);
    RECT all{0, 0, w, h};
    base::UniqueBrush brush(::CreateSolidBrush(fill));
    ::FillRect(view->dc.get(), &all, brush.get());
    ::SetBkMode(view->dc.get(), TRANSPARENT);
    ::SetTextColor(view->dc.get(), RGB(0x33, 0x33, 0x33));
    base::UniqueFont titleFont(
        ::CreateFontW(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, CLEARTYPE_QUALITY, 0, L"Microsoft YaHei"));
    base::UniqueFont textFont(::CreateFontW(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, CLEARTYPE_QUALITY,
                                            0, L"Microsoft YaHei"));
    // The title ends before the close cell when the page has one, so the two do not overlap.
    RECT titleRect{12, 10, w - 12 - (view->page.close.empty() ? 0 : kCloseCell), 40};
    HGDIOBJ old = ::SelectObject(view->dc.get(), titleFont.get());
    ::DrawTextW(view->dc.get(), view->page.title.c_str(), -1, &titleRect,
                DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    ::SelectObject(view->dc.get(), textFont.get());
    RECT textRect{12, 46, w - 12, h - 10};
    ::DrawTextW(view->dc.get(), view->page.text.c_str(), -1, &textRect, DT_WORDBREAK | DT_NOPREFIX);
    ::SelectObject(view->dc.get(), old);
    DrawCloseControl(view);
    ::GdiFlush();
    // GDI leaves the alpha byte at 0 where it drew.
    auto* pixel = static_cast<unsigned*>(bits);
    for (size_t i = 0, n = static_cast<size_t>(w) * static_cast<size_t>(h); i < n; ++i) pixel[i] |= 0xFF000000u;
}

// The host gets the view's own DC and the whole view as the changed area.
void Repaint(View* view)
{
    Render(view);
    if (view->onPaint)
        view->onPaint(HandleOf(view), view->onPaintParam, view->dc.get(), 0, 0, view->width, view->height);
}

// ---- script ------------------------------------------------------------

jsValue CallBound(View* view, const std::string& name, const std::vector<jsValue>& args)
{
    // An unknown name answers 0, which is undefined, and the script goes on.
    auto it = g_bindings.find(name);
    if (it == g_bindings.end()) return 0;
    // A copy, since the function being called may bind the same name again and replace the entry
    // in the map.
    const Binding binding = it->second;
    ExecState state{view, args};
    if (binding.plain) return binding.plain(&state);
    if (binding.withParam) return binding.withParam(&state, binding.param);
    return 0;
}

void OpenWindow(View* view, const std::string& url);
void StartLoad(View* view, const std::string& url, bool haveBody, const std::string& html);

// Runs directive lines; answers the last call's result. A callback may end
// the view, so it is looked up again after each line.
jsValue RunDirectives(int viewId, const std::vector<std::wstring>& lines)
{
    // Only an outermost run empties the table. A bound function may start a run of its own, and
    // the outer run's argument handles must stay valid during it.
    if (g_runDepth == 0) g_values.resize(1);
    ++g_runDepth;
    jsValue last = 0;
    for (const std::wstring& line : lines) {
        View* view = ViewById(viewId);
        if (!view) break;
        const std::vector<DirectiveWord> parts = SplitDirective(line);
        // Lines without words and verbs not listed below are skipped without an error, so ordinary
        // script text passes through with no effect.
        if (parts.empty()) continue;
        std::vector<std::wstring> words;
        for (const DirectiveWord& part : parts) words.push_back(part.text);
        const std::wstring verb = words[0];
        if (verb == L"call" && words.size() >= 2) {
            // Quoted words stay texts even when they look like numbers.
            std::vector<jsValue> args;
            // Arguments start at the third word: for `call setItem "42" 7` the function setItem
            // gets the String 42 and the Int 7.
            for (size_t i = 2; i < parts.size(); ++i) args.push_back(ValueFromWord(parts[i].text, parts[i].quoted));
            last = CallBound(view, ToUtf8(words[1]), args);
        } else if (verb == L"cookie" && words.size() >= 2) {
            const std::string pair = ToUtf8(words[1]);
            // Split at the first equals sign, so "a=b=c" stores the value "b=c" under "a". A pair
            // without one is ignored.
            const size_t eq = pair.find('=');
            if (eq != std::string::npos)
                StoreCookie(view->cookieFile, HostOf(view->url), pair.substr(0, eq), pair.substr(eq + 1));
        } else if (verb == L"storage" && words.size() >= 3) {
            // Local values are kept by origin, whereas cookies are kept by host alone.
            StoreLocalValue(view->storageFile, OriginOf(view->url), ToUtf8(words[1]), ToUtf8(words[2]));
        } else if (verb == L"open" && words.size() >= 2) {
            OpenWindow(view, ToUtf8(words[1]));
        } else if (verb == L"navigate" && words.size() >= 2) {
            // Only queues the load, so the lines after it still run. The view's address has
            // already changed by then, and later cookie and storage lines go to the new address.
            StartLoad(view, ToUtf8(words[1]), false, {});
        }
    }
    --g_runDepth;
    return last;
}

// The host makes the new view and answers its handle; without a callback nothing opens. The answer
// is checked against the live views, and the load starts only if the opening view has survived the
// callback too.
void OpenWindow(View* view, const std::string& url)
{
    if (!view->onCreateView) return;
    _tagWkeString text{FromUtf8(url), url};
    const int id = view->id;
    wkeWebView target = view->onCreateView(HandleOf(view), view->onCreateViewParam, 0, &text, nullptr);
    View* opened = ViewOf(target);
    if (opened && ViewById(id) != nullptr) StartLoad(opened, url, false, {});
}

// ---- loading -----------------------------------------------------------

LRESULT CALLBACK DispatchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The first caller's thread owns this message-only window and has to pump messages, or no load
// moves on. As views, bindings and values are handled on that thread, they have no lock. A failed
// registration is not checked: the class may exist from an earlier attempt, and creating the
// window shows the outcome.
bool EnsureDispatchWindow()
{
    if (g_dispatch) return true;
    WNDCLASSEXW wc{sizeof wc};
    wc.lpfnWndProc = DispatchProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = kDispatchClass;
    ::RegisterClassExW(&wc);
    g_dispatch = ::CreateWindowExW(0, kDispatchClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    return g_dispatch != nullptr;
}

// Runs on the worker thread and works on the job alone. The images are fetched here together with
// the page; the host is asked about them later, in OnLoadDone().
void RunJob(std::shared_ptr<LoadJob> job)
{
    if (!job->haveBody) {
        job->main = Fetch(job->url, CookieHeader(job->cookieFile, HostOf(job->url)), job->userAgent);
        // Stored before the images are fetched, so that their requests can carry the new cookies.
        if (!job->main.setCookies.empty()) StoreCookies(job->cookieFile, HostOf(job->url), job->main.setCookies);
    } else {
        job->main.ok = true;
        job->main.body = job->html;
    }
    if (job->main.ok) {
        for (const std::string& src : ParsePage(job->main.body).images) {
            SubResource sub;
            sub.url = ResolveUrl(job->url, src);
            if (sub.url.empty()) continue;
            sub.result = Fetch(sub.url, CookieHeader(job->cookieFile, HostOf(sub.url)), job->userAgent);
            job->subs.push_back(std::move(sub));
        }
    }
    // A window message can carry only a plain pointer, so the shared_ptr itself goes onto the
    // heap. DispatchProc() takes it over; if posting fails, nobody else will, and it is freed
    // here.
    auto* handoff = new std::shared_ptr<LoadJob>(std::move(job));
    if (!::PostMessageW(g_dispatch, kMsgLoadDone, 0, reinterpret_cast<LPARAM>(handoff))) delete handoff;
}

// Makes any running load out of date and queues the new one. The address changes at once, so
// wkeGetURL answers the new one before anything has arrived. A load replaced in this way gets no
// finish report, unlike one that is stopped.
void StartLoad(View* view, const std::string& url, bool haveBody, const std::string& html)
{
    ++view->generation;
    view->url = url;
    view->succeeded = false;
    // An empty address loads nothing and reports nothing.
    if (!haveBody && url.empty()) {
        view->loading = false;
        return;
    }
    view->loading = true;
    auto job = std::make_shared<LoadJob>();
    job->viewId = view->id;
    job->generation = view->generation;
    job->url = url;
    job->haveBody = haveBody;
    job->html = html;
    // Taken at this moment: a cookie file or user agent set later applies from the next load on.
    job->cookieFile = view->cookieFile;
    job->userAgent = view->userAgent;
    auto* handoff = new std::shared_ptr<LoadJob>(std::move(job));
    if (!::PostMessageW(g_dispatch, kMsgLoadStart, 0, reinterpret_cast<LPARAM>(handoff))) delete handoff;
}

// The flags are set before the callback, so a host that asks wkeIsLoading or wkeIsLoadingSucceeded
// from inside it gets the final answer. The reason is null on success.
void Finish(View* view, int result, const std::string& reason)
{
    view->loading = false;
    view->succeeded = result == kLoadSucceeded;
    view->urlText = {FromUtf8(view->url), view->url};
    view->reasonText = {FromUtf8(reason), reason};
    if (view->onFinish)
        view->onFinish(HandleOf(view), view->onFinishParam, &view->urlText, result,
                       result == kLoadSucceeded ? nullptr : &view->reasonText);
}

// The first half of a load, on the window's thread: asks the host and then hands the job to a
// worker. HTML text has no address, so the host is not asked about it.
void OnLoadStart(std::shared_ptr<LoadJob> job)
{
    View* view = ViewById(job->viewId);
    if (!view || view->generation != job->generation) return;
    if (!job->haveBody && view->onBegin) {
        const std::string url = job->url;
        // True: the host takes the request over; the stand-in has no data
        // for it then, so the page fails.
        if (view->onBegin(HandleOf(view), view->onBeginParam, url.c_str(), job.get())) {
            // The host may destroy the view or start another load inside any callback, so the view
            // is looked up and its generation compared again after each one.
            if (!(view = ViewById(job->viewId)) || view->generation != job->generation) return;
            if (view->onFail) view->onFail(HandleOf(view), view->onFailParam, url.c_str(), job.get());
            if ((view = ViewById(job->viewId)) && view->generation == job->generation)
                Finish(view, kLoadFailed, "request taken by the host");
            return;
        }
        if (!(view = ViewById(job->viewId)) || view->generation != job->generation) return;
    }
    // The thread is detached and nobody waits for it. If its view is gone or has moved on, the
    // generation check drops the result.
    std::thread(RunJob, std::move(job)).detach();
}

// The second half of a load, in a fixed order: end of data, parsing, address change, painting,
// images, finish, and last the page's own script lines. Any callback can end the sequence by
// destroying the view or loading something else.
void OnLoadDone(std::shared_ptr<LoadJob> job)
{
    const int id = job->viewId;
    const unsigned generation = job->generation;
    // The view while this load is still its current one, else null. It works from copied numbers,
    // so it can be used after the view has been deleted.
    auto current = [&]() -> View* {
        View* v = ViewById(id);
        return v && v->generation == generation ? v : nullptr;
    };
    View* view = current();
    if (!view) return;
    const FetchResult& main = job->main;
    // A failed load leaves the former page in the view; only the address is the new one.
    if (!main.ok) {
        if (!job->haveBody && view->onFail)
            view->onFail(HandleOf(view), view->onFailParam, job->url.c_str(), job.get());
        if ((view = current())) Finish(view, kLoadFailed, main.failure);
        return;
    }
    if (!job->haveBody && view->onEnd) {
        // The host gets the body's own buffer, not a copy, and the page is parsed only afterwards.
        // Bytes it changes in place therefore show up in the page, but it cannot change the
        // length.
        view->onEnd(HandleOf(view), view->onEndParam, job->url.c_str(), job.get(), const_cast<char*>(main.body.data()),
                    static_cast<int>(main.body.size()));
        if (!(view = current())) return;
    }
    view->page = ParsePage(main.body);
    // The new page may have no close control; the next mouse event finds out anew.
    view->overClose = false;
    if (view->onUrlChanged) {
        _tagWkeString text{FromUtf8(view->url), view->url};
        view->onUrlChanged(HandleOf(view), view->onUrlChangedParam, &text);
        if (!(view = current())) return;
    }
    Repaint(view);
    for (const SubResource& sub : job->subs) {
        if (!(view = current())) return;
        // For an image, true means that the host takes it over: the data already fetched is
        // dropped and neither end nor failure is reported. A failed image does not make the page
        // fail.
        if (view->onBegin && view->onBegin(HandleOf(view), view->onBeginParam, sub.url.c_str(), nullptr)) continue;
        if (!(view = current())) return;
        if (sub.result.ok) {
            if (view->onEnd)
                view->onEnd(HandleOf(view), view->onEndParam, sub.url.c_str(), nullptr,
                            const_cast<char*>(sub.result.body.data()), static_cast<int>(sub.result.body.size()));
        } else if (view->onFail) {
            view->onFail(HandleOf(view), view->onFailParam, sub.url.c_str(), nullptr);
        }
    }
    if (!(view = current())) return;
    Finish(view, kLoadSucceeded, {});
    // After the finish report, so the host has seen the page as loaded before its script calls any
    // bound function.
    if ((view = current()) && !view->page.directives.empty()) RunDirectives(id, view->page.directives);
}

LRESULT CALLBACK DispatchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kMsgLoadStart || message == kMsgLoadDone) {
        // Takes ownership of the pointer from the message, so it is freed on every way out,
        // including for loads that turn out to be out of date.
        std::unique_ptr<std::shared_ptr<LoadJob>> job(reinterpret_cast<std::shared_ptr<LoadJob>*>(lParam));
        if (message == kMsgLoadStart)
            OnLoadStart(*job);
        else
            OnLoadDone(*job);
        return 0;
    }
    if (message == kMsgLoadCanceled) {
        View* view = ViewById(static_cast<int>(wParam));
        // The number is the one the stop itself set. If a load of generation 5 is stopped, the
        // view and the message carry 6; a load started before the message arrives makes it 7, and
        // the cancel report is dropped.
        if (view && view->generation == static_cast<unsigned>(lParam)) Finish(view, kLoadCanceled, "stopped");
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

std::string Narrow(const wchar_t* text)
{
    return text ? ToUtf8(text) : std::string();
}

}  // namespace

extern "C" {

NODE_EXPORT void wkeInitializeEx(const wkeSettings*)
{
    EnsureDispatchWindow();
}

// Workers may still be running. The window stays, so their messages arrive and find no view.
NODE_EXPORT void wkeShutdown()
{
    for (auto& [id, view] : g_views) {
        FreeBitmap(view);
        delete view;
    }
    g_views.clear();
    g_bindings.clear();
}

NODE_EXPORT void wkeEnableHighDPISupport()
{
}

// ---- views ----

NODE_EXPORT wkeWebView wkeCreateWebView()
{
    if (!EnsureDispatchWindow()) return nullptr;
    auto* view = new View;
    view->id = g_nextViewId++;
    view->dc.reset(::CreateCompatibleDC(nullptr));
    // Gives the DC a bitmap before the handle is handed out, so it can be used before the first
    // resize.
    Render(view);
    g_views[view->id] = view;
    return HandleOf(view);
}

NODE_EXPORT void wkeDestroyWebView(wkeWebView handle)
{
    View* view = ViewOf(handle);
    if (!view) return;
    // Taken out of the map first, which makes the handle invalid and lets pending messages for
    // this view come to nothing.
    g_views.erase(view->id);
    FreeBitmap(view);
    delete view;
}

NODE_EXPORT void wkeSetHandle(wkeWebView handle, HWND window)
{
    if (View* view = ViewOf(handle)) view->host = window;
}

NODE_EXPORT HWND wkeGetHostHWND(wkeWebView handle)
{
    View* view = ViewOf(handle);
    return view ? view->host : nullptr;
}

NODE_EXPORT void wkeSetTransparent(wkeWebView handle, bool transparent)
{
    if (View* view = ViewOf(handle)) view->transparent = transparent;
}

NODE_EXPORT void wkeSetNavigationToNewWindowEnable(wkeWebView handle, bool enable)
{
    if (View* view = ViewOf(handle)) view->newWindows = enable;
}

NODE_EXPORT void wkeSetViewSettings(wkeWebView handle, const wkeViewSettings* settings)
{
    View* view = ViewOf(handle);
    if (!view || !settings) return;
    view->bgColor = settings->bgColor;
    Repaint(view);
}

NODE_EXPORT void wkeSetDebugConfig(wkeWebView handle, const char* name, const char* value)
{
    if (View* view = ViewOf(handle)) view->debugConfig[name ? name : ""] = value ? value : "";
}

// Set this before loading, as a load keeps the path it started with.
NODE_EXPORT void wkeSetCookieJarFullPath(wkeWebView handle, const wchar_t* path)
{
    if (View* view = ViewOf(handle)) view->cookieFile = path ? path : L"";
}

NODE_EXPORT void wkeSetLocalStorageFullPath(wkeWebView handle, const wchar_t* path)
{
    if (View* view = ViewOf(handle)) view->storageFile = path ? path : L"";
}

// ---- loading ----

NODE_EXPORT void wkeLoadURLW(wkeWebView handle, const wchar_t* url)
{
    if (View* view = ViewOf(handle)) StartLoad(view, Narrow(url), false, {});
}

// The view's address becomes empty, and of the main page's callbacks only the address change and
// the finish are called.
NODE_EXPORT void wkeLoadHTMLW(wkeWebView handle, const wchar_t* html)
{
    if (View* view = ViewOf(handle)) StartLoad(view, "", true, Narrow(html));
}

NODE_EXPORT void wkeLoadFileW(wkeWebView handle, const wchar_t* file)
{
    View* view = ViewOf(handle);
    if (!view) return;
    std::string path = Narrow(file);
    if (!path.empty() && _strnicmp(path.c_str(), "file:///", 8) != 0) path = "file:///" + path;
    StartLoad(view, path, false, {});
}

// The load counts as over at once, but the finish report comes later through a message, so no
// callback runs inside this call. Without a running load nothing is reported.
NODE_EXPORT void wkeStopLoading(wkeWebView handle)
{
    View* view = ViewOf(handle);
    if (!view || !view->loading) return;
    ++view->generation;
    view->loading = false;
    ::PostMessageW(g_dispatch, kMsgLoadCanceled, static_cast<WPARAM>(view->id), static_cast<LPARAM>(view->generation));
}

NODE_EXPORT bool wkeIsLoading(wkeWebView handle)
{
    View* view = ViewOf(handle);
    return view && view->loading;
}

NODE_EXPORT bool wkeIsLoadingSucceeded(wkeWebView handle)
{
    View* view = ViewOf(handle);
    return view && view->succeeded;
}

NODE_EXPORT const wchar_t* wkeGetTitleW(wkeWebView handle)
{
    View* view = ViewOf(handle);
    return view ? view->page.title.c_str() : L"";
}

NODE_EXPORT const char* wkeGetURL(wkeWebView handle)
{
    View* view = ViewOf(handle);
    return view ? view->url.c_str() : "";
}

// Texts passed to the create-view and address-change callbacks live on the stack, so the answer
// for those must be copied before the callback returns.
NODE_EXPORT const wchar_t* wkeToStringW(wkeString text)
{
    return text ? text->wide.c_str() : L"";
}

// ---- size and painting ----

NODE_EXPORT void wkeResize(wkeWebView handle, int width, int height)
{
    View* view = ViewOf(handle);
    // The same size again builds no new bitmap and causes no paint callback.
    if (!view || (view->width == width && view->height == height)) return;
    view->width = width < 0 ? 0 : width;
    view->height = height < 0 ? 0 : height;
    Repaint(view);
}

// The view keeps ownership and the DC stays the same for its whole life; only the bitmap selected
// into it is replaced.
NODE_EXPORT HDC wkeGetViewDC(wkeWebView handle)
{
    View* view = ViewOf(handle);
    return view ? view->dc.get() : nullptr;
}

// The width the page states for itself, or the view's width when it states none, so that such a
// page just fits.
NODE_EXPORT int wkeContentsWidth(wkeWebView handle)
{
    View* view = ViewOf(handle);
    if (!view) return 0;
    return view->page.width > 0 ? view->page.width : view->width;
}

NODE_EXPORT int wkeContentsHeight(wkeWebView handle)
{
    View* view = ViewOf(handle);
    if (!view) return 0;
    return view->page.height > 0 ? view->page.height : view->height;
}

// ---- input ----

NODE_EXPORT bool wkeFireMouseEvent(wkeWebView handle, unsigned int message, int x, int y, unsigned int)
{
    View* view = ViewOf(handle);
    if (!view) return false;
    const bool over = InCloseCell(view, x, y);
    // Repaints only when the mouse enters or leaves the control, not on each move.
    if (over != view->overClose) {
        view->overClose = over;
        Repaint(view);
    }
    // The braces copy the close line into a list of its own, so it stays valid if the call it
    // makes destroys the view.
    if (over && message == WM_LBUTTONDOWN) RunDirectives(view->id, {view->page.close});
    return true;
}

NODE_EXPORT bool wkeMouseEvent(wkeWebView handle, unsigned int message, int x, int y, unsigned int flags)
{
    return wkeFireMouseEvent(handle, message, x, y, flags);
}

// The page has nothing to scroll.
NODE_EXPORT bool wkeFireMouseWheelEvent(wkeWebView, int, int, int, unsigned int)
{
    return false;
}

// The key has no effect on the page; the answer only tells whether the view has the focus and so
// would take it.
NODE_EXPORT bool wkeFireKeyDownEvent(wkeWebView handle, unsigned int, unsigned int, bool)
{
    View* view = ViewOf(handle);
    return view && view->focused;
}

NODE_EXPORT bool wkeFireKeyUpEvent(wkeWebView handle, unsigned int, unsigned int, bool)
{
    View* view = ViewOf(handle);
    return view && view->focused;
}

NODE_EXPORT bool wkeFireKeyPressEvent(wkeWebView handle, unsigned int, unsigned int, bool)
{
    View* view = ViewOf(handle);
    return view && view->focused;
}

NODE_EXPORT void wkeSetFocus(wkeWebView handle)
{
    if (View* view = ViewOf(handle)) view->focused = true;
}

NODE_EXPORT void wkeKillFocus(wkeWebView handle)
{
    if (View* view = ViewOf(handle)) view->focused = false;
}

NODE_EXPORT wkeRect wkeGetCaret(wkeWebView handle)
{
    // A fixed place at the top left corner of the text area that Render() draws.
    return ViewOf(handle) ? wkeRect{12, 46, 1, 16} : wkeRect{0, 0, 0, 0};
}

NODE_EXPORT int wkeGetCursorInfoType(wkeWebView handle)
{
    View* view = ViewOf(handle);
    if (!view) return 0;
    // The hand over the close control, as over a link.
    return view->overClose ? 2 : view->page.cursor;
}

// ---- callbacks ----

#define NODE_CALLBACK_SETTER(entry, type, member)                                                                      \
    NODE_EXPORT void entry(wkeWebView handle, type callback, void* param)                                              \
    {                                                                                                                  \
        if (View* view = ViewOf(handle)) {                                                                             \
            view->member = callback;                                                                                   \
            view->member##Param = param;                                                                               \
        }                                                                                                              \
    }

// Each setter replaces the earlier callback and its parameter. Passing null turns the callback
// off, since each place that calls one checks it first.
NODE_CALLBACK_SETTER(wkeOnLoadUrlFail, wkeLoadUrlFailCallback, onFail)
NODE_CALLBACK_SETTER(wkeOnLoadingFinish, wkeLoadingFinishCallback, onFinish)
NODE_CALLBACK_SETTER(wkeOnCreateView, wkeCreateViewCallback, onCreateView)
NODE_CALLBACK_SETTER(wkeOnPaintUpdated, wkePaintUpdatedCallback, onPaint)
NODE_CALLBACK_SETTER(wkeOnLoadUrlBegin, wkeLoadUrlBeginCallback, onBegin)
NODE_CALLBACK_SETTER(wkeOnLoadUrlEnd, wkeLoadUrlEndCallback, onEnd)
NODE_CALLBACK_SETTER(wkeOnURLChanged, wkeURLChangedCallback, onUrlChanged)
#undef NODE_CALLBACK_SETTER

// ---- script ----

NODE_EXPORT jsValue wkeRunJSW(wkeWebView handle, const wchar_t* script)
{
    View* view = ViewOf(handle);
    if (!view || !script) return 0;
    // Every script text, whether or not the stand-in acts on it: tests read
    // what the program ran in which view.
    standin::LogJson(L"node", {{"view", view->id}, {"url", view->url}, {"script", ToUtf8(script)}});
    std::vector<std::wstring> lines;
    std::wstring text = script;
    size_t start = 0;
    // Lines end at a newline or a semicolon, also inside quotes. For "a;b" the pieces start at 0
    // and 2, and the next start, 4, is past the length 3 and ends the loop. Blank pieces are
    // dropped.
    while (start <= text.size()) {
        size_t eol = text.find_first_of(L"\n;", start);
        if (eol == std::wstring::npos) eol = text.size();
        std::wstring line = text.substr(start, eol - start);
        if (line.find_first_not_of(L" \t\r") != std::wstring::npos) lines.push_back(line);
        start = eol + 1;
    }
    return RunDirectives(view->id, lines);
}

// Names are shared by all views, and a later binding of the same name replaces the earlier one,
// whichever of the two calls made it. The stated argument count is not checked.
NODE_EXPORT void jsBindFunction(const char* name, jsNativeFunction fn, unsigned int)
{
    if (name) g_bindings[name] = Binding{fn, nullptr, nullptr};
}

NODE_EXPORT void wkeJsBindFunction(const char* name, wkeJsNativeFunction fn, void* param, unsigned int)
{
    if (name) g_bindings[name] = Binding{nullptr, fn, param};
}

NODE_EXPORT int jsArgCount(jsExecState es)
{
    return es ? static_cast<int>(static_cast<ExecState*>(es)->args.size()) : 0;
}

NODE_EXPORT jsValue jsArg(jsExecState es, int index)
{
    auto* state = static_cast<ExecState*>(es);
    // An index out of range answers undefined, so a function may ask for arguments that the script
    // left out.
    if (!state || index < 0 || static_cast<size_t>(index) >= state->args.size()) return 0;
    return state->args[static_cast<size_t>(index)];
}

NODE_EXPORT int jsToInt(jsExecState, jsValue value)
{
    JsVal* v = ValueOf(value);
    if (!v) return 0;
    if (v->kind == JsVal::Int) return static_cast<int>(v->number);
    // Reads the leading digits: "12px" gives 12 and "abc" gives 0.
    return _wtoi(v->wide.c_str());
}

NODE_EXPORT const wchar_t* jsToStringW(jsExecState, jsValue value)
{
    JsVal* v = ValueOf(value);
    if (!v) return L"undefined";
    // The text of a number is made on first use and kept in the value, so the pointer lasts as
    // long as the value does.
    if (v->kind == JsVal::Int && v->wide.empty()) v->wide = std::to_wstring(v->number);
    return v->wide.c_str();
}

NODE_EXPORT const wchar_t* jsToTempStringW(jsExecState es, jsValue value)
{
    return jsToStringW(es, value);
}

NODE_EXPORT jsValue jsUndefined()
{
    return 0;
}

// The value goes into the shared table, so one made outside a run is lost when the next outermost
// run begins.
NODE_EXPORT jsValue jsString(jsExecState, const char* text)
{
    JsVal v;
    v.kind = JsVal::String;
    v.utf8 = text ? text : "";
    v.wide = FromUtf8(v.utf8);
    return NewValue(std::move(v));
}

NODE_EXPORT wkeWebView jsGetWebView(jsExecState es)
{
    auto* state = static_cast<ExecState*>(es);
    return state && state->view ? HandleOf(state->view) : nullptr;
}

}  // extern "C"

// The program's declarations of the entry points it calls must be the forms
// implemented here.
#include <type_traits>
#define NODE_SAME_FORM_1(name, ...)
// Compares the address of the function with a pointer to the declared type, so a mismatch stops
// the build. The type arrives as variadic arguments because its parameter list contains commas.
#define NODE_SAME_FORM_0(name, ...)                                                                                    \
    static_assert(std::is_same_v<decltype(&name), std::add_pointer_t<__VA_ARGS__>>,                                    \
                  #name " differs from the program's form");
#define NODE_SAME_FORM_(flag, name, ...) NODE_SAME_FORM_##flag(name, __VA_ARGS__)
// The extra step is needed because ## pastes its operands unexpanded. Passing through here first
// turns the NODE_IS_UNTYPED call into 0 or 1, which then picks the check or the empty form.
#define NODE_SAME_FORM(flag, name, ...) NODE_SAME_FORM_(flag, name, __VA_ARGS__)
#define WKE_ENTRY(name, ...) NODE_SAME_FORM(NODE_IS_UNTYPED(__VA_ARGS__), name, __VA_ARGS__)
#include "uikit/WkeApiNames.inc"
#undef WKE_ENTRY
