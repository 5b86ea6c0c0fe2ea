// The boot-menu manager of the USB page: lists the entries of this
// computer's Windows boot menu (the display order of the default store) in
// a drop-down and deletes the chosen one after a confirmation, except the
// entry the computer runs from.
//
// The listing runs on the dialog's own scheduler under the task id
// "UPDATE_BCDEDIT_ITEMS" and hands its result to the UI thread through the
// run-on-UI message. The mutex guards the item vector: the listing holds it
// while it builds the list, OnConfirm for the whole confirmation and
// refresh, OnSelChanged briefly; InsertItems reads the vector on the UI
// thread while the listing waits for it, after having unlocked.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/TaskScheduler.h"
#include "uikit/dialog/EasyDlgBase.h"

namespace SOUI {
struct EventArgs;
class SComboBoxEx;
}  // namespace SOUI

struct BcdMenuItem {
    std::string id;           // "{current}" or a GUID in braces, as bcdedit prints it
    std::string description;  // ANSI code page, as bcdedit prints it
    bool inUse = false;       // the id is exactly "{current}": cannot be deleted
};

class BcdMenuDlg : public EasyDlgBase {
public:
    static constexpr char kUpdateTaskId[] = "UPDATE_BCDEDIT_ITEMS";
    static constexpr wchar_t kInUseSuffix[] = L"(正在使用,不可删除)";

    BcdMenuDlg();
    // Shuts the scheduler down (cancels and joins a running listing).
    ~BcdMenuDlg() override;

    int OnInitDialog(SOUI::SDlgBase* dialog, HWND focus, LPARAM lParam) override;
    int OnClose() override;
    LRESULT OnCreate(CREATESTRUCTW*) override { return 0; }
    int OnConfirm() override;
    int OnCancel() override { return 1; }
    void OnDestroy() override {}
    void OnTimer(UINT_PTR, UINT_PTR) override {}

    bool OnSelChanged(SOUI::EventArgs* evt);
    // UI thread: starts a fresh listing unless one is still running.
    void UpdateItems();
    // Worker: reads the boot menu and hands it to InsertItems.
    int LoadItemsTask(const std::shared_ptr<task_scheduler::Context>& context);
    // UI thread: fills the drop-down from the items and selects the first.
    void InsertItems();

protected:
    // No listing is queued or running.
    bool ListingIdle() const;

private:
    SOUI::SComboBoxEx* Combo() const;

    SOUI::SDlgBase* m_host = nullptr;
    // Recursive: the UI thread holds it through the confirmation's nested
    // loop, where the drop-down's selection handler takes it again.
    std::recursive_mutex m_mutex;
    std::vector<BcdMenuItem> m_items;
    // Last: its worker uses the members above until Shutdown has joined it.
    std::unique_ptr<task_scheduler::Scheduler> m_scheduler;
};
