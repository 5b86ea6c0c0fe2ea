// Step 2 of the online flow, work-tab page 2 "page_online_renew_download":
// the resources and the system image (the download core on its online
// profile, UI/renew/DownloadCore.h), the WinPE preparation running beside
// the image download, the one-time boot entry, then the restart page. Its
// page holds no buttons, so it takes no event; its two rows move on the
// main window's timer 58.
//
// Notes (ends of the task, which always returns 0):
//  - EXIT POINT restart page: everything done; after a second the work tab
//    shows page 3.
//  - EXIT POINT error page: a failure of the downloads (10, 11, 12), of the
//    WinPE preparation or of the boot entry (12), or an exception (12
//    "资源下载失败，请重试！"); the page shows until the user acts there.
//  - EXIT POINT cancel: the program closes; nothing more is shown.
// The WinPE preparation is waited for on every way out once it runs, so it
// never outlives the step it reports to.
//
// Threads: as every step's (UI/renew/WorkflowStep.h); the WinPE preparation
// runs on a job of the task's own and reaches the page the same way.
#pragma once

#include "BLL/RenewResources.h"
#include "BLL/SystemImageCatalog.h"
#include "UI/renew/DownloadCore.h"
#include "UI/renew/PeJobHost.h"
#include "UI/renew/WorkflowStep.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class OnlineRenewHandler;

// What the task downloads and where: the environment test's results and
// the chosen image, copied when the step starts. An empty work folder (the
// test found none) ends the task on the exception page.
struct OnlineDownloadInputs {
    SelectedSystemImageInfo image;
    std::wstring workFolder;  // "<NTFS drive>:\$$OVSysRefitTeluroLy$$"
    std::wstring peFolder;    // "<system drive>:\$$OVSysRefitTeluroLyPE$$"
    RenewResourceMap resources;
};

class OnlineRenewDownloadHandler : public WorkflowStep {
public:
    explicit OnlineRenewDownloadHandler(OnlineRenewHandler& owner);
    ~OnlineRenewDownloadHandler() override;

    // Binds the page and subscribes to the work tab's page changes.
    void OnInit(SOUI::SHostWnd* host);
    virtual bool HandleEvent(SOUI::EventArgs* evt);
    // Page 2 selected: status page 2, and OnStart.
    bool OnWorkTabSelChanged(SOUI::EventArgs* evt);
    // Resets the page, sets timer 58 and queues the task with the inputs of
    // the environment test.
    void OnStart();
    // The same with the inputs given. A task of an earlier start that still
    // runs is cancelled: it shows nothing more.
    void StartDownloads(OnlineDownloadInputs inputs);
    // The main window's timers; takes timer 58 only.
    BOOL OnTimer(UINT_PTR id);

    // The task body (posted under a fresh id by StartDownloads).
    int RunDownloadTask(const std::shared_ptr<task_scheduler::Context>& context, const OnlineDownloadInputs& inputs);
    // The write callbacks of the transfer in progress.
    bool WriteResourceChunk(const char* data, size_t size);
    bool WriteImageChunk(const char* data, size_t size);

    DownloadCounters& Counters() { return counters_; }
    // The boot entry's commands of the last run.
    std::vector<std::string> BcdCommandList() const;

    // One task's way to the pages: its failures as error pages, and what
    // the WinPE preparation and the boot entry ask of the step; nothing is
    // shown once that task is cancelled.
    class Pages : public IDownloadReporter, public IPeJobHost {
    public:
        Pages(OnlineRenewDownloadHandler& step, std::shared_ptr<task_scheduler::Context> context);
        void ReportFailure(const DownloadFailureReport& report) override;
        bool IsCancelled() const override;
        void ShowDownloadCommonError(const std::wstring& text) override;
        void SetPreparationDone(int fileCount) override;
        // Runs `call` on the UI thread and waits for it, unless cancelled.
        void OnUiThread(const std::function<void()>& call);

    private:
        OnlineRenewDownloadHandler& step_;
        std::shared_ptr<task_scheduler::Context> context_;
    };

private:
    DownloadOutcome RunSteps(DownloadCore& core, Pages& pages, const std::shared_ptr<task_scheduler::Context>& context,
                             const OnlineDownloadInputs& inputs);
    void ShowProgress();
    std::shared_ptr<DownloadCore> CurrentRun() const;

    OnlineRenewHandler& owner_;
    DownloadCounters counters_;
    mutable std::mutex lock_;  // guards the members below
    std::shared_ptr<DownloadCore> run_;
    std::shared_ptr<task_scheduler::Context> context_;  // of the newest task
    std::vector<std::string> bcdCommandList_;
};
