// The modal image chooser that both workflows open (the online page with
// this computer's restrictions, the USB page without): it loads the
// catalogue on a worker of its own, shows a status panel while loading and
// after a failure, one category button per Windows family of the catalogue
// in catalogue order, and the images of the chosen family as tiles
// (SystemInfoTileViewAdapter.h). OK returns 1 with the image of the last
// selected tile, which may be empty; cancel returns 2, the close button 8.
//
// States: loading, then one of network unusable, load failed, loaded; the
// three ends are final (no retry inside the dialog).
//
// Threads: the catalogue task runs on the dialog's scheduler and changes the
// dialog only through CommonDialog::SendTextTask (0x8003, waiting), and only
// while it is not cancelled. The destructor cancels and joins it; by then
// the dialog window is gone, so a waiting task gets no answer and ends.
#pragma once

#include "BLL/SystemImageCatalog.h"
#include "app/TaskScheduler.h"
#include "kit/core/SObjRef.h"
#include "uikit/dialog/EasyDlgBase.h"

#include <memory>
#include <string>
#include <vector>

namespace SOUI {
class SWindow;
struct EventArgs;
}  // namespace SOUI

class SystemInfoTileViewAdapter;

class SelectSystemDlg : public EasyDlgBase {
public:
    static constexpr UINT_PTR kDotsTimerId = 55;
    static constexpr UINT kDotsIntervalMs = 400;

    // applyLocalRestrictions: this computer's not-supported rules on the
    // tiles (the online page); workflowKind: 1 online, 2 USB (kept only).
    SelectSystemDlg(bool applyLocalRestrictions, int workflowKind);
    ~SelectSystemDlg() override;

    // The caller's present choice (may be empty): decides the first family
    // and image shown.
    SelectedSystemImageInfo currentChoice;
    // The image of the last selected tile; empty until one is selected.
    const SelectedSystemImageInfo& ChosenImage() const { return chosenImage_; }
    int WorkflowKind() const { return workflowKind_; }

    // The families that have a category button, in the buttons' order.
    static std::vector<std::string> Families();

    int OnInitDialog(SOUI::SDlgBase* dialog, HWND focus, LPARAM lParam) override;
    int OnClose() override { return 1; }
    int OnConfirm() override { return 1; }
    int OnCancel() override { return 1; }
    void OnTimer(UINT_PTR id, UINT_PTR) override;

    // The UI thread's state switch ("MSG_ID_LOADING", "MSG_ID_EMPTY",
    // "MSG_ID_NOT_EMPTY", "MSG_ID_NETWORK_UNUSABLE", "MSG_ID_LOAD_FAILED",
    // "MSG_ID_LOAD_SUCCESS").
    void OnInvokeMethod(const std::string& id);
    void OnSystemImageSelected(const SelectedSystemImageInfo& image);
    bool OnCategoryButton(SOUI::EventArgs* evt);

private:
    int LoadSystemImagesTask(const std::shared_ptr<task_scheduler::Context>& context);
    void SendState(const char* id);
    void ShowLoaded();
    SOUI::SWindow* Find(const wchar_t* name) const;

    const bool applyLocalRestrictions_;
    const int workflowKind_;
    SOUI::SDlgBase* host_ = nullptr;
    SOUI::SAutoRefPtr<SystemInfoTileViewAdapter> adapter_;
    std::vector<SystemImageGroup> catalogue_;
    SelectedSystemImageInfo chosenImage_;
    std::wstring dots_;
    std::unique_ptr<task_scheduler::Scheduler> scheduler_;
};
