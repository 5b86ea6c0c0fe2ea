/*
 * Readies the WinPE side of an online reinstall: copies the program and its settings, backs up
 * drivers, writes matching markers and puts a customised WinPE image in the PE folder. PreparePE
 * takes these steps in a fixed order and stops at the first that returns false, asking the host
 * between them whether the task was cancelled. The marker name made along the way is kept for the
 * image customisation, so the markers come before it. PePreparationJob runs all this through the
 * scheduler and hands back the result by a shared flag and a future, which Wait turns into one
 * outcome.
 */
#include "UI/online/OnlinePePreparation.h"

#include "UI/online/NetworkDriverBackup.h"
#include "UI/online/OnlinePeImageCustomizer.h"
#include "app/CommandInteractor.h"
#include "app/FileUtil.h"
#include "app/PathSeam.h"
#include "app/Log.h"
#include "app/PathUtil.h"
#include "app/ProductConstants.h"
#include "app/ProductSettings.h"
#include "app/StringUtil.h"
#include "base/Handles.h"
#include "base/SubsystemLog.h"

#include <windows.h>

#include <utility>

PePreparationPaths PePreparationPaths::For(const std::wstring& workFolder, const std::wstring& peFolder)
{
    PePreparationPaths p;
    p.workMain = JoinPath(workFolder, L"main");
    p.workConfig = JoinPath(workFolder, L"config");
    p.workDriver = JoinPath(workFolder, L"driver");
    p.workGuid = JoinPath(workFolder, L"guid");
    p.workPe = JoinPath(workFolder, L"pe");
    p.peGuid = JoinPath(peFolder, L"guid");
    p.peFolder = peFolder;
    return p;
}

PeResourceFiles PeResourceFiles::From(const RenewResourceMap& resources, bool pePlus)
{
    PeResourceFiles files;
    files.winPe = Utf8ToWide(resources.at(PePackageName(pePlus, kOnlinePackageSuffix)).file_name);
    files.boot = Utf8ToWide(resources.at("boot").file_name);
    // Counts the whole map, not just the two files picked above; PreparePE reports this number as
    // the finished file count.
    files.resourceCount = static_cast<int>(resources.size());
    return files;
}

OnlinePePreparation::OnlinePePreparation(IPeJobHost& host, PePreparationPaths paths, SelectedSystemImageInfo image,
                                         PeResourceFiles files, PeInstallation installation)
    : host_(host), paths_(std::move(paths)), image_(std::move(image)), files_(std::move(files)),
      installation_(std::move(installation))
{
}

bool OnlinePePreparation::Fail(const std::wstring& page)
{
    // A cancelled job ends silently. The result is false either way, so that a failing step can
    // end with "return Fail(...)".
    if (!host_.IsCancelled()) host_.ShowDownloadCommonError(page);
    return false;
}

void OnlinePePreparation::CopyProgramAndSettings()
{
    if (!ShellCopyPath(installation_.installRoot, paths_.workMain))
        OV_LOG_ERROR(L"拷贝主程序目录：{} 到 {} 失败", installation_.installRoot, paths_.workMain);

    const std::wstring configSource = JoinSettingsPath(installation_.dataFolder, kConfigIniName);
    const std::wstring appsetSource = JoinSettingsPath(installation_.dataFolder, L"appset.ini");
    const std::wstring configTarget = JoinPath(paths_.workConfig, kConfigIniName);
    const std::wstring appsetTarget = JoinPath(paths_.workConfig, L"appset.ini");
    // Old settings go before the copies, so that a failed copy does not leave an earlier run's
    // file looking like this run's.
    if (PathExistsNoRedirect(configTarget)) ShellDeletePath(configTarget);
    if (PathExistsNoRedirect(appsetTarget)) ShellDeletePath(appsetTarget);
    if (!ShellCopyPath(configSource, configTarget))
        OV_LOG_ERROR(L"拷贝文件：{} 到 {} 失败", configSource, configTarget);
    // Must follow the copy of config.ini, which would otherwise overwrite the id just written.
    SaveMachineIdToIni(configTarget, 1, installation_.currentUser);
    if (!ShellCopyPath(appsetSource, appsetTarget))
        OV_LOG_ERROR(L"拷贝文件：{} 到 {} 失败", appsetSource, appsetTarget);
}

