// Step 2 of the USB page, work-tab page 1 "page_udisk_renew_download": the
// download of what a boot drive needs into a hidden work folder on a local
// NTFS partition, and "取消制作", which stops the run and formats the drive
// back.
//
// Threads: as every step's (UI/renew/WorkflowStep.h), with one UI function
// per outcome. OnStart queues the launch, which waits for an earlier
// download task and then adds the task under the fixed id
// "TASKID_UDISK_RENEW_DOWNLOAD", so at most one runs. The four progress
// counters are the only state the task shares with the UI thread, read by
// timer 59.
#pragma once

#include "BLL/RenewResources.h"
#include "BLL/SystemImageCatalog.h"
#include "UI/renew/DownloadCore.h"
#include "UI/renew/WorkflowStep.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class UDiskRenewHandler;

class UDiskRenewDownloadHandler : public WorkflowStep {
public:
    static constexpr char kDownloadTaskId[] = "TASKID_UDISK_RENEW_DOWNLOAD";

    explicit UDiskRenewDownloadHandler(UDiskRenewHandler& owner);
    ~UDiskRenewDownloadHandler() override;

    void OnInit(SOUI::SHostWnd* host, SOUI::STabCtrl* workTab);
    // "btn_cancel_make" inside the page.
    virtual bool HandleEvent(SOUI::EventArgs* evt);
    // Page 1 selected: status page 1 and a new run.
    bool OnWorkTabSelChanged(SOUI::EventArgs* evt);
    // UI thread: the page reset, timer 59, and the launch queued.
    void OnStart();
    // Timer 59 refreshes the page from the counters; true for it (handled).
    bool OnTimer(UINT_PTR id);

    // What one run works from, taken on the UI thread when it starts: the
    // chosen image and the partition letters the format dialog gave.
    struct RunInput {
        SelectedSystemImageInfo image;
        char peLetter;
        char dataLetter;
        bool pePlus;  // the "Plus" WinPE package
    };
    // Worker: waits for the run before, then adds the download task.
    int StartDownloadTask(const std::shared_ptr<task_scheduler::Context>& context, const RunInput& input);
    // Worker: the run, under "TASKID_UDISK_RENEW_DOWNLOAD"; 0 on every path.
    int RunDownloadTask(const std::shared_ptr<task_scheduler::Context>& context, const RunInput& input);
    // Worker, inside the run once the work folder is chosen and `resources`
    // filled: the resources and the image into `workFolder` on the download
    // core's USB profile, each failure on its page, the make page after
    // success. Anything that throws ends here, on the exception page, and
    // never reaches the next start of the task.
    DownloadOutcome DownloadResourcesAndImage(const std::shared_ptr<task_scheduler::Context>& context,
                                              const std::wstring& workFolder, const SelectedSystemImageInfo& image);
    // The write callbacks of the transfer in progress.
    bool WriteResourceChunk(const char* data, size_t size);
    bool WriteImageChunk(const char* data, size_t size);

    // "取消制作": after the question, the run cancelled (not waited for),
    // timer 59 killed, the drive page shown, then the drive the make button
    // bound formatted empty.
    void OnBtnCancelMake();

    // The outcomes, on the UI thread.
    void OnWorkspaceUnavailable();
    void OnNetworkUnavailable();
    void OnDiskSpaceShort(wchar_t driveLetter, const std::wstring& needText);
    void OnResourceInfoRequestFailed();
    void OnResourceInfoParseFailed();
    void OnResourceFileCreateFailed();
    void OnResourceDownloadFailed();
    void OnImageFileCreateFailed();
    void OnImageDownloadFailed();
    void OnDownloadException();
    void OnDownloadsComplete();

    // For the make step, once the run is done: the drive's data root
    // ("X:\$$OVSysRefitTeluroLy$$" on the data partition), its PE root
    // ("Y:\" of the WinPE partition, the data partition's without one) and
    // the local work folder the files were downloaded into.
    const std::wstring& GetDataRoot() const { return dataRoot_; }
    const std::wstring& GetPEDir() const { return peRoot_; }
    const std::wstring& GetWorkSpaceDir() const { return workFolder_; }

    int SystemPercent() const { return counters_.systemPercent.load(); }
    int FilePercent() const { return counters_.filePercent.load(); }
    int SystemCount() const { return counters_.systemCount.load(); }
    int FileCount() const { return counters_.fileCount.load(); }
    DownloadCounters& Counters() { return counters_; }

    // The resources of the run by name, for the make step too.
    RenewResourceMap resources;

private:
    SOUI::SWindow* Find(const wchar_t* name) const;
    void SetShown(const wchar_t* name, bool shown);
    void MakeRoots(const RunInput& input);

    SOUI::STabCtrl* workTab_ = nullptr;
    UDiskRenewHandler& owner_;
    DownloadCounters counters_;
    std::mutex runLock_;  // guards run_ for the write callbacks
    std::shared_ptr<DownloadCore> run_;
    std::wstring dataRoot_;
    std::wstring peRoot_;
    std::wstring workFolder_;
};
