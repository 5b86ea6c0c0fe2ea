/*
 * Fills a staging folder with the WinPE content in a fixed order, calling the workflow's
 * ContentSteps between the stages. Paths are recorded in ContentPaths just before they are needed,
 * so after a failure the caller can still see how far the run came. Each failure returns at once
 * and leaves the staging folder in place for the caller.
 */
#include "UI/renew/PeContentSequence.h"

#include "BLL/InstallSystemConfig.h"
#include "UI/renew/PeImageContent.h"
#include "app/FileUtil.h"
#include "app/Log.h"
#include "app/PathUtil.h"
#include "app/ProductSettings.h"
#include "base/TextConvert.h"

namespace pe_content {

bool EnsureFolder(const std::wstring& folder)
{
    return IsDirectoryNoRedirect(folder) || MakeDirectories(folder) == 0;
}

ContentFailure WriteContent(const ContentJob& job, ContentSteps& steps, ContentPaths& paths)
{
    // Clears what an earlier run left in a reused object. The GUID gives each run a staging folder
    // of its own.
    paths = ContentPaths{};
    paths.stage = JoinPath(job.workPe, NewGuidString());
    if (!base::ExactCodePageFromWide(CP_ACP, job.wim, paths.wimAnsi) ||
        !base::ExactCodePageFromWide(CP_ACP, paths.stage, paths.stageAnsi)) {
        OV_LOG_ERROR(L"路径无法用ANSI代码页准确表示，未执行命令：{} {}", job.wim, paths.stage);
        return ContentFailure::kNoExactPath;
    }
    if (!CreateDirectoryNoRedirect(paths.stage)) OV_LOG_LAST_ERROR(ui, err, "CreateDirectoryW", paths.stage);
    if (!steps.StagingFolderMade(paths)) return ContentFailure::kEnded;

    // Made only after the hook: when it mounts the WIM on the staging folder, these folders must
    // land inside the image, not beneath the mount.
    paths.identifierFolder = JoinPath(paths.stage, kIdentifierFolder);
    if (!EnsureFolder(paths.identifierFolder)) {
        OV_LOG_ERROR(L"创建唯一资源标识符目录失败：{}", paths.identifierFolder);
        return ContentFailure::kIdentifierFolder;
    }
    paths.wallpaperFolder = JoinPath(paths.stage, kWallpaperFolder);
    if (!EnsureFolder(paths.wallpaperFolder)) {
        OV_LOG_ERROR(L"创建PE背景图片目录失败：{}", paths.wallpaperFolder);
        return ContentFailure::kWallpaperFolder;
    }
    if (!steps.FoldersMade(paths)) return ContentFailure::kEnded;

    const std::wstring sellId = ReadProductSellId(JoinSettingsPath(job.dataFolder, kConfigIniName));
    const InstallSystemConfig config = MakeInstallSystemConfig(job.image, job.markerGuid, job.winPeRunType, sellId);
    const std::wstring identifier = JoinPath(paths.identifierFolder, kIdentifierName);
    if (!WriteInstallConfigFile(identifier, config)) {
        OV_LOG_ERROR(L"写入唯一资源标识符失败：{}", identifier);
        return ContentFailure::kIdentifier;
    }
    if (steps.Cancelled()) return ContentFailure::kEnded;

    steps.CopyingProgram();
    // The program's build follows the architecture of the chosen image, as already worked out for
    // the identifier.
    paths.programSource = PeProgramSource(job.installRoot, config.ArchType);
    paths.programTarget = JoinPath(paths.identifierFolder, kPeProgramName);
    // The image may already hold the program from an earlier run; it is removed so that the copy
    // does not meet an existing target.
    if (PathExistsNoRedirect(paths.programTarget)) ShellDeletePath(paths.programTarget);
    if (!ShellCopyPath(paths.programSource, paths.programTarget)) return ContentFailure::kProgram;
    if (steps.Cancelled()) return ContentFailure::kEnded;
    if (!steps.ProgramCopied(paths)) return ContentFailure::kEnded;

    // The returned count is not used, so missing pictures do not fail the sequence.
    WritePeWallpapers(job.resources, paths.wallpaperFolder);
    OV_LOG_INFO(L"正在取消挂载PE...");
    return ContentFailure::kNone;
}

}  // namespace pe_content
