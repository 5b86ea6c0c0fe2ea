// The WinPE preparation of the online reinstall: the background job that the
// download step starts once the resources are in the work folder, and that
// runs while the system image downloads. It readies everything but the image
// for the restart into WinPE:
//
//   <work>\main                a copy of the installation root
//   <work>\config              config.ini (with this machine's id) and appset.ini
//   <work>\driver\Network      driver packages for the network adapters
//   <work>\guid\{GUID}         the marker; the same name in <PE folder>\guid
//   <PE folder>\<WinPE file>   the WIM, customised (OnlinePeImageCustomizer)
//   <PE folder>\<boot file>    the RAM disk's boot file
//
// Failures of the program copy, the settings copies and the driver backup
// are only logged; any other failure shows error page 12 and ends the job
// without success, so that no boot entry is written. A missing resource
// entry or a missing dism.exe ends it by an exception, which the job's
// future carries to the download task.
#pragma once

#include "BLL/RenewResources.h"
#include "BLL/SystemImageCatalog.h"
#include "UI/renew/PeJobHost.h"
#include "app/TaskScheduler.h"

#include <any>
#include <atomic>
#include <future>
#include <memory>
#include <string>

// The folders the job writes, from the work folder and the PE folder.
struct PePreparationPaths {
    std::wstring workMain;
    std::wstring workConfig;
    std::wstring workDriver;
    std::wstring workGuid;
    std::wstring workPe;
    std::wstring peGuid;
    std::wstring peFolder;

    static PePreparationPaths For(const std::wstring& workFolder, const std::wstring& peFolder);
};

// The two downloaded WinPE resources, by their file names (plain names, as
// the download step accepted them), and how many resources there were.
struct PeResourceFiles {
    std::wstring winPe;
    std::wstring boot;
    int resourceCount = 0;

    // From the download task's copy of the resource map: "boot" and the
    // online WinPE package of the PE setting. Throws std::out_of_range when
    // either is not there (the task then shows its page for an unexpected
    // failure).
    static PeResourceFiles From(const RenewResourceMap& resources, bool pePlus);
};

class OnlinePePreparation {
public:
    OnlinePePreparation(IPeJobHost& host, PePreparationPaths paths, SelectedSystemImageInfo image,
                        PeResourceFiles files, PeInstallation installation);

    // The job's steps in order; true when all are done.
    bool PreparePE();
    // The marker's name of the last run ("{GUID}").
    const std::wstring& MarkerGuid() const { return markerGuid_; }
    // The customisation's staging folder of the last run.
    const std::wstring& StagingFolder() const { return stage_; }

private:
    bool Fail(const std::wstring& page);
    void CopyProgramAndSettings();
    bool WriteMarkers();
    bool CopyWinPeFiles();

    IPeJobHost& host_;
    PePreparationPaths paths_;
    SelectedSystemImageInfo image_;
    PeResourceFiles files_;
    PeInstallation installation_;
    std::wstring markerGuid_;
    std::wstring stage_;
};

// The job on a thread of its own, started through the download task's
// context (so the context also keeps its future). The task keeps this
// object for as long as it runs: its destructor waits for the job, so the
// job never outlives the host it reports to, whichever way the task ends.
class PePreparationJob {
public:
    PePreparationJob(task_scheduler::Context& context, IPeJobHost& host, PePreparationPaths paths,
                     SelectedSystemImageInfo image, PeResourceFiles files, PeInstallation installation);
    ~PePreparationJob();
    PePreparationJob(const PePreparationJob&) = delete;
    PePreparationJob& operator=(const PePreparationJob&) = delete;

    enum class Outcome {
        Succeeded,  // everything done
        Failed,     // the job showed its page (or was cancelled)
        Threw,      // an exception ended it; Error() tells what
    };
    // Waits for the job's end.
    Outcome Wait();
    const std::exception_ptr& Error() const { return error_; }
    // Shared with the job, which sets it as its last step.
    const std::shared_ptr<std::atomic<bool>>& SuccessFlag() const { return success_; }

private:
    std::shared_ptr<std::atomic<bool>> success_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_future<std::any> future_;
    std::exception_ptr error_;
    bool waited_ = false;
};
