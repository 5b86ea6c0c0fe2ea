/*
 * Fills a drop-down with the computer's boot entries and deletes the one the user confirms.
 * UpdateItems empties the list on the UI thread and queues LoadItemsTask; the worker collects ids
 * and descriptions, then sends InsertItems back to the UI thread. A selection change enables or
 * disables the confirm button, and OnConfirm ends in another UpdateItems. Rows and m_items share
 * their order, so the selected row number is the index into the vector.
 */
#include "UI/dialogs/BcdMenuDlg.h"

#include "disk/boot/BcdEdit.h"
#include "uikit/CustomControls/SComboBoxEx.h"
#include "app/Log.h"
#include "app/StringUtil.h"
#include "uikit/dialog/CDlgStack.h"
#include "uikit/dialog/CustomTextDlg.h"

BcdMenuDlg::BcdMenuDlg()
    : EasyDlgBase(L"LAYOUT:XML_DLG_BCD_MENU"),
      m_scheduler(std::make_unique<task_scheduler::Scheduler>(task_scheduler::DefaultWorkerCount()))
{
}

BcdMenuDlg::~BcdMenuDlg()
{
    // Joins the worker while the mutex and the items it uses still exist.
    m_scheduler->Shutdown();
    m_scheduler.reset();
    m_items.clear();
}

SOUI::SComboBoxEx* BcdMenuDlg::Combo() const
{
    return m_host ? m_host->FindChildByName2<SOUI::SComboBoxEx>(L"cbx_bcdmenu_select_system") : nullptr;
}

int BcdMenuDlg::OnInitDialog(SOUI::SDlgBase* dialog, HWND, LPARAM)
{
    OV_LOG_TRACE(L"===BEGIN=== U盘重装 启动菜单管理弹窗 开始 ===BEGIN=== ");
    m_host = dialog;
    // Subscribed before the first listing, so that the selection made by InsertItems already
    // reaches OnSelChanged and sets the confirm button.
    if (SOUI::SComboBoxEx* combo = Combo()) {
        combo->SubscribeEvent(SOUI::EVT_CB_SELCHANGE,
                              SOUI::Subscriber([this](SOUI::EventArgs* evt) { return OnSelChanged(evt); }));
    }
    UpdateItems();
    return 0;
}

int BcdMenuDlg::OnClose()
{
    OV_LOG_TRACE(L"===END===  U盘重装 启动菜单管理弹窗 结束 ===END=== ");
    return 1;
}

bool BcdMenuDlg::ListingIdle() const
{
    // Stays false, meaning busy, if the scheduler leaves it unset.
    bool idle = false;
    m_scheduler->IsTaskIdle(kUpdateTaskId, idle);
    return idle;
}

void BcdMenuDlg::UpdateItems()
{
    if (!ListingIdle()) return;  // a listing is still running: it brings the fresh list
    if (SOUI::SComboBoxEx* combo = Combo()) {
        // Emptying the list leaves no selection, without a selection event.
        if (combo->GetListBox()) combo->GetListBox()->DeleteAll();
        combo->Invalidate();
    }
    // Cleared because LoadItemsTask only appends; without this a refresh would list the entries
    // twice. The idle test above ensures that no worker is filling the vector now.
    m_items.clear();
    m_scheduler->Add(
        task_scheduler::MakeTopTask(kUpdateTaskId, [this](const std::shared_ptr<task_scheduler::Context>& context) {
            return LoadItemsTask(context);
        }));
}

int BcdMenuDlg::LoadItemsTask(const std::shared_ptr<task_scheduler::Context>& context)
{
    {
        // When OnConfirm started this listing, the worker waits here until OnConfirm returns and
        // lets go of the mutex.
        std::unique_lock<std::recursive_mutex> lock(m_mutex);
        std::vector<std::string> ids;
        try {
            ids = bcd::BcdListDisplayOrder();
        } catch (const std::exception& e) {
            OV_LOG_ERROR(L"获取启动菜单列表失败，异常信息：{}", ExceptionTextToWide(e));
            return static_cast<int>(GetLastError());
        }
        for (const std::string& id : ids) {
            try {
                m_items.push_back({id, bcd::BcdGetDescription(id), false});
            } catch (const std::exception& e) {
                OV_LOG_ERROR(L"获取启动项信息失败，Id：{}，异常信息：{}", AnsiToWide(id), ExceptionTextToWide(e));
                return static_cast<int>(GetLastError());
            }
        }
        // Only the exact id "{current}" matches; an entry given by its GUID stays deletable.
        for (BcdMenuItem& item : m_items) item.inUse = item.id == "{current}";
    }
    if (!context || !context->IsCancelled())
        m_dialog.SendTextTask("MSG_ID_INSERT_ITEM", [this](const std::string&) { InsertItems(); });
    return 0;
}

void BcdMenuDlg::InsertItems()
{
    SOUI::SComboBoxEx* combo = Combo();
    if (!combo || !combo->GetListBox()) return;
    for (const BcdMenuItem& item : m_items) {
        std::wstring text = AnsiToWide(item.description);
        if (item.inUse) text += kInUseSuffix;
        // Every item gets exactly one row, in vector order, which keeps row numbers usable as
        // indexes.
        combo->GetListBox()->AddString(text.c_str());
    }
    combo->SetCurSel(0);
}

bool BcdMenuDlg::OnSelChanged(SOUI::EventArgs*)
{
    SOUI::SComboBoxEx* combo = Combo();
    if (!combo) return true;
    const int index = combo->GetCurSel();
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // An empty list gives index -1, and a row can outlive its item during a refresh; both leave
    // the button as it was.
    if (index >= 0 && static_cast<size_t>(index) < m_items.size()) {
        if (SOUI::SWindow* button = m_host->FindChildByName(L"btn_confirm"))
            button->EnableWindow(!m_items[index].inUse, true);
    }
    return true;
}

int BcdMenuDlg::OnConfirm()
{
    SOUI::SComboBoxEx* combo = Combo();
    const int index = combo ? combo->GetCurSel() : -1;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (index >= 0 && static_cast<size_t>(index) < m_items.size()) {
        // A copy, so the name shown and the id deleted belong together whatever happens to the
        // vector during the modal loop.
        const BcdMenuItem item = m_items[index];
        CustomTextDlg confirm(L"提示", L"取消", L"确定", 320, 204);
        confirm.m_body << L"确定删除" << AnsiToWide(item.description) << L"开机启动菜单吗?";
        // "确定" sits on the cancel button: 2 is the yes.
        if (confirm.DoModal(CDlgStack::Instance()->FindModalParent()) == 2) bcd::BcdDeleteEntry(item.id);
    }
    // Runs after a refusal or a missing selection too, so the list is read anew on each confirm
    // click. Returning 0 differs from the 1 of OnClose and OnCancel.
    UpdateItems();
    return 0;
}
