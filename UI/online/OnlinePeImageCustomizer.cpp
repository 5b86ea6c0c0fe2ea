/*
 * Writes the prepared content into the WIM in one of two ways, chosen once per run by whether
 * 7-Zip lies beside the program. CustomizePEImage hands the job to pe_content::WriteContent, which
 * works through the ContentSteps overrides, and ContentWritten turns its result into an error
 * page. The run then ends with a DISM commit or with two 7-Zip runs over the staging folder. The
 * member mounted_ links the steps: it is set by a successful mount, cleared by the unmount, and
 * tells the scope guard whether anything is left to do.
 */
#include "UI/online/OnlinePeImageCustomizer.h"

#include "UI/renew/PeImageContent.h"
#include "UI/renew/SevenZip.h"
#include "app/CommandInteractor.h"
#include "app/Log.h"
#include "app/PathUtil.h"
#include "app/ScopeGuard.h"
#include "app/StringUtil.h"
#include "disk/boot/DismImage.h"

#include <windows.h>

#include <exception>

namespace {

constexpr wchar_t kModifyFailed[] = L"修改PE内部数据失败！";

}  // namespace

OnlinePeImageCustomizer::OnlinePeImageCustomizer(IPeJobHost& host, command_interaction::CommandInteractor& runner,
                                                 PeInstallation installation)
    : host_(host), runner_(runner), installation_(std::move(installation))
{
}

// Returns false in every case, so a step can show its page and end in one statement.
bool OnlinePeImageCustomizer::Fail(const std::wstring& page)
{
    if (!host_.IsCancelled()) host_.ShowDownloadCommonError(page);
    return false;
}

int OnlinePeImageCustomizer::UnmountPEImage()
{
    if (!mounted_) return 0;
    // Cleared before the call, so an unmount that fails or throws is not tried a second time by
    // the scope guard.
    mounted_ = false;
    return dism::DismUnmountImage(paths_.stageAnsi, nullptr, [this] { return host_.IsCancelled(); });
}

bool OnlinePeImageCustomizer::StagingFolderMade(const pe_content::ContentPaths& paths)
{
    // With 7-Zip the items are written into a plain folder, so there is nothing to mount and
    // mounted_ stays false.
    if (sevenZip_) return true;
    // Throws when no dism.exe is found; nothing is mounted then.
    const int code =
        dism::DismMountImage(paths.wimAnsi, paths.stageAnsi, nullptr, [this] { return host_.IsCancelled(); });
    if (code != 0) {
        if (!host_.IsCancelled()) OV_LOG_ERROR(L"挂载PE失败：{} 到 {}，Dism退出码：{}", wim_, paths.stage, code);
        return Fail(kModifyFailed);
    }
    // Set only after exit code 0; a failed mount must not lead to an unmount.
    mounted_ = true;
    return true;
}

bool OnlinePeImageCustomizer::ContentWritten(pe_content::ContentFailure failure)
{
    using pe_content::ContentFailure;
    switch (failure) {
    case ContentFailure::kNone:
        return true;
    case ContentFailure::kEnded:
        // No page from here: StagingFolderMade shows its own before it returns false, and
        // FoldersMade returns false only on cancellation.
        return false;
    case ContentFailure::kNoExactPath:
    case ContentFailure::kIdentifier:
        return Fail(kModifyFailed);
    case ContentFailure::kIdentifierFolder:
        return Fail(L"创建唯一资源标识符目录失败！");
    case ContentFailure::kWallpaperFolder:
        return Fail(L"创建PE背景图片目录失败！");
    case ContentFailure::kProgram:
        OV_LOG_ERROR(L"复制PE程序失败：源路径：{} 目标路径：{}", paths_.programSource, paths_.programTarget);
        return Fail(L"复制PE程序失败！");
    }
    // Reached only by a value without a case above; it counts as a failure, without a page.
    return false;
}

bool OnlinePeImageCustomizer::CustomizePEImage(const std::wstring& wim, const std::wstring& workPe,
                                               const std::wstring& markerGuid, const SelectedSystemImageInfo& image)
{
    OV_LOG_INFO(L"正在挂载PE...");
    // These three members must be set before WriteContent, because StagingFolderMade reads
    // sevenZip_ and logs wim_ while that call runs. Setting them on each call keeps a second run
    // free of the first one's state.
    wim_ = wim;
    mounted_ = false;
    sevenZip_ = seven_zip::IsBesideProgram(installation_.programFolder);
    // Every end from here on leaves no image mounted; on a failure what was
    // written is committed anyway, as an unmount without it would be lost
    // work, and the failure is what the user sees.
    CScopeGuard unmount([this] {
        // This runs at scope exit, possibly while another exception is on its way out, so a DISM
        // exception is logged here and goes no further.
        try {
            if (mounted_) UnmountPEImage();
        } catch (const std::exception& e) {
            OV_LOG_ERROR("卸载PE失败：{}", e.what());
        }
    });
    // Filled by position, so the order must follow that of ContentJob.
    const pe_content::ContentJob job{wim,
                                     workPe,
                                     image,
                                     markerGuid,
                                     pe_content::kOnlineRunType,
                                     installation_.installRoot,
                                     installation_.dataFolder,
                                     installation_.resources};
    if (!ContentWritten(pe_content::WriteContent(job, *this, paths_))) return false;
    if (sevenZip_) return AddTreesWithSevenZip();
    // Committing here instead of leaving it to the guard lets the exit code decide the result. The
    // guard then finds mounted_ false and does nothing.
    const int code = UnmountPEImage();
    if (code != 0) {
        if (!host_.IsCancelled()) OV_LOG_ERROR(L"提交PE失败：{}，Dism退出码：{}", paths_.stage, code);
        return Fail(kModifyFailed);
    }
    return true;
}

bool OnlinePeImageCustomizer::AddTreesWithSevenZip()
{
    // 7-Zip stores a folder under its last name, so <stage>\Windows lands as "Windows" at the root
    // of the image. If the second run fails, the first tree is already in the WIM, yet the step
    // still returns false.
    for (const char* tree : {"Program Files", "Windows"}) {
        const std::optional<std::string> command =
            seven_zip::AddFolderCommand(paths_.wimAnsi, paths_.stageAnsi + "\\" + tree);
        if (!command) {
            OV_LOG_ERROR(L"命令过长，未执行：7z.exe a {} {}", wim_, JoinPath(paths_.stage, AnsiToWide(tree)));
            return Fail(kModifyFailed);
        }
        const ToolCommandResult run = seven_zip::Run(runner_, *command);
        // A run that did not end by itself has no exit code worth logging, so it is reported apart
        // from a nonzero one.
        if (run.outcome != ToolCommandResult::Outcome::Ended) {
            if (!host_.IsCancelled()) OV_LOG_ERROR(L"命令{}执行失败!", AnsiToWide(*command));
            return Fail(kModifyFailed);
        }
        if (run.exitCode != 0) {
            if (!host_.IsCancelled()) OV_LOG_ERROR(L"命令{}执行失败! 退出码：{}", AnsiToWide(*command), run.exitCode);
            return Fail(kModifyFailed);
        }
    }
    return true;
}
