#pragma once
// The removable-drive scan: which disks the program offers for turning into
// a boot drive. USB mass-storage disks, card readers and virtual disks are
// kept; internal disks, the system disk, empty readers, tiny devices, the
// Windows Sandbox disk and Dev Drives are dropped, each with the reason in
// the disk log. The device tree is read through disk::DeviceTree(); the
// scan's steps are in disk/DriveScanSteps.h.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "disk/DriveLayout.h"

struct RemovableDriveInfo {
    std::string deviceInstanceId;  // "<N/A>" when it cannot be read
    std::string displayName;
    std::string listText;     // at most 127 bytes: "E:F: | 14.45GB | name"
    std::string volumeLabel;  // "NO_LABEL" when there is none
    std::string hubPath;      // empty unless the hub answered
    int driveIndex = 0;
    int hubPort = 0;
    uint64_t diskSizeBytes = 0;
    std::vector<char> driveLetters;
    // Who the drive was when it was listed: the destructive steps compare
    // with it, never with the letters (which the preparation changes).
    DriveIdentity identity{};
};

// The facts the hub gives about one USB device.
struct UsbDeviceFacts {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    int speed = 0;           // index into the speed names, 0 = unknown
    int lowerSpeedNote = 0;  // 1: USB 3.0 device slower, 2: USB 3.1
    int port = 0;
};

constexpr char kInstanceIdUnavailable[] = "<N/A>";
constexpr size_t kMaxListedDrives = 64;

bool EnumRemovableDrives(std::vector<RemovableDriveInfo>& drives);
bool QueryUsbPortInfo(const char* hubPath, const char* deviceId, UsbDeviceFacts* facts);
// `letters` takes 27 characters; `label` points to a per-thread text valid
// until the next call, or to "NO_LABEL".
bool GetDriveLettersAndLabel(int driveIndex, char* letters, const char** label);

// The instance id of the disk device whose disk number is `diskNumber`, read
// from the device tree: "<N/A>" when the device is there but its id cannot
// be read, empty when no disk device has that number.
std::string LookUpDiskInstanceId(uint32_t diskNumber);
