#pragma once
// The steps of the removable-drive scan (EnumRemovableDrives), each on its
// own: the two maps the scan builds first (which hub each USB device hangs
// on, which storage service serves it), then per disk device: classify it,
// read its identity, match its hub, report its class, find its disk, and
// filter out what must not be offered. Each step writes its own lines to the
// disk log; together they write what the scan writes.

#include <windows.h>
#include <cfgmgr32.h>
#include <setupapi.h>

#include <cstdint>
#include <map>
#include <string>

#include "disk/RemovableDrives.h"

namespace drivescan {

// Upper-case device ID -> the interface path of the hub it hangs on.
using HubMap = std::map<std::string, std::string>;

constexpr size_t kServiceCount = 8;

// The IDs of every present device of the storage services, one multi-string,
// with where each service's part starts.
struct DeviceIdList {
    std::string ids;  // NUL-separated; empty when no service has a device
    size_t serviceStart[kServiceCount] = {};
};

// What the scan learns of one disk device before it looks at the disk.
struct DeviceFacts : UsbDeviceFacts {
    bool usb = false;
    bool generic = false;
    bool cardReader = false;
    bool uas = false;
    bool vhd = false;
    bool removable = false;
};

struct DeviceIdentity {
    std::string instanceId;   // "<N/A>" when it cannot be read
    std::string displayName;  // the friendly name, or the generic name
    std::string listName;     // what the list text shows after the size
    bool friendlyNameRead = false;
};

// How the device was tied to its USB device and hub.
struct HubMatch {
    std::string method;   // the log's "[ID]", "[GP]" or nothing
    std::string hubPath;  // set when the hub told the port
    bool portKnown = false;
};

// The disk behind a device's disk interface.
struct DeviceDisk {
    int driveIndex = -1;
    uint64_t sizeBytes = 0;
    char letters[27] = {};
    std::string label = "NO_LABEL";
};

HubMap MapHubChildren();
DeviceIdList ListServiceDeviceIds();

// The enumerator and hardware ID tell USB, generic storage, card reader and
// virtual disk; the removal policy tells removable. False (logged) when the
// enumerator cannot be read or is in neither table: the device is skipped.
bool ClassifyDevice(HDEVINFO set, SP_DEVINFO_DATA* device, DeviceFacts* facts);

// The instance id and the friendly name (UTF-8, at most 260 bytes).
DeviceIdentity ReadDeviceIdentity(HDEVINFO set, SP_DEVINFO_DATA* device);

// Finds the storage-service device that `device` hangs under and, through
// its hub, the port: sets UAS, the vendor and product IDs, the speed and the
// port in `facts`. Skipped for a virtual disk or an empty list.
HubMatch MatchHub(DEVINST device, const DeviceIdList& ids, const HubMap& hubs, DeviceFacts* facts);

// A UAS device's "... SCSI Disk Device" shows as "... UAS Device" (the
// list name keeps the name as read).
std::string UasDisplayName(const std::string& displayName);

// The "Found ..." line of the device's class; false when that class alone
// drops it (a device that is neither USB nor removable and has no IDs).
bool ReportDeviceClass(DeviceFacts* facts, const std::string& displayName, const std::string& method);

// Walks the device's disk interfaces to the first that opens as a disk with
// media, of 8 MiB or more, whose letters can be listed. False (logged) when
// the device is dropped on the way.
bool FindDeviceDisk(HDEVINFO set, SP_DEVINFO_DATA* device, DeviceDisk* disk);

// The drop tests on the found disk: a fixed generic-storage disk, a Dev
// Drive, the Windows Sandbox disk, the system disk (`systemLetter` the
// upper-case letter of the Windows folder).
bool PassesFilters(const DeviceFacts& facts, const DeviceDisk& disk, char systemLetter);

// "E:F: | 14.45GB | name", cut at 127 bytes.
std::string BuildListText(const char* letters, uint64_t sizeBytes, const std::string& name);

// The record of a drive that passed every step; its identity is read from
// the drive.
RemovableDriveInfo MakeRecord(const DeviceIdentity& identity, const DeviceFacts& facts, const HubMatch& match,
                              const DeviceDisk& disk);

// Shared with the instance-id look-up: the disk interface class, and the
// interface path of one interface of a device (empty after a failure, which
// is logged when `log` is set).
extern const GUID kDiskInterfaceClass;
std::string InterfacePath(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* data, bool log);

}  // namespace drivescan
