#include "UI/online/OnlineWorkFolder.h"

#include "BLL/RenewResources.h"
#include "UI/renew/WorkFolder.h"
#include "app/FileUtil.h"
#include "app/Log.h"
#include "app/StringUtil.h"
#include "app/WifiProfiles.h"
#include "disk/Volumes.h"

#include <algorithm>
#include <cctype>

namespace {

bool MakeSubfolder(const std::wstring& workFolder, const wchar_t* name)
{
    const std::wstring path = workFolder + L"\\" + name;
    const std::wstring n = name;
    if (n == L"driver" && PathExistsNoRedirect(path) && !IsDirectoryNoRedirect(path)) {
        // A file in the folder's place would make every driver download
        // fail; it is nothing of ours.
        const int code = ShellDeletePath(path);
        if (code != 0) OV_LOG_ERROR(L"删除文件：{} 失败，错误码：{}", path, code);
    }
    if (n == kWifiBackupFolderName) {
        // Emptied on every run: profiles of an earlier run must not be
        // restored on the new system.
        if (IsDirectoryNoRedirect(path)) {
            const int code = ShellDeletePath(path);
            if (code != 0) OV_LOG_ERROR(L"删除文件：{} 失败，错误码：{}", path, code);
        }
        if (CreateWifiBackupFolder(path)) return true;
        OV_LOG_ERROR(L"目录：{} 创建失败！Error: {}", path, GetLastError());
        return false;
    }
    return renew::EnsureDirectory(path);
}

}  // namespace

OnlineWorkFolders PrepareOnlineWorkFolders(const SelectedSystemImageInfo& image, bool pePlus)
{
    OnlineWorkFolders folders;
    const char system = static_cast<char>(std::toupper(static_cast<unsigned char>(GetSystemDriveLetter())));
    folders.peFolder = std::wstring(L"#:\\") + renew::kPeFolderName;

    std::vector<FixedDriveInfo> drives;
    ListFixedDrives(drives);
    renew::WorkFolderRequest request;
    request.systemLetter = system;
    request.skipEncrypted = true;
    request.imageFileName = renew::ImageFileName(image.mirror);
    request.pePackageName = Utf8ToWide(PePackageName(pePlus, kOnlinePackageSuffix));
    const renew::WorkFolderChoice choice = renew::ChooseWorkFolder(drives, request);
    folders.workFolder = choice.path;
    if (choice.noDrives) return folders;

    if (choice.found) {
        folders.found = true;
        // In the order the later steps expect; one failure does not stop
        // the others, and no other partition is tried.
        const wchar_t* order[] = {L"pe",     L"image", L"main",     L"config",
                                  L"driver", L"guid",  L"upgrades", kWifiBackupFolderName};
        for (const wchar_t* name : order)
            if (!MakeSubfolder(folders.workFolder, name)) folders.found = false;
    }

    const bool systemListed = std::any_of(drives.begin(), drives.end(), [system](const FixedDriveInfo& d) {
        return static_cast<char>(std::toupper(static_cast<unsigned char>(d.letter))) == system;
    });
    if (!systemListed) {
        // Without its drive the PE folder has no place, and a reinstall
        // could not boot into it.
        OV_LOG_ERROR(L"系统分区 {}: 不在固定磁盘中，无法创建PE目录", static_cast<wchar_t>(system));
        folders.found = false;
        return folders;
    }
    folders.peFolder[0] = static_cast<wchar_t>(system);
    if (!IsDirectoryNoRedirect(folders.peFolder) && !CreateDirectoryNoRedirect(folders.peFolder))
        OV_LOG_ERROR(L"目录：{} 创建失败！Error: {}", folders.peFolder, GetLastError());
    if (!SetAttributesNoRedirect(folders.peFolder, FILE_ATTRIBUTE_HIDDEN))
        OV_LOG_LAST_ERROR(ui, warn, "SetFileAttributesW", folders.peFolder);
    if (!renew::EnsureDirectory(folders.peFolder + L"\\guid")) folders.found = false;
    return folders;
}
