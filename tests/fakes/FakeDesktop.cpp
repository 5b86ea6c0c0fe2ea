/*
 * Keeps an invisible top-level window, with an optional child, alive on a thread of its own. The
 * constructor starts that thread and blocks until it signals that window creation is behind it;
 * the thread then pumps messages until the destructor ends it.
 */
#include "tests/fakes/FakeDesktop.h"

#include "base/Handles.h"

#include <stdexcept>

namespace ov_test {

namespace {

void RegisterClassOnce(const std::wstring& name)
{
    WNDCLASSEXW wc{sizeof(wc)};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = name.c_str();
    RegisterClassExW(&wc);  // a second registration in this process fails harmlessly
}

}  // namespace

FakeDesktop::FakeDesktop(std::wstring topClass, std::wstring childClass)
    : topClass_(std::move(topClass)), childClass_(std::move(childClass))
{
    const base::UniqueHandle ready(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    thread_ = std::thread([this, event = ready.get()] { Run(event); });
    // The event also orders memory: threadId_ and top_ are written before it is set, so
    // TopWindow() and the destructor read them without a lock.
    if (WaitForSingleObject(ready.get(), 30000) != WAIT_OBJECT_0) {
        thread_.detach();
        throw std::runtime_error("the fake desktop window did not come up within 30 s");
    }
}

FakeDesktop::~FakeDesktop()
{
    // WM_QUIT makes GetMessageW return 0, which ends the loop in Run.
    PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    thread_.join();
}

void FakeDesktop::Run(HANDLE ready)
{
    threadId_ = GetCurrentThreadId();
    MSG msg;
    PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // make the queue before anyone posts
    RegisterClassOnce(topClass_);
    top_ = CreateWindowExW(0, topClass_.c_str(), L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
    if (!childClass_.empty()) {
        RegisterClassOnce(childClass_);
        CreateWindowExW(0, childClass_.c_str(), L"", WS_CHILD, 0, 0, 5, 5, top_, nullptr, GetModuleHandleW(nullptr),
                        nullptr);
    }
    SetEvent(ready);
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // Must happen here, since only the creating thread can destroy a window; the child goes with
    // it.
    DestroyWindow(top_);
}

}  // namespace ov_test
