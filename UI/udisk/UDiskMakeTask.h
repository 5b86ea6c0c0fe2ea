// The boot-drive make: once the downloads are in the local work folder, the
// task writes the drive. On the data partition it lays out the folder tree
// "$$OVSysRefitTeluroLy$$" (main: the installation, config: the settings
// without this user's ids, upgrades: the Windows 7 patches, driver: the
// network drivers, guid: one marker, image: the system image); on the WinPE
// partition it puts WinPE with its customisation (UDiskPeOnDrive.h); last it
// copies the system image and checks its size.
//
// Before each step that writes to the drive again (the data root, deleting
// main, WinPE onto the drive, the image) the drive is checked to be the one
// the user chose, with its letters on it; when it is not, the make ends
// with the drive missing and writes nothing more. Failures of the copies of
// stage 1 are tolerated while the drive is there. The steps are rows of a
// table (MakeRun::RunSteps); once the make is cancelled it starts no further
// step.
//
// Progress: four stages (program and files, WinPE unpack, WinPE changes,
// WinPE commit) in the stage percent, the image in the copy percent; stage 1
// has no measure of its own, so a side task on the same pool moves it.
//
// Notes on how a run ends (RunMakeTask always returns 0; one of these is
// shown, or nothing when the task was cancelled):
//  - EXIT POINT (finished): the image has exactly the catalogue's size.
//  - EXIT POINT (drive missing): a check found the drive gone or swapped.
//  - EXIT POINT (failure): a reason of the make page.
//  - EXIT POINT (page): mounting or committing WinPE failed; the common
//    error page.
//  - EXIT POINT (catch-all): anything thrown: "U盘启动盘制作失败！".
#pragma once

#include "UI/udisk/UDiskMakeRun.h"

#include <windows.h>

#include <memory>

namespace command_interaction {
class CommandInteractor;
}

namespace task_scheduler {
class Scheduler;
struct Context;
}  // namespace task_scheduler

namespace udisk_make {

class UDiskMakeTask {
public:
    UDiskMakeTask(IUDiskMakeHost& host, task_scheduler::Scheduler& pool, UDiskMakeInput input, MakeProgress& progress);

    int RunMakeTask(const std::shared_ptr<task_scheduler::Context>& context);

    // The marker of the last run ("{GUID}"), the name of its file in guid.
    const std::wstring& MarkerGuid() const { return marker_; }

    // Stage 1's progress: 100 steps from the stage's start to just below its
    // end, 200 ms each, 50 ms once its own task is cancelled.
    static int SimulateStageProgress(MakeProgress& progress, const MakeStages& stages,
                                     const std::shared_ptr<task_scheduler::Context>& context);

    // CopyFileExW's progress routine: the copy percent from each chunk;
    // cancels the copy once the task is cancelled.
    struct CopyProgressContext {
        std::atomic<int32_t>* copyPercent;
        std::shared_ptr<task_scheduler::Context> task;
    };
    static DWORD OnCopyImageProgress(LARGE_INTEGER total, LARGE_INTEGER transferred, DWORD reason,
                                     CopyProgressContext* context);

private:
    bool RunSteps(MakeRun& run);
    // The steps that work with the pool, the marker or the progress.
    bool StartSideTask(MakeRun& run, std::string& sideId);
    bool EndSideTask(const std::string& sideId);
    bool WriteMarker(MakeRun& run, const std::wstring& guidFolder);
    bool PutWinPeOnDrive(MakeRun& run, command_interaction::CommandInteractor& runner);
    bool CopyImage(MakeRun& run);

    IUDiskMakeHost& host_;
    task_scheduler::Scheduler& pool_;
    UDiskMakeInput input_;
    MakeProgress& progress_;
    std::wstring marker_;
};

}  // namespace udisk_make
