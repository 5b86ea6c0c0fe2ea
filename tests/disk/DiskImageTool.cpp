// Runs the product's partitioning and boot-record code on an image file
// through the virtual disk driver, so that host tools can check the result.
//
//   disk_image_tool pe|single <image> <sector size> <file-system index>
//   disk_image_tool boot <image> <sector size> <folder holding ovmbr.dat>
//   disk_image_tool fat32 <image> <sector size> <label>
//       one data partition, formatted by the direct FAT32 writer
//   disk_image_tool format <image> <sector size> <label>
//       the first partition of an image laid out already, formatted by the
//       direct FAT32 writer and nothing else, then the image flushed to disk
//       (for scripts/bench-fat32.sh; prints format_ms=, the format and the
//       flush timed from inside)
//
// Exit code 0 on success; the disk log goes to standard error.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/Handles.h"
#include "base/TextConvert.h"
#include "disk/BootRecords.h"
#include "disk/DiskIo.h"
#include "disk/DiskSystem.h"
#include "disk/DriveLayout.h"
#include "disk/Formatting.h"
#include "tests/disk/VirtualDeviceTree.h"
#include "tests/disk/VirtualDisk.h"
#include "disk/DiskHandle.h"

int wmain(int argc, wchar_t** argv)
{
    if (argc != 5) {
        fprintf(stderr,
                "usage: disk_image_tool pe|single|boot|fat32|format <image> <sector size> <fs index|folder|label>\n");
        return 2;
    }
    const std::wstring command = argv[1];
    disktest::VirtualDiskSystem vds;
    disktest::VirtualDiskOptions options;
    options.imagePath = argv[2];
    options.sectorSize = static_cast<uint32_t>(_wtoi(argv[3]));
    vds.AddDisk(1, options);
    disktest::ScopedDiskSystem scope(&vds);
    // The image is no device of the host's tree.
    disktest::VirtualDeviceTree noDevices;
    disktest::ScopedDeviceTree treeScope(&noDevices);
    disk::SetDiskLogSink([](const std::string& line) { fprintf(stderr, "%s\n", line.c_str()); });

    DriveLayoutInfo info{};
    AnalyzeDriveLayout(0x81, &info);
    disk::UniqueDiskHandle driveOwner(OpenPhysicalDrive(0x81, 1, 1, 0));
    if (!driveOwner) return 3;
    const HANDLE drive = driveOwner.get();
    bool ok = false;
    if (command == L"pe" || command == L"single" || command == L"fat32") {
        const int fs = command == L"fat32" ? FS_FAT32 : _wtoi(argv[4]);
        ok = EraseDiskEnds(drive, info.firstDataSector, static_cast<uint64_t>(info.diskSizeBytes), info.sectorSize,
                           info) &&
            ResetDiskToRaw(drive, info) &&
            (command == L"pe" ? CreatePeDataPartitionLayout(drive, &info, fs)
                              : CreateSinglePartitionLayout(drive, &info, fs));
        if (ok && command == L"fat32") {
            driveOwner.reset();  // the formatter opens the drive itself
            const std::string label = base::Utf8FromWide(argv[4]);
            LARGE_INTEGER frequency, start, end;
            QueryPerformanceFrequency(&frequency);
            QueryPerformanceCounter(&start);
            ok = FormatFat32Direct(0x81, info.partitions[0].offsetBytes, label.c_str(), &info);
            QueryPerformanceCounter(&end);
            // For the benchmark: the format alone, without the layout work.
            printf("format_ms=%.3f\n",
                   1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) /
                       static_cast<double>(frequency.QuadPart));
        }
    } else if (command == L"format") {
        driveOwner.reset();
        const std::string label = base::Utf8FromWide(argv[4]);
        LARGE_INTEGER frequency, start, end;
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&start);
        ok = info.partitionCount > 0 && FormatFat32Direct(0x81, info.partitions[0].offsetBytes, label.c_str(), &info);
        // On the disk as mkfs.fat leaves its volume: the host's fsync of the
        // image flushes what any handle of it wrote.
        const base::UniqueFileHandle image(CreateFileW(argv[2], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                       nullptr, OPEN_EXISTING, 0, nullptr));
        ok = ok && image && FlushFileBuffers(image.get());
        QueryPerformanceCounter(&end);
        printf("format_ms=%.3f\n",
               1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart));
    } else if (command == L"boot") {
        SetCurrentDirectoryW(argv[4]);
        ok = WriteProductMbr(drive, &info) && WriteSbrFromFile(drive, &info) == 0;
    }
    return ok ? 0 : 1;
}
