// The cache-cleaning progress dialog: while its text cycles through
// "正在清理缓存." to "正在清理缓存...", a task on its own pool deletes the
// program's hidden work folder from the root of every fixed drive and adds
// up the bytes that disappeared. It always ends with 1 once the task is
// done; the owner reads FreedBytes() after DoModal returns.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/TaskScheduler.h"
#include "uikit/dialog/EasyDlgBase.h"

class CleanCacheDlg : public EasyDlgBase {
public:
    // Cleans the roots of the computer's fixed drives.
    CleanCacheDlg();
    // Cleans below the given roots instead ("C:\" style, with the trailing
    // backslash), in this order.
    explicit CleanCacheDlg(std::vector<std::wstring> roots);
    // Shuts the pool down (waits for a running task).
    ~CleanCacheDlg() override;

    int OnInitDialog(SOUI::SDlgBase* dialog, HWND focus, LPARAM lParam) override;
    int OnClose() override { return 1; }
    int OnConfirm() override { return 1; }
    int OnCancel() override { return 1; }
    void OnTimer(UINT_PTR id, UINT_PTR) override;

    // Written only by the task, which closes the dialog when it is done.
    uint64_t FreedBytes() const { return m_freedBytes; }

    static constexpr UINT_PTR kDotsTimerId = 62;
    static constexpr UINT kDotsIntervalMs = 500;
    // Below a drive root.
    static constexpr wchar_t kWorkFolderName[] = L"$$OVSysRefitTeluroLy$$";

protected:
    // The roots to clean; asked for on the task's thread when it starts.
    virtual std::vector<std::wstring> Roots() const;

private:
    void UpdateText();
    int CleanTask();

    bool m_fixedDrives;
    std::vector<std::wstring> m_roots;
    std::string m_dots;
    SOUI::SDlgBase* m_dlg = nullptr;
    uint64_t m_freedBytes = 0;
    // Last: its workers use the members above until Shutdown has joined them.
    task_scheduler::Scheduler m_pool;
};
