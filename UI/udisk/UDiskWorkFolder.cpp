/*
 * Collects the fixed drives, lets the shared chooser pick one with the image name and package name
 * as input, and then creates the run's four subfolders below the chosen path.
 */
#include "UI/udisk/UDiskWorkFolder.h"

#include "BLL/RenewResources.h"
#include "UI/renew/WorkFolder.h"
#include "base/TextConvert.h"
#include "app/FileUtil.h"
#include "disk/Volumes.h"

#include <vector>

UDiskWorkFolder PrepareUDiskWorkFolder(const SelectedSystemImageInfo& image, bool pePlus,
                                       const std::function<bool()>& cancelled)
{
    UDiskWorkFolder folder;
    std::vector<FixedDriveInfo> drives;
    ListFixedDrives(drives);
    renew::WorkFolderRequest request;
    request.systemLetter = GetSystemDriveLetter();
    request.systemDriveLast = true;
    request.imageFileName = renew::ImageFileName(image.mirror);
    request.pePackageName = base::WideFromUtf8(PePackageName(pePlus, kUDiskPackageSuffix));
    request.cancelled = cancelled;
    const renew::WorkFolderChoice choice = renew::ChooseWorkFolder(drives, request);
    folder.path = choice.path;
    folder.cancelled = choice.cancelled;
    // Path and cancel state are copied before this test, so a caller also gets them when nothing
    // was found. From here found starts true, and one failed subfolder clears it.
    if (!choice.found) return folder;
    folder.found = true;
    // Each is tried, so the log names every one that cannot be made.
    for (const wchar_t* name : {L"pe", L"image", L"upgrades", L"driver"})
        if (!renew::EnsureDirectory(folder.path + L"\\" + name)) folder.found = false;
    return folder;
}
