// Step 0 of the online flow, work-tab page 0 "page_online_renew_select_work":
// the facts of the running system (its name, the system drive with a
// BitLocker mark, the partition style of the system disk and a vendor
// partition) and the image chosen for the reinstall. "btn_select_system"
// opens the image chooser; "btn_renew" moves on to the environment test.
//
// At start-up the step proposes an image of its own: once the main window's
// download engine is ready, a task probes the network and asks the catalogue
// for the image recommended for this computer.
//
// Threads: everything but the two tasks runs on the UI thread, so the chosen
// image is written only there; the tasks reach the page only through
// RunOnMainWindow, which waits until the UI thread has run the change.
#pragma once

#include "BLL/SystemImageCatalog.h"
#include "app/TaskScheduler.h"

#include <windows.h>

#include <atomic>
#include <memory>

namespace SOUI {
class SHostWnd;
class SWindow;
class STabCtrl;
struct EventArgs;
}  // namespace SOUI

class OnlineRenewHandler;

class OnlineRenewSelectWorkHandler {
public:
    explicit OnlineRenewSelectWorkHandler(OnlineRenewHandler& owner);
    virtual ~OnlineRenewSelectWorkHandler();
    OnlineRenewSelectWorkHandler(const OnlineRenewSelectWorkHandler&) = delete;
    OnlineRenewSelectWorkHandler& operator=(const OnlineRenewSelectWorkHandler&) = delete;

    // Binds the page and the work tab, subscribes first to the work tab's
    // page changes, and shows the system's facts.
    void OnInit(SOUI::SHostWnd* host);
    virtual bool HandleEvent(SOUI::EventArgs* evt);
    // Page 0 selected: status page 0 and a refresh of the facts.
    bool OnWorkTabSelChanged(SOUI::EventArgs* evt);
    void RefreshSystemInfo();
    // Enables "btn_renew" exactly when an image is chosen and the system
    // drive is not BitLocker-encrypted.
    void UpdateRenewButton();
    void OnBtnSelectSystem();
    void OnBtnRenew();
    // The recommended image, on the UI thread: chosen, shown, not saved.
    void ApplyRecommendedImage(const SelectedSystemImageInfo& image);
    // Cancels the step's tasks and joins its workers.
    void Shutdown();

    // The main window's download-engine flag, which the proposal waits for.
    void SetEngineReadyFlag(const std::atomic<bool>* ready) { engineReady_ = ready; }

    // The image chosen for the reinstall; chosen when its system name is not
    // empty. Written on the UI thread only.
    const SelectedSystemImageInfo& ChosenImage() const { return chosenImage_; }
    SOUI::SWindow* Page() const { return page_; }

private:
    int LoadRecommendedImageTask(const std::shared_ptr<task_scheduler::Context>& context);
    int RefreshBlinkTask();
    void ShowChosenImage();

    SOUI::SHostWnd* host_ = nullptr;
    SOUI::SWindow* page_ = nullptr;
    SOUI::STabCtrl* workTab_ = nullptr;
    SelectedSystemImageInfo chosenImage_;
    OnlineRenewHandler& owner_;
    std::unique_ptr<task_scheduler::Scheduler> scheduler_;
    const std::atomic<bool>* engineReady_ = nullptr;
};
