/*
 * Deletes the work folder on the fixed drives, or under given roots, while a dialog shows a text
 * with moving dots. OnInitDialog starts the timer for the dots and puts CleanTask on the pool. The
 * task adds up the bytes that went away, and its scope guard has the dialog ended with result 1.
 */
#include "uikit/dialog/CleanCacheDlg.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "app/FileUtil.h"
#include "app/Log.h"
#include "app/ScopeGuard.h"
#include "disk/Volumes.h"

namespace {

unsigned PoolWorkers()
{
    // The library may report 0 when the number is unknown, and the pool is then given one worker.
    const unsigned n = std::thread::hardware_concurrency();
    return n ? n : 1;
}

}  // namespace

CleanCacheDlg::CleanCacheDlg() : EasyDlgBase(L"LAYOUT:XML_CLEAN_CACHE_TIP"), m_fixedDrives(true), m_pool(PoolWorkers())
{
}

CleanCacheDlg::CleanCacheDlg(std::vector<std::wstring> roots)
    : EasyDlgBase(L"LAYOUT:XML_CLEAN_CACHE_TIP"), m_fixedDrives(false), m_roots(std::move(roots)), m_pool(PoolWorkers())
{
}

CleanCacheDlg::~CleanCacheDlg()
{
    // The task captures this, so the pool is shut down while the members still exist.
    m_pool.Shutdown();
}

int CleanCacheDlg::OnInitDialog(SOUI::SDlgBase* dialog, HWND, LPARAM)
{
    // Set first, because UpdateText shows nothing without it and the task's closing step uses it.
    m_dlg = dialog;
    dialog->SetTimer(kDotsTimerId, kDotsIntervalMs);
    UpdateText();
    m_pool.Add(task_scheduler::MakeTopTask(
        "CLEAN_CACHE", [this](const std::shared_ptr<task_scheduler::Context>&) { return CleanTask(); }));
    return 0;
}

void CleanCacheDlg::OnTimer(UINT_PTR id, UINT_PTR)
{
    if (id == kDotsTimerId) UpdateText();
}

void CleanCacheDlg::UpdateText()
{
    m_dots += '.';
    // Cycles through one, two and three dots; the fourth starts again at one.
    if (m_dots.size() > 3) m_dots = ".";
    if (!m_dlg) return;
    if (SOUI::SWindow* tip = m_dlg->FindChildByName(L"text_show_tip")) {
        const std::wstring text = L"正在清理缓存" + std::wstring(m_dots.begin(), m_dots.end());
        tip->SetWindowText(text.c_str());
    }
}

std::vector<std::wstring> CleanCacheDlg::Roots() const
{
    if (!m_fixedDrives) return m_roots;
    std::vector<FixedDriveInfo> drives;
    ListFixedDrives(drives);
    std::vector<std::wstring> roots;
    for (const FixedDriveInfo& drive : drives) roots.push_back(std::wstring{wchar_t(drive.letter), L':', L'\\'});
    return roots;
}

int CleanCacheDlg::CleanTask()
{
    // However the body is left, the dialog must close, or the user is stuck
    // in front of an endless animation.
    CScopeGuard end([this] {
        m_dialog.SendTask([this] {
            m_dlg->EndDialog(1);
            OV_LOG_INFO(L"===END=== 进入清理缓存弹窗结束 ===END===");
        });
    });
    OV_LOG_INFO(L"===BEGIN=== 进入清理缓存弹窗开始 ===BEGIN=== ");
    for (const std::wstring& root : Roots()) {
        // The name is appended directly, so a root needs its trailing backslash, as in the "C:\"
        // form that Roots builds.
        const std::wstring folder = root + kWorkFolderName;
        const PathSize before = GetPathSize(folder);
        if (!before.ok) continue;
        const int rc = ShellDeletePath(folder);
        if (rc != 0) OV_LOG_WARN(L"CleanCacheDlg: deleting \"{}\" failed with {}", folder, rc);
        uint64_t freed = static_cast<uint64_t>(before.bytes);
        // Only what really disappeared counts.
        const PathSize after = GetPathSize(folder);
        // With 500 bytes before and 120 left, 380 count. The min keeps the unsigned subtraction
        // from wrapping, so a folder that grew counts 0. If the second measurement is not ok, the
        // full 500 count.
        if (after.ok) freed -= std::min(freed, static_cast<uint64_t>(after.bytes));
        m_freedBytes += freed;
    }
    return 0;
}