namespace {

// An empty file. The installer in WinPE finds the work folder by this name,
// so a marker that is not there is a failure, not a detail.
bool WriteEmptyFile(const std::wstring& path)
{
    // CREATE_ALWAYS empties a file that is already there. The handle closes on return, leaving a
    // file of zero bytes.
    base::UniqueFileHandle file(CreateFileW(path_seam::ResolvePath(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) OV_LOG_LAST_ERROR(ui, err, "CreateFileW", path);
    return static_cast<bool>(file);
}

// The folder made afresh: a marker of an earlier run must not stay beside
// this run's.
bool RemakeFolder(const std::wstring& folder)
{
    // The result of the deletion is not looked at; the creation below alone decides success.
    if (IsDirectoryNoRedirect(folder)) DeleteDirectoryTree(folder);
    if (CreateDirectoryNoRedirect(folder)) return true;
    OV_LOG_LAST_ERROR(ui, err, "CreateDirectoryW", folder);
    return false;
}

}  // namespace

// Puts the same new name in both folders: a GUID {A} gives <workGuid>\{A} and <peGuid>\{A}. A
// cancel between the steps returns false without an error page, while a failed step shows one
// through Fail.
bool OnlinePePreparation::WriteMarkers()
{
    if (!RemakeFolder(paths_.workGuid)) {
        OV_LOG_ERROR(L"创建工作目录GUID文件失败：{}", paths_.workGuid);
        return Fail(L"创建工作目录GUID文件失败！");
    }
    // Kept in a member because PreparePE later passes it to the image customisation, which has to
    // get the very name used for the files.
    markerGuid_ = NewGuidString();
    if (!WriteEmptyFile(JoinPath(paths_.workGuid, markerGuid_))) {
        OV_LOG_ERROR(L"创建工作目录GUID文件失败：{}", paths_.workGuid);
        return Fail(L"创建工作目录GUID文件失败！");
    }
    if (host_.IsCancelled()) return false;
    if (!RemakeFolder(paths_.peGuid)) {
        OV_LOG_ERROR(L"创建系统分区GUID文件失败：{}", paths_.peGuid);
        return Fail(L"创建系统分区GUID文件失败！");
    }
    if (host_.IsCancelled()) return false;
    if (!WriteEmptyFile(JoinPath(paths_.peGuid, markerGuid_))) {
        OV_LOG_ERROR(L"创建系统分区GUID文件失败：{}", paths_.peGuid);
        return Fail(L"创建系统分区GUID文件失败！");
    }
    return true;
}

bool OnlinePePreparation::CopyWinPeFiles()
{
    const std::wstring wimSource = JoinPath(paths_.workPe, files_.winPe);
    const std::wstring wimTarget = JoinPath(paths_.peFolder, files_.winPe);
    const std::wstring bootSource = JoinPath(paths_.workPe, files_.boot);
    const std::wstring bootTarget = JoinPath(paths_.peFolder, files_.boot);
    // Both old files go before either new one arrives, so that a failed second copy does not leave
    // a new WIM beside an old boot file.
    if (PathExistsNoRedirect(wimTarget)) ShellDeletePath(wimTarget);
    if (PathExistsNoRedirect(bootTarget)) ShellDeletePath(bootTarget);
    if (host_.IsCancelled()) return false;
    if (!ShellCopyPath(wimSource, wimTarget)) {
        OV_LOG_ERROR(L"复制PE镜像到系统分区失败：源文件路径：{} 目标文件路径：{}", wimSource, wimTarget);
        return Fail(L"复制PE镜像到系统分区失败！");
    }
    if (host_.IsCancelled()) return false;
    if (!ShellCopyPath(bootSource, bootTarget)) {
        OV_LOG_ERROR(L"复制Boot.sdi到系统分区失败：源文件路径：{} 目标文件路径：{}", bootSource, bootTarget);
        return Fail(L"复制Boot.sdi到系统分区失败！");
    }
    // A cancel during the last copy counts too, so the customisation is not begun for a task that
    // is already over.
    return !host_.IsCancelled();
}

bool OnlinePePreparation::PreparePE()
{
    OV_LOG_INFO(L"开始准备PE");
    if (IsDirectoryNoRedirect(paths_.workMain)) DeleteDirectoryTree(paths_.workMain);
    if (host_.IsCancelled()) return false;
    CopyProgramAndSettings();
    if (host_.IsCancelled()) return false;
    if (!NetworkDriverBackup(host_).BackupNetworkDrivers(paths_.workDriver, image_)) return false;
    if (!WriteMarkers()) return false;
    if (!CopyWinPeFiles()) return false;

    // The job's runner: the customisation's tools run one at a time on it,
    // and each wait ends when the download task is cancelled.
    command_interaction::CommandInteractor runner([this] { return host_.IsCancelled(); });
    OnlinePeImageCustomizer customizer(host_, runner, installation_);
    // Works on the copy in the PE folder, which CopyWinPeFiles has just renewed from the download,
    // so each run starts from an image without an earlier run's changes.
    const bool customized =
        customizer.CustomizePEImage(JoinPath(paths_.peFolder, files_.winPe), paths_.workPe, markerGuid_, image_);
    // Taken before the result is checked, so that StagingFolder() also tells the folder of a
    // failed customisation.
    stage_ = customizer.StagingFolder();
    if (!customized) return false;

    host_.SetPreparationDone(files_.resourceCount);
    OV_LOG_INFO(L"PE准备完成");
    return true;
}

PePreparationJob::PePreparationJob(task_scheduler::Context& context, IPeJobHost& host, PePreparationPaths paths,
                                   SelectedSystemImageInfo image, PeResourceFiles files, PeInstallation installation)
{
    auto job = std::make_shared<OnlinePePreparation>(host, std::move(paths), std::move(image), std::move(files),
                                                     std::move(installation));
    // The lambda shares ownership of the worker and of the flag, so neither depends on this
    // object's members. The value 0 says nothing: success travels by the flag, which stays false
    // when PreparePE returns false or throws.
    future_ = context.RunAsync([job, success = success_]() -> std::any {
        if (job->PreparePE()) success->store(true);
        return 0;
    });
}

PePreparationJob::~PePreparationJob()
{
    // wait() and not get(): get() would rethrow the job's exception out of a destructor, which
    // ends the program.
    if (future_.valid()) future_.wait();
}

PePreparationJob::Outcome PePreparationJob::Wait()
{
    // The first call blocks and keeps any exception; a later call skips the future and gives the
    // same outcome again.
    if (!waited_) {
        waited_ = true;
        try {
            future_.get();
        } catch (...) {
            error_ = std::current_exception();
        }
    }
    // The exception is looked at first, since after a throw the flag is false as well and would
    // read as a plain failure.
    if (error_) return Outcome::Threw;
    return success_->load() ? Outcome::Succeeded : Outcome::Failed;
}
