/*
 * Picks the partition for a reinstall's work folder and makes the folder there. ChooseWorkFolder
 * orders or filters the drives, tests them for file system, encryption and room, and stops at the
 * first whose folder exists afterwards. The room test rests on WorkFolderNeedBytes, which credits
 * the files an earlier run left behind. A drive that fails a test is passed over, and so is one
 * where the folder cannot be made.
 */
#include "UI/renew/WorkFolder.h"

#include "BLL/probes/HardwareProbes.h"
#include "app/FileUtil.h"
#include "app/Log.h"
#include "app/PathUtil.h"
#include "app/StringUtil.h"

#include <algorithm>
#include <cctype>

namespace renew {

namespace {

char Upper(char c)
{
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// system must already be upper case. The order is strict, as a sort needs: two entries for the
// system drive count as equal. With system C, the drives E, C, D become D, E, C.
bool SystemLast(const FixedDriveInfo& a, const FixedDriveInfo& b, char system)
{
    const bool aSystem = Upper(a.letter) == system;
    const bool bSystem = Upper(b.letter) == system;
    return !aSystem && (bSystem || Upper(a.letter) < Upper(b.letter));
}

uint64_t FileBytes(const std::wstring& path)
{
    return PathExistsNoRedirect(path) ? GetFileSizeByPath(path) : 0;
}

const wchar_t* BitLockerText(uint32_t state)
{
    return state == 1 ? L"True" : state == 2 ? L"False" : L"UnKnown";
}

}  // namespace

std::wstring WorkFolderPath(char letter)
{
    return std::wstring(1, static_cast<wchar_t>(static_cast<unsigned char>(letter))) + L":\\" + kWorkFolderName;
}

std::wstring ImageFileName(const SystemImageMirror& mirror)
{
    const std::wstring name = Utf8ToWide(mirror.mirror_md5 + "." + mirror.mirror_suffix);
    return IsPlainFileName(name) ? name : std::wstring();
}

uint64_t WorkFolderNeedBytes(const std::wstring& workFolder, const std::wstring& imageFileName,
                             const std::wstring& pePackageName)
{
    if (!IsDirectoryNoRedirect(workFolder)) return kWorkFolderSpaceBytes;
    uint64_t earlier = 0;
    if (!imageFileName.empty()) {
        const std::wstring image = workFolder + L"\\image\\" + imageFileName;
        // The complete image, else the download engine's partial file: one
        // of them, never both.
        earlier = PathExistsNoRedirect(image) ? GetFileSizeByPath(image) : FileBytes(image + L".xltd");
    }
    if (!pePackageName.empty()) earlier += FileBytes(workFolder + L"\\pe\\" + pePackageName);
    // The comparison keeps the unsigned subtraction from wrapping. A 5 GiB image and a 1 GiB PE
    // package leave a need of 2 GiB; files of 8 GiB or more leave 0.
    return earlier >= kWorkFolderSpaceBytes ? 0 : kWorkFolderSpaceBytes - earlier;
}

bool DriveHasRoomFor(const FixedDriveInfo& drive, uint64_t needBytes)
{
    return drive.totalFreeBytes > needBytes;
}

bool ComparePartitionsSystemLast(const FixedDriveInfo& a, const FixedDriveInfo& b)
{
    return SystemLast(a, b, Upper(GetSystemDriveLetter()));
}

WorkFolderChoice ChooseWorkFolder(std::vector<FixedDriveInfo> drives, const WorkFolderRequest& request)
{
    WorkFolderChoice choice;
    // The path is filled from the start and then follows the drives that reach the room test, so
    // it is set even when no drive qualifies; only found tells that the folder is there.
    choice.path = WorkFolderPath(request.systemLetter);
    if (drives.empty()) {
        OV_LOG_ERROR(L"没有可用分区");
        choice.noDrives = true;
        return choice;
    }
    const char system = Upper(request.systemLetter);
    if (request.systemDriveLast)
        std::stable_sort(drives.begin(), drives.end(), [system](const FixedDriveInfo& a, const FixedDriveInfo& b) {
            return SystemLast(a, b, system);
        });
    for (const FixedDriveInfo& drive : drives) {
        if (request.cancelled && request.cancelled()) {
            choice.cancelled = true;
            return choice;
        }
        if (!request.systemDriveLast && Upper(drive.letter) == system) continue;
        if (ToLowerNarrow(drive.fileSystemName) != "ntfs") continue;
        if (request.skipEncrypted) {
            const uint32_t state = IsBitLockerVolume(FormatVolumeRootPath(drive.letter).c_str());
            OV_LOG_INFO(L"Drive[{}:] 加密状态：{}", static_cast<wchar_t>(drive.letter), BitLockerText(state));
            // Only a definite 1 rules the drive out; one whose state is unknown stays a candidate.
            if (state == 1) continue;
        }
        const std::wstring path = WorkFolderPath(drive.letter);
        choice.path = path;
        const uint64_t need = WorkFolderNeedBytes(path, request.imageFileName, request.pePackageName);
        if (!DriveHasRoomFor(drive, need)) continue;
        // A failure is not final here: the directory test below decides, and if it fails the next
        // drive gets its turn.
        if (!IsDirectoryNoRedirect(path) && !CreateDirectoryNoRedirect(path))
            OV_LOG_ERROR(L"目录：{} 创建失败！Error: {}", path, GetLastError());
        // Hidden alone: a read-only or system flag of an earlier folder goes.
        if (!SetAttributesNoRedirect(path, FILE_ATTRIBUTE_HIDDEN))
            OV_LOG_LAST_ERROR(ui, warn, "SetFileAttributesW", path);
        if (IsDirectoryNoRedirect(path)) {
            choice.found = true;
            return choice;
        }
    }
    return choice;
}

bool EnsureDirectory(const std::wstring& path)
{
    if (IsDirectoryNoRedirect(path)) return true;
    if (CreateDirectoryNoRedirect(path)) return true;
    // Saved at once, because the directory test that follows may replace the last error.
    const DWORD error = GetLastError();
    // Made meanwhile by someone else counts as made.
    if (IsDirectoryNoRedirect(path)) return true;
    OV_LOG_ERROR(L"目录：{} 创建失败！Error: {}", path, error);
    return false;
}

}  // namespace renew
