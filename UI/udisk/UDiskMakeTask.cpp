/*
 * Writes a boot drive by building one table of steps and running it once. RunMakeTask wraps the
 * run so that a thrown error still ends as a reported failure, RunSteps fills the table, and
 * MakeRun carries it out, so the order of the rows is the order on the drive. The marker joins the
 * two partitions: WriteMarker creates it in the data tree and must run before PutWinPeOnDrive
 * hands it to WinPE. The side task, the copy routine and the steps all report through the shared
 * MakeProgress.
 */
#include "UI/udisk/UDiskMakeTask.h"

#include "BLL/InstallSystemConfig.h"
#include "UI/udisk/ImageCopy.h"
#include "UI/udisk/UDiskPeOnDrive.h"
#include "app/CommandInteractor.h"
#include "app/FileUtil.h"
#include "app/Log.h"
#include "app/PathSeam.h"
#include "app/PathUtil.h"
#include "app/ProductSettings.h"
#include "app/ProgramClock.h"
#include "app/ScopeGuard.h"
#include "base/TextConvert.h"
#include "app/TaskScheduler.h"
#include "base/Handles.h"

#include <exception>

namespace udisk_make {

namespace {

// The Windows 7 patches a boot drive carries, in the order they are copied.
constexpr const char* kPatchesX64[] = {"win7-fix-KB4490628-x64", "win7-fix-KB4474419-v3-x64",
                                       "Windows6.1-KB2990941-v3-x64", "Windows6.1-KB3087873-v2-x64"};
// RunSteps picks one of the two arrays with a conditional inside a range-for, which works only
// while both have the same number of entries. With different lengths they would decay to pointers
// and the loop would not compile.
constexpr const char* kPatchesX86[] = {"win7-fix-KB4490628-x86", "win7-fix-KB4474419-v3-x86",
                                       "Windows6.1-KB2990941-v3-x86", "Windows6.1-KB3087873-v2-x86"};

// Holds paths only; the steps create the folders. The rows in RunSteps keep references to these
// members, so the tree has to live until the table has run.
struct DriveTree {
    std::wstring main, config, driver, upgrades, guid, image;

