#include "UI/online/OnlinePeImageCustomizer.h"

#include "UI/renew/PeImageContent.h"
#include "UI/renew/SevenZip.h"
#include "app/CommandInteractor.h"
#include "app/FileUtil.h"
#include "app/Log.h"
#include "app/PathUtil.h"
#include "app/ProductConstants.h"
#include "app/ProductSettings.h"
#include "app/ScopeGuard.h"
#include "app/StringUtil.h"
#include "base/TextConvert.h"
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

bool OnlinePeImageCustomizer::Fail(const std::wstring& page)
{
    if (!host_.IsCancelled()) host_.ShowDownloadCommonError(page);
    return false;
}

int OnlinePeImageCustomizer::UnmountPEImage()
{
    if (!mounted_) return 0;
    mounted_ = false;
    return dism::DismUnmountImage(stageAnsi_, nullptr, [this] { return host_.IsCancelled(); });
}

bool OnlinePeImageCustomizer::CustomizePEImage(const std::wstring& wim, const std::wstring& workPe,
                                               const std::wstring& markerGuid, const SelectedSystemImageInfo& image)
{
    OV_LOG_INFO(L"正在挂载PE...");
    stage_ = JoinPath(workPe, NewGuidString());
    mounted_ = false;
    // The WIM's name comes from the service; a look-alike of it in the code
    // page would name another file, or end the quoted argument and add
    // switches of its own.
    if (!base::ExactCodePageFromWide(CP_ACP, wim, wimAnsi_) ||
        !base::ExactCodePageFromWide(CP_ACP, stage_, stageAnsi_)) {
        OV_LOG_ERROR(L"路径无法用ANSI代码页准确表示，未执行命令：{} {}", wim, stage_);
        return Fail(kModifyFailed);
    }
    if (!CreateDirectoryNoRedirect(stage_)) OV_LOG_LAST_ERROR(ui, err, "CreateDirectoryW", stage_);
    const bool sevenZip = seven_zip::IsBesideProgram(installation_.programFolder);
    if (!sevenZip) {
        // Throws when no dism.exe is found; nothing is mounted then.
        const int code = dism::DismMountImage(wimAnsi_, stageAnsi_, nullptr, [this] { return host_.IsCancelled(); });
        if (code != 0) {
            if (!host_.IsCancelled()) OV_LOG_ERROR(L"挂载PE失败：{} 到 {}，Dism退出码：{}", wim, stage_, code);
            return Fail(kModifyFailed);
        }
        mounted_ = true;
    }
    // Every end from here on leaves no image mounted; on a failure what was
    // written is committed anyway, as an unmount without it would be lost
    // work, and the failure is what the user sees.
    CScopeGuard unmount([this] {
        try {
            if (mounted_) UnmountPEImage();
        } catch (const std::exception& e) {
            OV_LOG_ERROR("卸载PE失败：{}", e.what());
        }
    });

    const std::wstring identifierFolder = JoinPath(stage_, pe_content::kIdentifierFolder);
    if (!IsDirectoryNoRedirect(identifierFolder) && MakeDirectories(identifierFolder) != 0) {
        OV_LOG_ERROR(L"创建唯一资源标识符目录失败：{}", identifierFolder);
        return Fail(L"创建唯一资源标识符目录失败！");
    }
    const std::wstring wallpaperFolder = JoinPath(stage_, pe_content::kWallpaperFolder);
    if (!IsDirectoryNoRedirect(wallpaperFolder) && MakeDirectories(wallpaperFolder) != 0) {
        OV_LOG_ERROR(L"创建PE背景图片目录失败：{}", wallpaperFolder);
        return Fail(L"创建PE背景图片目录失败！");
    }
    if (host_.IsCancelled()) return false;

    const std::wstring sellId =
        pe_content::ReadProductSellId(JoinSettingsPath(installation_.dataFolder, kConfigIniName));
    const InstallSystemConfig config =
        pe_content::MakeInstallSystemConfig(image, markerGuid, pe_content::kOnlineRunType, sellId);
    const std::wstring identifier = JoinPath(identifierFolder, pe_content::kIdentifierName);
    if (!WriteInstallConfigFile(identifier, config)) {
        OV_LOG_ERROR(L"写入唯一资源标识符失败：{}", identifier);
        return Fail(kModifyFailed);
    }
    if (host_.IsCancelled()) return false;

    const std::wstring programSource = pe_content::PeProgramSource(installation_.installRoot, config.ArchType);
    const std::wstring programTarget = JoinPath(identifierFolder, pe_content::kPeProgramName);
    if (PathExistsNoRedirect(programTarget)) ShellDeletePath(programTarget);
    if (!ShellCopyPath(programSource, programTarget)) {
        OV_LOG_ERROR(L"复制PE程序失败：源路径：{} 目标路径：{}", programSource, programTarget);
        return Fail(L"复制PE程序失败！");
    }
    if (host_.IsCancelled()) return false;

    pe_content::WritePeWallpapers(installation_.resources, wallpaperFolder);

    OV_LOG_INFO(L"正在取消挂载PE...");
    if (sevenZip) {
        for (const char* tree : {"Program Files", "Windows"}) {
            const std::optional<std::string> command = seven_zip::AddFolderCommand(wimAnsi_, stageAnsi_ + "\\" + tree);
            if (!command) {
                OV_LOG_ERROR(L"命令过长，未执行：7z.exe a {} {}", wim, JoinPath(stage_, AnsiToWide(tree)));
                return Fail(kModifyFailed);
            }
            const ToolCommandResult run = seven_zip::Run(runner_, *command);
            if (run.outcome != ToolCommandResult::Outcome::Ended) {
                if (!host_.IsCancelled()) OV_LOG_ERROR(L"命令{}执行失败!", AnsiToWide(*command));
                return Fail(kModifyFailed);
            }
            if (run.exitCode != 0) {
                if (!host_.IsCancelled())
                    OV_LOG_ERROR(L"命令{}执行失败! 退出码：{}", AnsiToWide(*command), run.exitCode);
                return Fail(kModifyFailed);
            }
        }
        return true;
    }
    const int code = UnmountPEImage();
    if (code != 0) {
        if (!host_.IsCancelled()) OV_LOG_ERROR(L"提交PE失败：{}，Dism退出码：{}", stage_, code);
        return Fail(kModifyFailed);
    }
    return true;
}
