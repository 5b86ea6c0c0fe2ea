// What one run of the boot-drive make works from and reports to, shared by
// its two parts: the drive's folder tree, program, settings, patches,
// drivers, marker and image (UDiskMakeTask.h) and WinPE on the drive
// (UDiskPeOnDrive.h).
//
// The run reports through IUDiskMakeHost, whose calls come from the make's
// worker and are handed to the UI thread (the page waits for each); once
// the task is cancelled (the program closes) nothing is reported any more,
// since the UI thread may be joining the pool. The two percents are the
// only state the page reads on its own, on its timer.
//
// Both parts write their steps as rows of MakeStep, run in order by
// MakeRun::RunSteps, which checks the cancel flag and the drive between them.
#pragma once

#include "BLL/RenewResources.h"
#include "BLL/SystemImageCatalog.h"
#include "UI/renew/PeJobHost.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace task_scheduler {
struct Context;
}

namespace udisk_make {

// The steps the page names while the make runs, in their order.
enum class MakeStatus {
    kCopyingProgram,
    kLoadingPatches,
    kCopyingDrivers,
    kGeneratingGuid,
    kExtractingPE,
    kMountingPE,
    kGeneratingIdentifier,
    kCopyingImage,
};

// The failures the page shows with their reason, in the page's order.
enum class MakeFailure {
    kCreateRootDir,
    kCreateGuidFile,
    kPEImageNotFound,
    kExtractPE,
    kCreateIdentifier,
    kCreateWallpaperDir,
    kCreateSystem32Dir,
    kCopyPE,
    kModifyPE,
    kWriteProductName,
    kDataPartitionFull,
    kCopyImage,
    kMakeFailed,
};

const wchar_t* MakeStatusText(MakeStatus status);
const wchar_t* MakeFailureText(MakeFailure failure);

class IUDiskMakeHost {
public:
    virtual ~IUDiskMakeHost() = default;
    // Whether the chosen drive is still attached with its two letters
    // (UDiskDriveCheck.h).
    virtual bool IsSelectedDrivePresent() = 0;
    virtual void ShowStatus(MakeStatus status) = 0;
    // The make page's result windows: failed with a reason, drive missing,
    // finished.
    virtual void ShowFailure(MakeFailure failure) = 0;
    virtual void ShowDriveMissing() = 0;
    virtual void ShowFinish() = 0;
    // The USB page's common error page (mounting or committing WinPE).
    virtual void ShowCommonError(const std::wstring& text) = 0;
};

// The make page's two percents, written by the run, read by the page.
struct MakeProgress {
    std::atomic<int32_t> stagePercent{0};
    std::atomic<int32_t> copyPercent{0};
};

struct UDiskMakeInput {
    SelectedSystemImageInfo image;
    // The download step's resources, by name (their file names are those
    // they were saved under).
    RenewResourceMap resources;
    std::wstring dataRoot;    // "X:\$$OVSysRefitTeluroLy$$" on the data partition
    std::wstring peRoot;      // "Y:\" of the WinPE partition
    std::wstring workFolder;  // the local work folder of the downloads
    PeInstallation installation;
    bool pePlus = false;  // the "Plus" WinPE package
};

// The make's four stages, each an equal share of the stage percent; the
// stage in progress adds its own percent of that share.
struct MakeStages {
    uint64_t total = 4;
    uint64_t current = 1;  // 1-based

    void NextFile() { ++current; }
    // (current - 1) * 100 / total + percent / total, truncated, at most 100.
    uint64_t GetTotalPercent(uint64_t percent) const;
};

// What a step's failure does to the make.
enum class OnFailure {
    kShown,      // the step has shown what ends the make (nothing once cancelled)
    kFail,       // the make ends with the step's failure
    kFatal,      // ... or with the drive missing when the drive is gone
    kTolerated,  // the make goes on while the drive is there
};

// One named step of the make. Before it: the make ends once cancelled, and
// a step that writes to the drive asks DriveStillChosen first; then the
// trace line and the status; then the action, if any (true: done).
struct MakeStep {
    const wchar_t* log = nullptr;
    std::optional<MakeStatus> status;
    bool writesDrive = false;
    std::function<bool()> action;
    MakeFailure failure = MakeFailure::kMakeFailed;
    OnFailure onFailure = OnFailure::kShown;
};

// One run: its input, where it reports, its cancel flag and its stage
// counter (four stages: program and files, WinPE unpack, WinPE changes,
// WinPE commit).
class MakeRun {
public:
    MakeRun(IUDiskMakeHost& host, const std::shared_ptr<task_scheduler::Context>& context, const UDiskMakeInput& input,
            MakeProgress& progress);

    const UDiskMakeInput& input;
    MakeProgress& progress;
    MakeStages stages;

    bool Cancelled() const;
    const std::shared_ptr<task_scheduler::Context>& TaskContext() const { return context_; }
    // Asked only while not cancelled.
    bool Present();

    // Each shows nothing once cancelled.
    void Status(MakeStatus status);
    void Fail(MakeFailure failure);
    void DriveMissing();
    void CommonError(const std::wstring& text);
    void Finish();

    // A failure the make goes on after: true to go on; false (the drive is
    // gone and the page says so) to end.
    bool Tolerated();
    // A failure that ends the make: the reason, or the drive missing when
    // the drive is gone; nothing once cancelled.
    void Fatal(MakeFailure failure);
    // Asked right before the make writes to the drive again: true to go on;
    // false to end, with the drive missing shown unless cancelled.
    bool DriveStillChosen();

    // The steps in order: true when each is done or tolerated; false when
    // one ended the make.
    bool RunSteps(const std::vector<MakeStep>& steps);

    // The stage percent from the current stage and its own percent.
    void SetStagePercent(int percent);

    // The resource's saved file name; throws when the download step has no
    // such resource, or its name is no plain file name.
    std::wstring ResourceFile(const std::string& name) const;

private:
    IUDiskMakeHost& host_;
    std::shared_ptr<task_scheduler::Context> context_;
};

}  // namespace udisk_make
