/*
 * Hook picks a route by the process that owns the window: a window of this process gets
 * HookSubclassProc as its procedure, one of another process is served through the pipe client.
 * Locally, the maps behind Maps() hold the previous procedure and the filters of each hook object,
 * and their mutex guards each access. HookSubclassProc copies what it needs from them, lets go of
 * the lock and then runs the pre filters, the previous procedure and the post filters. Remote
 * filters are first wrapped by RelayToUiThread, because the client thread is the one that calls
 * them.
 */
#include "uikit/Share/CHookWndProc/CHookWndProc.h"

#include "base/SubsystemLog.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace {

using FilterMap = std::map<const CHookWndProc*, HookFilter>;

// Process-wide: one subclass per window however many hook objects watch it.
struct HookWndProcMaps {
    std::mutex mutex;
    std::map<HWND, WNDPROC> savedProcs;
    std::map<HWND, FilterMap> preFilters;
    std::map<HWND, FilterMap> postFilters;
};

HookWndProcMaps& Maps()
{
    static HookWndProcMaps maps;
    return maps;
}

// Returns copies, so that filters can run after the lock is released. A window without an entry
// gives an empty list. The caller must hold the mutex.
std::vector<HookFilter> Copy(const std::map<HWND, FilterMap>& map, HWND window)
{
    std::vector<HookFilter> out;
    auto it = map.find(window);
    if (it != map.end())
        for (const auto& entry : it->second) out.push_back(entry.second);
    return out;
}

// A filter that returns 0 ends its own phase: the filters after it are skipped, but the window's
// procedure and the other phase still run.
void RunPhase(const std::vector<HookFilter>& filters, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    for (const HookFilter& filter : filters) {
        if (!filter) continue;
        // Starts at 1 so that a filter that throws does not stop the ones after it.
        int64_t result = 1;
        try {
            result = filter(window, message, wParam, lParam);
        } catch (...) {
            // Nothing may unwind through a window procedure.
            OV_LOG_CAUGHT(ui, "hook window procedure");
        }
        if (result == 0) break;
    }
}

LRESULT CALLBACK HookSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::vector<HookFilter> pre;
    std::vector<HookFilter> post;
    WNDPROC saved = nullptr;
    {
        // The mutex is not recursive and a filter may call Hook or UnHook, which lock it again, so
        // the lock ends with this block. The previous procedure is read here too: if a pre filter
        // unhooks the window, this message still reaches that procedure.
        HookWndProcMaps& maps = Maps();
        std::lock_guard<std::mutex> lock(maps.mutex);
        pre = Copy(maps.preFilters, window);
        post = Copy(maps.postFilters, window);
        auto it = maps.savedProcs.find(window);
        if (it != maps.savedProcs.end()) saved = it->second;
    }
    // What the filters return goes no further than RunPhase; the result of the window comes from
    // the previous procedure alone.
    RunPhase(pre, window, message, wParam, lParam);
    LRESULT result = saved ? CallWindowProcW(saved, window, message, wParam, lParam)
                           : DefWindowProcW(window, message, wParam, lParam);
    RunPhase(post, window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // The handle may be reused by a new window: forget this one now.
        HookWndProcMaps& maps = Maps();
        std::lock_guard<std::mutex> lock(maps.mutex);
        maps.savedProcs.erase(window);
        maps.preFilters.erase(window);
        maps.postFilters.erase(window);
    }
    return result;
}

bool IsUiPassingMessage(uint32_t message)
{
    return message == WM_DESTROY || message == WM_CLOSE || message == WM_QUIT;
}

}  // namespace

CHookWndProc::CHookWndProc() : tasks_(std::make_unique<CMgrMainThreadTask>()), client_(std::make_unique<CHookActive>())
{
}

// A null thread id means that the window is already gone, so there is nothing to unhook. The
// client must stop before tasks_ is freed, since the relayed filters on its thread hold a plain
// pointer to that object.
CHookWndProc::~CHookWndProc()
{
    if (window_ && GetWindowThreadProcessId(window_, nullptr)) UnHook();
    client_->Stop();
    client_.reset();
    tasks_.reset();
}

int32_t CHookWndProc::Hook(HWND window, HookFilter pre, HookFilter post)
{
    DWORD process = 0;
    // GetWindowThreadProcessId gives 0 for a handle that is not a window, so a stale handle is
    // refused here like a null one.
    if (!window || !GetWindowThreadProcessId(window, &process)) return -1;
    if (process == GetCurrentProcessId()) return HookLocal(window, std::move(pre), std::move(post));
    return HookRemote(window, RelayPreToUiThread(std::move(pre)), RelayPostToUiThread(std::move(post)));
}

