#pragma once
// Disks and their volumes and drive letters, and the questions the program
// asks about the computer's own disks (fixed drives, BitLocker, vendor
// partitions, file systems). Log lines go to the disk debug log.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

struct FixedDriveInfo {
    char letter;
    std::string root;            // "C:\\"
    std::string fileSystemName;  // empty when the query failed
    uint64_t totalBytes;
    uint64_t totalFreeBytes;
    uint32_t driveType;  // DRIVE_FIXED
};

// Volumes of a drive.
int GetVolumeDiskNumber(HANDLE h, const char* name);
std::string GetPartitionVolumeName(int driveIndex, uint64_t partitionOffset, bool trailingBackslash);
std::string GetPartitionDevicePath(int driveIndex, uint64_t partitionOffset, bool trailingBackslash);
// Null when the partition has no volume; INVALID_HANDLE_VALUE when it has one
// that could not be opened or locked.
HANDLE OpenPartitionVolume(int driveIndex, uint64_t partitionOffset, int lock, int write, int share);
bool WaitForVolume(int driveIndex, uint64_t partitionOffset);
bool DismountVolume(HANDLE hVolume);
bool MountVolumeAt(const char* mountPoint, const char* volumeName);

// Drive letters. `letters` takes at least 27 characters.
bool GetDiskDriveLetters(int driveIndex, char* letters);
char FindFreeDriveLetter();

// Computer-wide queries.
bool ListFixedDrives(std::vector<FixedDriveInfo>& drives);
// 1 BitLocker, 2 not BitLocker, 0 cannot tell. Only the first six characters
// of the path ("\\?\C:") are used.
uint32_t IsBitLockerVolume(const wchar_t* volumePath);
DWORD HasOemPartition(const wchar_t* volumePath, bool* hasOem);
DWORD GetPathDiskNumber(const wchar_t* volumePath, int* diskNumber);
bool GetLetterPartitionOffset(char letter, uint64_t* offset);
const char* DetectFileSystem(HANDLE hDisk, uint64_t offset);
