/*
 * Puts WinPE on its partition and customises its wim in one of two ways, chosen once by whether
 * 7-Zip lies beside the program. The 7-Zip way works in local folders, adds the staged files to
 * the wim and then moves the result onto the drive. The DISM way unpacks straight onto the
 * partition, mounts the wim there and commits the changes by unmounting. In both,
 * pe_content::WriteContent does the middle part and calls back into this class, and EndStage
 * clears up once, however the run ends.
 */
#include "UI/udisk/UDiskPeOnDrive.h"

#include "BLL/RenewResources.h"
#include "UI/renew/PeImageContent.h"
#include "UI/renew/SevenZip.h"
#include "UI/udisk/PeStartupScript.h"
#include "app/FileUtil.h"
#include "app/Log.h"
#include "app/PathSeam.h"
#include "app/PathUtil.h"
#include "app/ProgramClock.h"
#include "app/StringUtil.h"
#include "base/Handles.h"
#include "disk/boot/DismImage.h"

#include <exception>

namespace udisk_make {

namespace {

using pe_content::ContentFailure;

constexpr wchar_t kWinPeFolder[] = L"winpe";
constexpr wchar_t kWimInUnpack[] = L"pe\\winpe.wim";
// Both tools are given ANSI paths, so a path that the code page cannot hold exactly is refused.
// This text is shown in the DISM way only.
constexpr wchar_t kNoExactPath[] = L"路径无法用ANSI代码页准确表示";

// Reads in pieces of 16 KB until no more bytes come. The result is empty both for an empty file
// and for one that cannot be opened, and the caller is not told which.
std::string ReadWholeFile(const std::wstring& path)
{
    const base::UniqueFileHandle file(CreateFileW(path_seam::ResolvePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    std::string bytes;
    if (!file) return bytes;
    char buffer[16384];
    DWORD got = 0;
    while (ReadFile(file.get(), buffer, sizeof(buffer), &got, nullptr) && got > 0) bytes.append(buffer, got);
    return bytes;
}

}  // namespace

UDiskPeOnDrive::UDiskPeOnDrive(MakeRun& run, command_interaction::CommandInteractor& runner, std::wstring markerGuid)
    : run_(run), runner_(runner), marker_(std::move(markerGuid))
{
}

UDiskPeOnDrive::~UDiskPeOnDrive()
{
    // Has work left only when something was thrown out of Run; after a normal return ended_ is set
    // and this does nothing.
    EndStage();
}

bool UDiskPeOnDrive::OnSevenZipProgress(int percent)
{
    run_.SetStagePercent(percent);
    // The result says whether to go on: it turns false once the make is cancelled.
    return !run_.Cancelled();
}

void UDiskPeOnDrive::SetStageProgress(int percent)
{
    run_.SetStagePercent(percent);
}

// Commits the mounted wim and fills failure, when given, with the text for the error page. With
// nothing mounted, as in the 7-Zip way, it simply succeeds.
bool UDiskPeOnDrive::UnmountPEImage(std::wstring* failure)
{
    if (!mounted_) return true;
    // Cleared before the attempt, so that after a failed unmount in Run the EndStage that follows
    // does not try it again.
    mounted_ = false;
    // Errors are caught here because EndStage also runs in the destructor, which an exception must
    // not leave.
    try {
        const int code = dism::DismUnmountImage(
            paths_.stageAnsi, [this](int p) { SetStageProgress(p); }, [this] { return run_.Cancelled(); });
        if (code == 0) {
            // Committed and unmounted: the mount folder is empty now, and
            // only an empty folder is removed.
            OV_WIN32_BOOL(ui, warn, paths_.stage, RemoveDirectoryW(path_seam::ResolvePath(paths_.stage).c_str()));
            return true;
        }
        // Ended for the cancel: the runner has said so, and the start-up
        // clears the mount it leaves.
        if (!run_.Cancelled()) OV_LOG_ERROR(L"卸载PE失败：{}，Dism退出码：{}", paths_.stage, code);
        if (failure) *failure = L"保存PE镜像失败，错误码：" + std::to_wstring(code);
    } catch (const std::exception& e) {
        OV_LOG_ERROR(L"卸载PE失败：{}", ExceptionTextToWide(e));
        if (failure) *failure = ExceptionTextToWide(e);
    }
    return false;
}

void UDiskPeOnDrive::EndStage()
{
    if (ended_) return;
    // Set before the work, so a second call, from the destructor after Run, returns at once.
    ended_ = true;
    // No text is asked for: the reason the run ended is reported elsewhere, and a failure here
    // only reaches the log.
    UnmountPEImage(nullptr);
    if (!sevenZipWay_) return;
    // Only the 7-Zip way's folders are local; the DISM way's unpack folder
    // is the WinPE partition itself.
    for (const std::wstring& folder : {paths_.stage, unpack_})
        if (!folder.empty() && IsDirectoryNoRedirect(folder)) {
            // A path is still empty when the run ended before the step that sets it, and is then
            // passed over. A folder that cannot be deleted leaves a warning and does not change
            // the result.
            const int code = ShellDeletePath(folder);
            if (code != 0) OV_LOG_WARN(L"删除目录：{} 失败，错误码：{}", folder, code);
        }
}

bool UDiskPeOnDrive::Run()
{
    const bool done = RunSteps();
    if (!done) {
        EndStage();
        return false;
    }
    // On the way to success a commit that fails ends the make: the drive
    // would boot a WinPE without its identifier.
    std::wstring failure;
    // The commit must be tried here and not left to EndStage, which would drop its failure and let
    // the make go on. In the 7-Zip way nothing is mounted and this passes straight through.
    if (!UnmountPEImage(&failure)) {
        run_.CommonError(failure);
        EndStage();
        return false;
    }
    EndStage();
    return true;
}

bool UDiskPeOnDrive::RunSevenZipCommand(const std::optional<std::string>& command, const std::wstring& what)
{
    // No command means that it came out too long to run. The second parameter is used just for
    // this log line.
    if (!command) {
        OV_LOG_ERROR(L"命令过长，未执行：7z.exe {}", what);
        run_.Fail(MakeFailure::kModifyPE);
        return false;
    }
    const ToolCommandResult result = seven_zip::Run(runner_, *command);
    if (result.outcome != ToolCommandResult::Outcome::Ended) {
        if (!run_.Cancelled()) OV_LOG_ERROR(L"命令{}执行失败!", AnsiToWide(*command));
        // Called on a cancel as well; only the log line is held back then.
        run_.Fail(MakeFailure::kModifyPE);
        return false;
    }
    // Every code but 0 is a failure, including 7-Zip's 1, which is only a warning.
    if (result.exitCode != 0) {
        if (!run_.Cancelled()) OV_LOG_ERROR(L"命令{}执行失败! 退出码：{}", AnsiToWide(*command), result.exitCode);
        run_.Fail(MakeFailure::kModifyPE);
        return false;
    }
    return true;
}

bool UDiskPeOnDrive::WriteStartupScript(const std::wstring& script)
{
    // The old text must be read completely before the next line opens the same file, because
    // CREATE_ALWAYS empties it.
    const std::string bytes = pe_startup_script::WithProductLine(ReadWholeFile(script));
    const base::UniqueFileHandle file(CreateFileW(path_seam::ResolvePath(script).c_str(), GENERIC_WRITE, 0, nullptr,
                                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    // A short write counts as a failure too. The flush comes before the wim is committed or packed
    // with this file in it.
    if (!file || !WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size() || !FlushFileBuffers(file.get())) {
        OV_LOG_ERROR(L"写入产品名失败：{} 错误码：{}", script, GetLastError());
        return false;
    }
    return true;
}

bool UDiskPeOnDrive::RunSteps()
{
    const UDiskMakeInput& in = run_.input;
    const std::wstring archive = JoinPath(WorkPe(), run_.ResourceFile(PePackageName(in.pePlus, kUDiskPackageSuffix)));
    // Must be set before the table is built: the drive check of the unpack row and the two extra
    // rows depend on it, and the steps and EndStage read it later.
    sevenZipWay_ = seven_zip::IsBesideProgram(in.installation.programFolder);
    using enum OnFailure;
    std::vector<MakeStep> steps = {
        {.log = L"提取WinPE压缩包...",
         .status = MakeStatus::kExtractingPE,
         .action = [&] { return FindPackage(archive); },
         .failure = MakeFailure::kPEImageNotFound,
         .onFailure = kFail},
        // The DISM way unpacks straight onto the WinPE partition.
        {.writesDrive = !sevenZipWay_,
         .action = [&] { return Unpack(archive); },
         .failure = MakeFailure::kExtractPE,
         .onFailure = kFatal},
        {.action = [this] { return FindWim(); }, .failure = MakeFailure::kPEImageNotFound, .onFailure = kFatal},
        {.log = L"挂载WinPE...", .status = MakeStatus::kMountingPE, .action = [this] { return WriteContent(); }},
    };
    // The wim is changed while it is still local, and only the finished files go to the drive. The
    // order is fixed, since the move takes the wim away from the path the first row uses.
    if (sevenZipWay_) {
        steps.push_back({.action = [this] { return AddStagingFolderToWim(); }});
        steps.push_back({.writesDrive = true,
                         .action = [this] { return MoveOntoDrive(); },
                         .failure = MakeFailure::kCopyPE,
                         .onFailure = kFatal});
    }
    return run_.RunSteps(steps);
}

std::wstring UDiskPeOnDrive::WorkPe() const
{
    return JoinPath(run_.input.workFolder, L"pe");
}

bool UDiskPeOnDrive::FindPackage(const std::wstring& archive)
{
    // Checked ahead of the unpack, so that a missing package is reported as such and not as a
    // failed extraction.
    if (PathExistsNoRedirect(archive)) return true;
    if (!run_.Cancelled()) OV_LOG_ERROR(L"无法找到PE镜像文件：{}", archive);
    return false;
}

bool UDiskPeOnDrive::Unpack(const std::wstring& archive)
{
    if (sevenZipWay_) {
        unpack_ = JoinPath(WorkPe(), kWinPeFolder);
        // Files left by an earlier unpack must go, because MoveOntoDrive later moves everything in
        // this folder onto the drive.
        if (IsDirectoryNoRedirect(unpack_)) ShellDeletePath(unpack_);
    } else {
        unpack_ = run_.input.peRoot;
    }
    const DWORD unpacked = seven_zip::RunSevenZipExtractAll(
        archive, unpack_, [this](int p) { return OnSevenZipProgress(p); }, [this] { return run_.Cancelled(); });
    if (unpacked == 0) return true;
    if (!run_.Cancelled()) OV_LOG_ERROR(L"解压PE镜像：{} 到 {} 失败，错误码：{}", archive, unpack_, unpacked);
    return false;
}

bool UDiskPeOnDrive::FindWim()
{
    // Lies in the local folder in the 7-Zip way and on the WinPE partition itself in the DISM way,
    // where it is mounted and changed in place.
    wim_ = JoinPath(unpack_, kWimInUnpack);
    if (PathExistsNoRedirect(wim_)) return true;
    if (!run_.Cancelled()) OV_LOG_ERROR(L"无法找到PE镜像文件：{}", wim_);
    return false;
}

bool UDiskPeOnDrive::WriteContent()
{
    // Opens the stage of the WinPE changes; the second call, after success, opens that of the
    // commit.
    run_.stages.NextFile();
    const UDiskMakeInput& in = run_.input;
    const std::wstring workPe = WorkPe();
    const pe_content::ContentJob job{wim_,
                                     workPe,
                                     in.image,
                                     marker_,
                                     pe_content::kUDiskRunType,
                                     in.installation.installRoot,
                                     in.installation.dataFolder,
                                     in.installation.resources};
    // Fills paths_, which the later pack, unmount and cleanup work from. The table row for this
    // step names no failure, so each case has to report its own reason.
    switch (pe_content::WriteContent(job, *this, paths_)) {
    case ContentFailure::kNone:
        run_.stages.NextFile();
        return true;
    case ContentFailure::kEnded:
        // Nothing is reported here, because the callbacks below give their own reason before they
        // return false.
        break;
    case ContentFailure::kNoExactPath:
        if (sevenZipWay_)
            run_.Fail(MakeFailure::kModifyPE);
        else
            run_.CommonError(kNoExactPath);
        break;
    case ContentFailure::kIdentifierFolder:
    case ContentFailure::kIdentifier:
        run_.Fatal(MakeFailure::kCreateIdentifier);
        break;
    case ContentFailure::kWallpaperFolder:
        run_.Fatal(MakeFailure::kCreateWallpaperDir);
        break;
    case ContentFailure::kProgram:
        OV_LOG_ERROR(L"复制PE程序失败！源路径：{} 目标路径：{}", paths_.programSource, paths_.programTarget);
        run_.Fatal(MakeFailure::kCopyPE);
        break;
    }
    return false;
}

bool UDiskPeOnDrive::StagingFolderMade(const pe_content::ContentPaths& paths)
{
    // The 7-Zip way stages into an ordinary folder. The DISM way mounts the wim on it, so that
    // files written there become part of the image when it is committed.
    if (!sevenZipWay_) {
        try {
            const int code = dism::DismMountImage(
                paths.wimAnsi, paths.stageAnsi, [this](int p) { SetStageProgress(p); },
                [this] { return run_.Cancelled(); });
            if (code != 0) {
                if (!run_.Cancelled()) OV_LOG_ERROR(L"Dism MountImage失败，退出码：{}", code);
                run_.CommonError(L"挂载PE镜像失败，错误码：" + std::to_wstring(code));
                return false;
            }
        } catch (const std::exception& e) {
            OV_LOG_ERROR(L"Dism MountImage失败，原因：{}", ExceptionTextToWide(e));
            run_.CommonError(ExceptionTextToWide(e));
            return false;
        }
        // Set only after a mount that worked, so a failed one is not unmounted, while any later
        // failure leaves the unmount to EndStage.
        mounted_ = true;
    }
    run_.SetStagePercent(100);
    return true;
}

bool UDiskPeOnDrive::FoldersMade(const pe_content::ContentPaths& paths)
{
    // ProgramCopied later writes the start-up script into this folder, so it has to exist by then.
    const std::wstring scriptFolder = JoinPath(paths.stage, pe_startup_script::kScriptFolder);
    if (!pe_content::EnsureFolder(scriptFolder)) {
        OV_LOG_ERROR(L"创建PE系统System32目录失败：{}", scriptFolder);
        run_.Fatal(MakeFailure::kCreateSystem32Dir);
        return false;
    }
    OV_LOG_TRACE(L"创建资源标识符...");
    run_.Status(MakeStatus::kGeneratingIdentifier);
    ClockWait(500);
    return true;
}

void UDiskPeOnDrive::CopyingProgram()
{
    OV_LOG_TRACE(L"拷贝PE程序...");
}

bool UDiskPeOnDrive::ProgramCopied(const pe_content::ContentPaths& paths)
{
    // The script is extended, not replaced, so its present text is needed. The DISM way finds it
    // in the mounted image; the 7-Zip way first has to extract it from the wim into the staging
    // folder.
    if (sevenZipWay_ &&
        !RunSevenZipCommand(seven_zip::ExtractStartupScriptCommand(paths.wimAnsi, paths.stageAnsi),
                            L"x " + wim_ + L" -o" + paths.stage))
        return false;
    const std::wstring script =
        JoinPath(JoinPath(paths.stage, pe_startup_script::kScriptFolder), pe_startup_script::kScriptName);
    if (!WriteStartupScript(script)) {
        run_.Fail(MakeFailure::kWriteProductName);
        return false;
    }
    return true;
}

bool UDiskPeOnDrive::AddStagingFolderToWim()
{
    // Adds what is in the staging folder, not the folder itself, so the files land at their places
    // from the root of the image. The edited start-up script replaces the one in the wim.
    return RunSevenZipCommand(seven_zip::AddFolderContentsCommand(paths_.wimAnsi, paths_.stageAnsi),
                              L"a " + wim_ + L" " + paths_.stage + L"\\*");
}

bool UDiskPeOnDrive::MoveOntoDrive()
{
    const std::wstring& peRoot = run_.input.peRoot;
    if (ShellMovePath(JoinPath(unpack_, L"*"), peRoot)) return true;
    // After a failed move the customised wim is deleted at once if it is still there; EndStage
    // removes the rest of the unpack folder.
    if (PathExistsNoRedirect(wim_)) DeleteFileNoRedirect(wim_);
    OV_LOG_ERROR(L"复制PE程序失败！移动 {} 到 {} 失败", unpack_, peRoot);
    return false;
}

}  // namespace udisk_make
