// Stand-in of the advert module. Knobs (adv.standin.json):
//   "open_result"  bool, what OnAdClick answers (default true)
//   "statuses"     texts pushed to the observer from the module's own thread
//                  while OnAdClick runs (default ["downloading","installing"])
//   "late_status"  a text pushed once more from a thread of its own once the
//                  manager's release has begun, however long after OnAdClick
//                  that is (none by default); release waits for it
// Log (adv.standin.log): one JSON line per call, {"mgr":N,"call":...}.
//
// OnAdClick waits for its status thread, serving messages sent to the
// calling thread meanwhile: an observer that sends to that thread's windows
// must not deadlock.
#include "UI/modules/AdvertiseInterfaces.h"
#include "standins/common/StandinFiles.h"
#include "base/Handles.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

// Copies with fewer exports build these sources with ADV_EXPORT empty and a
// .def file of their own.
#ifndef ADV_EXPORT
#define ADV_EXPORT __declspec(dllexport)
#endif

namespace {

constexpr wchar_t kName[] = L"adv";

std::atomic<int> g_nextId{1};

std::string Utf8(const wchar_t* text)
{
    return text ? standin::ToUtf8(text) : std::string();
}

DWORD WINAPI ThreadMain(void* param)
{
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(param));
    (*body)();
    return 0;
}

base::UniqueHandle StartThread(std::function<void()> body)
{
    auto* owned = new std::function<void()>(std::move(body));
    base::UniqueHandle thread(::CreateThread(nullptr, 0, ThreadMain, owned, 0, nullptr));
    if (!thread) delete owned;
    return thread;
}

// Waits for a thread's end while serving the calling thread's sent messages.
void JoinServing(base::UniqueHandle thread)
{
    if (!thread) return;
    const HANDLE handle = thread.get();
    const ULONGLONG deadline = ::GetTickCount64() + 30000;
    for (;;) {
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline) break;
        const DWORD wait =
            ::MsgWaitForMultipleObjectsEx(1, &handle, static_cast<DWORD>(deadline - now), QS_SENDMESSAGE, 0);
        if (wait != WAIT_OBJECT_0 + 1) break;
        MSG msg;
        ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    ::WaitForSingleObject(handle, INFINITE);
}

class Manager final : public IAdvertiseMgr {
public:
    explicit Manager(const char* kind) : id_(g_nextId++) { Log(kind, {}); }

    ~Manager()
    {
        ::SetEvent(releasing_.get());
        Join();
    }

    bool OnAdClick(const wchar_t* arg1, const wchar_t* arg2, const wchar_t* arg3) override
    {
        Log("OnAdClick", {Utf8(arg1), Utf8(arg2), Utf8(arg3)});
        const nlohmann::json knobs = standin::ReadKnobs(kName);
        std::vector<std::string> statuses = {"downloading", "installing"};
        if (knobs.contains("statuses") && knobs["statuses"].is_array()) {
            statuses.clear();
            for (const auto& text : knobs["statuses"])
                if (text.is_string()) statuses.push_back(text.get<std::string>());
        }
        JoinServing(StartThread([this, statuses] {
            for (const std::string& text : statuses) Push(text);
        }));
        if (knobs.contains("late_status") && knobs["late_status"].is_string()) {
            const std::string text = knobs["late_status"].get<std::string>();
            std::lock_guard<std::mutex> lock(threadsLock_);
            if (base::UniqueHandle thread = StartThread([this, text] {
                    ::WaitForSingleObject(releasing_.get(), INFINITE);
                    Push(text);
                }))
                late_.push_back(std::move(thread));
        }
        const bool opened = standin::KnobBool(kName, "open_result", true);
        Log("OnAdClickDone", {opened ? "true" : "false"});
        return opened;
    }

    void AddObserver(IBLLAdvertiseMgrInterface* observer) override
    {
        observer_ = observer;
        Log("AddObserver", {});
    }

    void SetUserId(const wchar_t* userId) override { Log("SetUserId", {Utf8(userId)}); }

    void SetSwitch(bool on) override { Log("SetSwitch", {on ? "true" : "false"}); }

    void Release(const char* kind)
    {
        // The release waits for every thread of the manager; the program
        // stops forwarding first, so a late status ends at once.
        ::SetEvent(releasing_.get());
        Join();
        Log(kind, {});
    }

private:
    void Push(const std::string& text)
    {
        IBLLAdvertiseMgrInterface* observer = observer_.load();
        Log("status", {text});
        if (observer) observer->OnAdStatus(standin::FromUtf8(text).c_str());
    }

    void Join()
    {
        std::vector<base::UniqueHandle> threads;
        {
            std::lock_guard<std::mutex> lock(threadsLock_);
            threads.swap(late_);
        }
        for (base::UniqueHandle& thread : threads) JoinServing(std::move(thread));
    }

    void Log(const char* call, const std::vector<std::string>& args)
    {
        standin::LogJson(kName, {{"mgr", id_}, {"call", call}, {"args", args}});
    }

    const int id_;
    std::atomic<IBLLAdvertiseMgrInterface*> observer_{nullptr};
    std::mutex threadsLock_;
    std::vector<base::UniqueHandle> late_;
    // Set once the release has begun: the late status waits for it.
    base::UniqueHandle releasing_{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

Manager* g_bottom = nullptr;

}  // namespace

extern "C" {

ADV_EXPORT IAdvertiseMgr* getBLLAdvertiseMgrDLL()
{
    if (!g_bottom) g_bottom = new Manager("get");
    return g_bottom;
}

ADV_EXPORT IAdvertiseMgr* getBLLAdvertiseMgrDLL2()
{
    return new Manager("get2");
}

ADV_EXPORT void releaseBLLAdvertiseMgrDLL()
{
    if (!g_bottom) return;
    g_bottom->Release("release");
    delete g_bottom;
    g_bottom = nullptr;
}

ADV_EXPORT void releaseBLLAdvertiseMgrDLL2(IAdvertiseMgr** manager)
{
    if (!manager || !*manager) return;
    auto* own = static_cast<Manager*>(*manager);
    own->Release("release2");
    delete own;
    *manager = nullptr;
}

}  // extern "C"

// The exports must keep the forms the program calls.
static_assert(std::is_same_v<decltype(&getBLLAdvertiseMgrDLL), GetAdvertiseMgrFn>);
static_assert(std::is_same_v<decltype(&getBLLAdvertiseMgrDLL2), GetAdvertiseMgr2Fn>);
static_assert(std::is_same_v<decltype(&releaseBLLAdvertiseMgrDLL), ReleaseAdvertiseMgrFn>);
static_assert(std::is_same_v<decltype(&releaseBLLAdvertiseMgrDLL2), ReleaseAdvertiseMgr2Fn>);