    explicit DriveTree(const std::wstring& root)
        : main(JoinPath(root, L"main")), config(JoinPath(root, L"config")), driver(JoinPath(root, L"driver")),
          upgrades(JoinPath(root, L"upgrades")), guid(JoinPath(root, L"guid")), image(JoinPath(root, L"image"))
    {
    }
};

DWORD CALLBACK CopyImageProgressRoutine(LARGE_INTEGER total, LARGE_INTEGER transferred, LARGE_INTEGER, LARGE_INTEGER,
                                        DWORD, DWORD reason, HANDLE, HANDLE, LPVOID data)
{
    // The data pointer is the address of the CopyProgressContext that CopyImage passes along. The
    // cast is unchecked, so this routine must not be given to a copy with another kind of context.
    return UDiskMakeTask::OnCopyImageProgress(total, transferred, reason,
                                              static_cast<UDiskMakeTask::CopyProgressContext*>(data));
}

bool CreateEmptyFile(const std::wstring& path)
{
    // CREATE_ALWAYS also empties a file that is already there. The handle closes on return and the
    // file stays.
    const base::UniqueFileHandle file(CreateFileW(path_seam::ResolvePath(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    return static_cast<bool>(file);
}

// The steps on the data partition. Each logs its failure; its row says
// what the failure does to the make.

bool MakeDataRoot(const std::wstring& root)
{
    // A root that already exists counts as success, so a second make on the same drive reuses it.
    // The later steps clear main and guid themselves.
    if (IsDirectoryNoRedirect(root) || CreateDirectoryNoRedirect(root)) return true;
    OV_LOG_ERROR(L"创建U盘根目录：{} 失败！Error: {}", root, GetLastError());
    return false;
}

bool DeleteMain(const std::wstring& main)
{
    // The step succeeds whether or not the old tree could be removed, so a leftover main does not
    // stop the make.
    if (IsDirectoryNoRedirect(main)) DeleteDirectoryTree(main);
    return true;
}

bool MakeTreeFolder(const std::wstring& folder)
{
    if (IsDirectoryNoRedirect(folder) || CreateDirectoryNoRedirect(folder)) return true;
    OV_LOG_ERROR(L"目录：{} 创建失败！Error: {}", folder, GetLastError());
    return false;
}

bool CopyInstallation(const std::wstring& installRoot, const std::wstring& main)
{
    if (ShellCopyPath(installRoot, main)) return true;
    OV_LOG_ERROR(L"拷贝主程序目录：{} 到 {} 失败", installRoot, main);
    return false;
}

bool CopyFileLogged(const std::wstring& source, const std::wstring& target)
{
    if (ShellCopyPath(source, target)) return true;
    OV_LOG_ERROR(L"拷贝文件：{} 到 {} 失败", source, target);
    return false;
}

bool CopySettings(const std::wstring& source, const std::wstring& settings)
{
    // An old settings file goes first. The copy still carries the ids of its source, so the row
    // that rewrites them must come after this one.
    if (PathExistsNoRedirect(settings)) ShellDeletePath(settings);
    return CopyFileLogged(source, settings);
}

// Throws when the download step has no such patch.
bool CopyPatch(const MakeRun& run, const std::wstring& workFolder, const std::wstring& upgrades, const char* name)
{
    const std::wstring file = run.ResourceFile(name);
    return CopyFileLogged(JoinPath(JoinPath(workFolder, L"upgrades"), file), JoinPath(upgrades, file));
}

bool CopyDrivers(const std::wstring& localDriver, const std::wstring& driver)
{
    // A work folder without drivers is no failure: there is nothing to copy and the step succeeds.
    if (!IsDirectoryNoRedirect(localDriver) || ShellCopyPath(localDriver, driver)) return true;
    OV_LOG_ERROR(L"拷贝驱动目录：{} 到 {} 失败", localDriver, driver);
    return false;
}

bool MakeGuidFolder(MakeRun& run, const std::wstring& guid)
{
    // The folder is emptied by deleting and creating it again, so that no marker of an earlier
    // make stays beside the new one. If the old folder cannot be deleted, creating it fails too
    // and the step reports that.
    if (IsDirectoryNoRedirect(guid)) DeleteDirectoryTree(guid);
    if (CreateDirectoryNoRedirect(guid)) return true;
    if (run.Cancelled() || run.Present()) OV_LOG_ERROR(L"创建工作目录GUID文件失败！{}", guid);
    return false;
}

}  // namespace

// The host, the pool and the progress are held by reference and must outlive the task; the input
// is moved into the task's own member. The progress must outlive the side task as well, which
// writes to it from the pool.
UDiskMakeTask::UDiskMakeTask(IUDiskMakeHost& host, task_scheduler::Scheduler& pool, UDiskMakeInput input,
                             MakeProgress& progress)
    : host_(host), pool_(pool), input_(std::move(input)), progress_(progress)
{
}

int UDiskMakeTask::SimulateStageProgress(MakeProgress& progress, const MakeStages& stages,
                                         const std::shared_ptr<task_scheduler::Context>& context)
{
    // A total of 0 is taken as 1, which keeps the divisions defined, and a current stage of 0
    // starts at 0 like stage 1. With four stages, stage 1 runs from 0 to 24 (99 / 4 is 24.75, cut
    // off), and stage 2 from 25 to 49.
    const double count = static_cast<double>(stages.total ? stages.total : 1);
    const double start = static_cast<double>(stages.current ? stages.current - 1 : 0) * (100.0 / count);
    for (int i = 0; i < 100; ++i) {
        progress.stagePercent.exchange(static_cast<int32_t>(start + i / count));
        // A cancel shortens the waits but skips no step. The whole loop takes about 20 seconds, or
        // about 5 when it is cancelled from the start.
        ClockWait(context->IsCancelled() ? 50 : 200);
    }
    return 0;
}

DWORD UDiskMakeTask::OnCopyImageProgress(LARGE_INTEGER total, LARGE_INTEGER transferred, DWORD reason,
                                         CopyProgressContext* context)
{
    // The check for a total above 0 avoids a division by zero. The result is cut off, not rounded:
    // 3 GB of 4 GB gives 75, and 99.9 percent shows as 99.
    if (reason == CALLBACK_CHUNK_FINISHED && total.QuadPart > 0)
        context->copyPercent->exchange(static_cast<int32_t>(static_cast<double>(transferred.QuadPart) /
                                                            static_cast<double>(total.QuadPart) * 100.0));
    // Asked on each call whatever its reason, so a cancel need not wait for a finished chunk. The
    // copy then fails, and CopyImage tells this from a real error by asking the run.
    return context->task->IsCancelled() ? PROGRESS_CANCEL : PROGRESS_CONTINUE;
}

int UDiskMakeTask::RunMakeTask(const std::shared_ptr<task_scheduler::Context>& context)
{
    OV_LOG_TRACE(L"===BEGIN===  U盘重装 开始制作 开始 ===BEGIN===");
    CScopeGuard endLine([] { OV_LOG_TRACE(L"===END===  U盘重装 开始制作 结束 ===END==="); });
    // Created outside the try block so that both handlers can still report through it.
    MakeRun run(host_, context, input_, progress_);
    try {
        ClockWait(1000);
        RunSteps(run);
    } catch (const std::exception& e) {
        OV_LOG_ERROR("发生未知异常：{}", e.what());
        run.Fail(MakeFailure::kMakeFailed);
    } catch (...) {
        OV_LOG_ERROR(L"发生未知异常");
        run.Fail(MakeFailure::kMakeFailed);
    }
    return 0;
}

bool UDiskMakeTask::RunSteps(MakeRun& run)
{
    // Its waits for the tools end when the make is cancelled (the program
    // closes), whatever the tool does.
    command_interaction::CommandInteractor runner([&run] { return run.Cancelled(); });
    const UDiskMakeInput& in = input_;
    const DriveTree tree(in.dataRoot);
    const std::wstring settings = JoinPath(tree.config, kConfigIniName);
    const std::wstring settingsSource = JoinSettingsPath(in.installation.dataFolder, kConfigIniName);
    const std::wstring localDriver = JoinPath(in.workFolder, L"driver");
    // Stage 1 has no progress of its own: the side task moves the percent
    // while the installation is copied. It is told to hurry on every end.
    std::string sideId;
    // Declared after sideId and so destroyed before it. The id is empty until StartSideTask sets
    // it, so a run that ends earlier cancels nothing; after EndSideTask this only repeats the
    // request.
    CScopeGuard hurrySide([this, &sideId] {
        if (!sideId.empty()) pool_.CancelTask(sideId);
    });
    using enum OnFailure;

    // The rows capture locals of this function by reference, so the table must be run before it
    // returns, as the last line does.
    std::vector<MakeStep> steps = {
        {.writesDrive = true,
         .action = [&] { return MakeDataRoot(in.dataRoot); },
         .failure = MakeFailure::kCreateRootDir,
         .onFailure = kFail},
        {.writesDrive = true, .action = [&] { return DeleteMain(tree.main); }},
    };
    // The lambda copies the pointer, because the loop variable is gone by the time the row runs.
    // main and guid are left out here: they have steps of their own.
    for (const std::wstring* folder : {&tree.config, &tree.driver, &tree.upgrades, &tree.image})
        steps.push_back({.action = [folder] { return MakeTreeFolder(*folder); }, .onFailure = kTolerated});
    steps.push_back({.action = [&] { return StartSideTask(run, sideId); }});
    steps.push_back({.log = L"拷贝主程序...",
                     .status = MakeStatus::kCopyingProgram,
                     .action = [&] { return CopyInstallation(in.installation.installRoot, tree.main); },
                     .onFailure = kTolerated});
    // Placed right after the copy, so the simulated percent covers just that time and has stopped
    // before the next stage reports.
    steps.push_back({.action = [&] { return EndSideTask(sideId); }});
    steps.push_back({.action = [&] { return CopySettings(settingsSource, settings); }, .onFailure = kTolerated});
    // The drive goes to other computers: the user's and this machine's ids
    // stay behind.
    steps.push_back({.action = [&] { return SaveMachineIdToIni(settings, 2, in.installation.currentUser); },
                     .onFailure = kTolerated});
    // Only system type 1 gets patches. Architecture 2 takes the x64 list and 1 the x86 list; with
    // another value the status is shown but no patch row is added.
    if (GetInstallSystemType(in.image.system_val) == 1) {
        steps.push_back({.log = L"拷贝系统补丁...", .status = MakeStatus::kLoadingPatches});
        const int arch = GetArchType(in.image.mirror.arch);
        if (arch == 2 || arch == 1)
            for (const char* name : arch == 2 ? kPatchesX64 : kPatchesX86)
                steps.push_back({.action = [&, name] { return CopyPatch(run, in.workFolder, tree.upgrades, name); },
                                 .onFailure = kTolerated});
    }
    steps.push_back({.log = L"拷贝网卡驱动文件...",
                     .status = MakeStatus::kCopyingDrivers,
                     .action = [&] { return CopyDrivers(localDriver, tree.driver); },
                     .onFailure = kTolerated});
    steps.push_back({.log = L"生成GUID...",
                     .status = MakeStatus::kGeneratingGuid,
                     .action = [&] { return MakeGuidFolder(run, tree.guid); },
                     .failure = MakeFailure::kCreateGuidFile,
                     .onFailure = kFatal});
    // Must follow MakeGuidFolder, which wipes the folder, and precede the WinPE step, which needs
    // the marker.
    steps.push_back({.action = [&] { return WriteMarker(run, tree.guid); }});
    steps.push_back({.action = [&] { return PutWinPeOnDrive(run, runner); }});
    // Has to stay the last row, because CopyImage declares the whole make finished.
    steps.push_back({.writesDrive = true, .action = [&] { return CopyImage(run); }});
    return run.RunSteps(steps);
}

bool UDiskMakeTask::StartSideTask(MakeRun& run, std::string& sideId)
{
    // The id is stored before the task is added, so the guard in RunSteps can reach the task from
    // its first moment. The stages are copied, since the run moves its own on later.
    sideId = task_scheduler::NewTaskId();
    // It may outlive this run by its hurried steps: it holds what it reads.
    pool_.Add(task_scheduler::MakeTopTask(
        sideId, [&progress = progress_, stages = run.stages](const std::shared_ptr<task_scheduler::Context>& c) {
            return SimulateStageProgress(progress, stages, c);
        }));
    return true;
}

bool UDiskMakeTask::EndSideTask(const std::string& sideId)
{
    // The cancel comes first to keep the wait short. Once the wait is over, the side task can no
    // longer overwrite the percent of a later stage.
    pool_.CancelTask(sideId);
    pool_.WaitTask(sideId);
    return true;
}

bool UDiskMakeTask::WriteMarker(MakeRun& run, const std::wstring& guidFolder)
{
    // Opens the stage of the WinPE unpack. A marker file that cannot be created is only a warning,
    // and the marker itself is still passed on to WinPE.
    run.stages.NextFile();
    marker_ = NewGuidString();
    if (!CreateEmptyFile(JoinPath(guidFolder, marker_))) OV_LOG_WARN(L"创建GUID文件失败：{}", marker_);
    return true;
}

bool UDiskMakeTask::PutWinPeOnDrive(MakeRun& run, command_interaction::CommandInteractor& runner)
{
    {
        // The inner block destroys pe, along with any cleanup it still has to do, before the
        // percent moves to the end of the stage.
        UDiskPeOnDrive pe(run, runner, marker_);
        if (!pe.Run()) return false;
    }
    progress_.stagePercent.exchange(static_cast<int32_t>(run.stages.GetTotalPercent(100)));
    return true;
}

bool UDiskMakeTask::CopyImage(MakeRun& run)
{
    const SystemImageMirror& mirror = input_.image.mirror;
    const std::wstring name = base::WideFromUtf8(mirror.mirror_md5 + "." + mirror.mirror_suffix);
    // The name becomes part of a path that is deleted and written below, so one that is not plain
    // is refused by throwing before the drive is touched.
    if (!IsPlainFileName(name)) throw std::runtime_error("the image has no plain file name");
    const std::wstring source = JoinPath(JoinPath(input_.workFolder, L"image"), name);
    const std::wstring target = JoinPath(JoinPath(input_.dataRoot, L"image"), name);

    progress_.stagePercent.exchange(100);
    OV_LOG_TRACE(L"复制系统镜像...");
    run.Status(MakeStatus::kCopyingImage);
    // An image of an earlier make must not pass for this one's.
    if (PathExistsNoRedirect(target) && !DeleteFileNoRedirect(target))
        OV_LOG_WARN(L"删除旧镜像：{} 失败，错误码：{}", target, GetLastError());
    // Lives on the stack, which is enough because the copy has ended when CopyImageFile returns.
    CopyProgressContext copyContext{&progress_.copyPercent, run.TaskContext()};
    const BOOL copied = CopyImageFile(source, target, CopyImageProgressRoutine, &copyContext, COPY_FILE_NO_BUFFERING);
    if (!copied) {
        // Kept at once, since the calls that follow may change the thread's last error.
        const DWORD error = GetLastError();
        // The copy routine stopped it because the program closes: no failure.
        if (run.Cancelled()) {
            OV_LOG_WARN(L"任务已取消，停止复制系统镜像：{}", target);
            return false;
        }
        OV_LOG_ERROR(L"复制系统镜像：{} 到 {} 失败，错误码：{}", source, target, error);
        // Asked before the error is judged: pulling the drive out also makes the copy fail, and
        // that must end as a missing drive.
        if (!run.Present()) {
            run.DriveMissing();
            return false;
        }
        run.Fail(error == ERROR_DISK_FULL ? MakeFailure::kDataPartitionFull : MakeFailure::kCopyImage);
        return false;
    }
    // The size only: a read-back would double the time of the longest step.
    const uint64_t size = PathExistsNoRedirect(target) ? GetFileSizeByPath(target) : 0;
    // The negative check must come first, because the cast would turn -1 into
    // 18446744073709551615. A missing target counts as size 0.
    if (mirror.mirror_size < 0 || size != static_cast<uint64_t>(mirror.mirror_size)) {
        OV_LOG_ERROR(L"U盘上的镜像：{} 大小{}，应为{}", target, size, mirror.mirror_size);
        run.Fail(MakeFailure::kCopyImage);
        return false;
    }
    progress_.stagePercent.exchange(100);
    progress_.copyPercent.exchange(100);
    ClockWait(1000);
    run.Finish();
    return true;
}

}  // namespace udisk_make
