// A stand-in for the desktop shell's windows: a top-level window of class
// "Progman" (or another class) with a child of class "SHELLDLL_DefView",
// owned by a thread of its own that pumps messages.
#pragma once

#include <windows.h>

#include <string>
#include <thread>

namespace ov_test {

class FakeDesktop {
public:
    // `childClass` empty: the top-level window gets no child.
    explicit FakeDesktop(std::wstring topClass = L"Progman", std::wstring childClass = L"SHELLDLL_DefView");
    ~FakeDesktop();
    FakeDesktop(const FakeDesktop&) = delete;
    FakeDesktop& operator=(const FakeDesktop&) = delete;

    HWND TopWindow() const { return top_; }

private:
    void Run(HANDLE ready);

    std::wstring topClass_;
    std::wstring childClass_;
    HWND top_ = nullptr;
    DWORD threadId_ = 0;
    std::thread thread_;
};

}  // namespace ov_test
