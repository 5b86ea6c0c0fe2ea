// The USB page of the main window; its steps fill the work tab's pages
// (0 drive and image selection, 1 download, 2 writing the drive, 3 error).
// The main window offers it the events the online page leaves and chains
// its window messages after the online page's.
#pragma once

#include <windows.h>

#include <atomic>

namespace SOUI {
class SHostWnd;
class STabCtrl;
struct EventArgs;
}  // namespace SOUI

class UDiskRenewHandler {
public:
    void OnInit(SOUI::SHostWnd* mainWindow);
    bool HandleEvent(SOUI::EventArgs* evt);
    BOOL HandleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

    // The step the USB flow shows, 0 without one.
    int WorkPage() const;
    // The drive-writing step: 0 from the start of the write job until it has
    // ended, then the non-zero kind of its result.
    int WriteFinishState() const { return writeFinishState_.load(); }
    void SetWriteFinishState(int state) { writeFinishState_.store(state); }

private:
    SOUI::STabCtrl* workTab_ = nullptr;
    std::atomic<int> writeFinishState_{0};
};
