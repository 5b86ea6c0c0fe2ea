/*
 * Rescans the removable drives for the chosen one, then asks Windows which disk each letter's
 * volume lies on, so a listed drive whose letter has moved still fails.
 */
#include "UI/udisk/UDiskDriveCheck.h"

#include "UI/dialogs/FormatTipDlg.h"
#include "app/Log.h"
#include "base/TextConvert.h"
#include "disk/Volumes.h"

#include <string>
#include <vector>

namespace {

// The cast matters: where char is signed, a stored 0xFF reads as -1 and would not equal the int
// 0xFF.
constexpr char kNoLetter = static_cast<char>(0xFF);
// A drive's index in the scan is its disk number above this.
constexpr int kDiskIndexBase = 0x80;

bool LetterOnDisk(char letter, int driveIndex)
{
    if (letter == kNoLetter) return true;
    const std::wstring volume = std::wstring(L"\\\\?\\") + static_cast<wchar_t>(letter) + L":";
    int number = -1;
    const DWORD error = GetPathDiskNumber(volume.c_str(), &number);
    if (error != 0) {
        OV_LOG_WARN(L"盘符{}:不可用，错误码：{}", static_cast<wchar_t>(letter), error);
        return false;
    }
    // Disk 2 gives 2 + 0x80 = 130, which must equal the scan's index. A failed query has already
    // returned false above.
    if (number + kDiskIndexBase != driveIndex) {
        OV_LOG_WARN(L"盘符{}:已不在所选U盘上（磁盘{}）", static_cast<wchar_t>(letter), number);
        return false;
    }
    return true;
}

}  // namespace

bool IsSelectedDrivePresent(const RemovableDriveInfo& selected, char peLetter, char dataLetter)
{
    std::vector<RemovableDriveInfo> drives;
    EnumRemovableDrives(drives);
    bool listed = false;
    for (const RemovableDriveInfo& d : drives)
        if (FormatTipDlg::IsChosenDriveListed(selected, d)) listed = true;
    if (!listed) {
        OV_LOG_WARN(L"检测不到所选U盘：{}", base::WideFromUtf8(selected.listText));
        return false;
    }
    return LetterOnDisk(dataLetter, selected.driveIndex) && LetterOnDisk(peLetter, selected.driveIndex);
}