int32_t CHookWndProc::UnHook()
{
    DWORD process = 0;
    if (!window_ || !GetWindowThreadProcessId(window_, &process)) return -1;
    if (process == GetCurrentProcessId()) return UnHookLocal();
    return UnHookRemote();
}

int32_t CHookWndProc::HookLocal(HWND window, HookFilter pre, HookFilter post)
{
    if (!IsWindow(window)) return -1;
    HookWndProcMaps& maps = Maps();
    std::lock_guard<std::mutex> lock(maps.mutex);
    // Only the first hook object on a window swaps the procedure. If a second one did it again,
    // HookSubclassProc would be saved as the previous procedure and would call itself without end.
    if (!maps.savedProcs.count(window)) {
        maps.savedProcs[window] = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HookSubclassProc));
    }
    // Keyed by the hook object, so hooking the same window again replaces this object's filters
    // instead of adding a second pair.
    maps.preFilters[window][this] = std::move(pre);
    maps.postFilters[window][this] = std::move(post);
    window_ = window;
    return 0;
}

int32_t CHookWndProc::UnHookLocal()
{
    HookWndProcMaps& maps = Maps();
    std::lock_guard<std::mutex> lock(maps.mutex);
    auto pre = maps.preFilters.find(window_);
    if (pre == maps.preFilters.end()) return 0;
    pre->second.erase(this);
    auto post = maps.postFilters.find(window_);
    if (post != maps.postFilters.end()) post->second.erase(this);
    // The previous procedure goes back only with the last hook object. With two objects on one
    // window, the first unhook removes just its own filters and the second restores the procedure.
    bool othersLeft = !pre->second.empty() || (post != maps.postFilters.end() && !post->second.empty());
    if (othersLeft) return 0;
    auto saved = maps.savedProcs.find(window_);
    if (saved != maps.savedProcs.end()) {
        SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(saved->second));
        maps.savedProcs.erase(saved);
    }
    maps.preFilters.erase(window_);
    maps.postFilters.erase(window_);
    window_ = nullptr;
    return 0;
}

int32_t CHookWndProc::HookRemote(HWND window, HookFilter pre, HookFilter post)
{
    // A live connection is reused for further windows; otherwise the pipe name is built from the
    // id of the owning process.
    if (!client_->IsConnected()) {
        DWORD process = 0;
        if (!GetWindowThreadProcessId(window, &process)) return -1;
        if (!client_->Start(window, HookPipeName(process))) return -1;
    }
    HookPipeRecord record;
    record.type = kHookRecordHook;
    record.hwnd = reinterpret_cast<uintptr_t>(window);
    // The request blocks until the peer answers, and window_ is set only once the peer has
    // accepted.
    if (client_->SendRequest(record, std::move(pre), std::move(post)) != 0) return -1;
    window_ = window;
    return 0;
}

int32_t CHookWndProc::UnHookRemote()
{
    HookPipeRecord record;
    record.type = kHookRecordUnhook;
    record.hwnd = reinterpret_cast<uintptr_t>(window_);
    return client_->SendRequest(record, {}, {});
}

HookFilter CHookWndProc::RelayPreToUiThread(HookFilter pre)
{
    return RelayToUiThread(std::move(pre));
}

HookFilter CHookWndProc::RelayPostToUiThread(HookFilter post)
{
    return RelayToUiThread(std::move(post));
}

HookFilter CHookWndProc::RelayToUiThread(HookFilter filter)
{
    // An empty filter stays empty, so no task is posted for it.
    if (!filter) return {};
    CMgrMainThreadTask* tasks = tasks_.get();  // outlives the client thread
    return [tasks, filter](HWND window, uint32_t message, uint64_t wParam, int64_t lParam) -> int64_t {
        // Closing messages are posted so that the client thread never waits
        // on a UI thread that is itself waiting for the client to end.
        const bool sync = !IsUiPassingMessage(message);
        // The task holds its own copies of the filter and the window, because a posted WM_CLOSE
        // may run after this call has returned. Other messages, such as WM_SIZE, are synchronous
        // and hold up the client thread until the filter is done.
        tasks->PostTask(
            [filter, window](uint32_t m, uint64_t wp, int64_t lp) {
                filter(window, m, wp, lp);
                return 0;
            },
            message, wParam, lParam, sync);
        return 0;
    };
}
