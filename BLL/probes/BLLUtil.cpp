/*
 * Finds the partition style behind a drive letter by going from the letter to its volume, from
 * there to the disk number and then to that disk's layout. Each step needs the one before it, and
 * the first failure ends the chain with 2.
 */
#include "disk/DiskHandle.h"
#include "base/SubsystemLog.h"
#include "BLL/probes/BLLUtil.h"

#include <windows.h>

#include <cstdio>

#include "disk/DiskSystem.h"
#include "disk/DriveLayout.h"
#include "BLL/probes/HardwareProbes.h"
#include "app/Log.h"
#include "disk/Volumes.h"

namespace BLLUtil {

int GetPartitionFromDiskLetter(char letter)
{
    uint64_t offset = 0;
    if (!GetLetterPartitionOffset(letter, &offset)) {
        OV_LOG_ERROR(L"获取分区起始偏移量失败");
        return 2;
    }
    char path[8];
    snprintf(path, sizeof(path), "\\\\.\\%c:", letter);
    disk::UniqueDiskHandle volume(OpenVolumeUtf8(path));
    if (!volume) {
        OV_LOG_LAST_ERROR(bll, err, "CreateFileW", path);
        OV_LOG_ERROR(L"打开系统目录失败, err: {}", static_cast<unsigned long>(GetLastError()));
        return 2;
    }
    char root[4] = {letter, ':', '\\', '\0'};
    const int diskNumber = GetVolumeDiskNumber(volume.get(), root);
    volume.reset();
    DriveLayoutInfo info{};
    // A negative disk number stops here before the sum is made; disk 1 is passed on as 0x81.
    if (diskNumber < 0 || !AnalyzeDriveLayout(0x80 + diskNumber, &info)) {
        OV_LOG_ERROR(L"无法获取设备的分区信息");
        return 2;
    }
    return info.partitionStyle;
}

}  // namespace BLLUtil
