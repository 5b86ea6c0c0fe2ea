/*
 * Turns present disk devices from the Windows device tree into records of drives that can be
 * offered for selection, dropping those that fail a check. MapHubChildren and ListServiceDeviceIds
 * each take a snapshot of the USB side, and MatchHub searches both to tie a disk to its port. The
 * facts about one device gather in a DeviceFacts: ClassifyDevice sets the first flags, MatchHub
 * needs them and adds IDs, UAS and port data, then ReportDeviceClass and PassesFilters judge the
 * result. FindDeviceDisk supplies the drive index, size, letters and label that PassesFilters and
 * MakeRecord work from.
 */
#include "disk/DriveScanSteps.h"

#include <winioctl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/TextConvert.h"
#include "disk/DeviceTree.h"
#include "disk/DiskHandle.h"
#include "disk/DiskIo.h"
#include "disk/DiskSystem.h"
#include "disk/GptTypes.h"
#include "disk/Volumes.h"

using disk::DeviceTree;
using disk::DiskSystem;
using disk::UniqueDiskHandle;
using DevInfoList = disk::UniqueDeviceInfoList;

namespace drivescan {

const GUID kDiskInterfaceClass = {0x53F56307, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};

namespace {

const GUID kHubInterfaceClass = {0xF18A0E88, 0xC30C, 0x11D0, {0x88, 0x15, 0x00, 0xA0, 0xC9, 0x06, 0xBE, 0xD8}};
const GUID kMsReservedType = {0xE3C9E316, 0x0B5C, 0x4DB8, {0x81, 0x7D, 0xF9, 0x2D, 0xF0, 0x02, 0x15, 0xAE}};
const GUID kBasicDataType = {0xEBD0A0A2, 0xB9E5, 0x4433, {0x87, 0xC0, 0x68, 0xB6, 0xB7, 0x26, 0x99, 0xC7}};

// Storage-driver services; 1 to 3 drive card readers, 4 on are the UAS ones.
const char* const kUsbServices[kServiceCount] = {"USBSTOR",  "RTSUER",   "CMIUCR",    "EUCR",
                                                 "UASPSTOR", "VUSBSTOR", "ETRONSTOR", "ASUSSTPT"};
// Index into kUsbServices and also into serviceStart, where MatchHub looks up the offset at which
// the UAS IDs begin. Reordering the service table means changing this and the 1 to 3 range in
// ClassifyDevice.
constexpr int kUasServiceFirst = 4;
// Every entry from "SD" on is a card-reader driver.
const char* const kGenericEnumerators[] = {"SCSI",     "SD",       "PCISTOR", "RTSOR",    "JMCR",     "JMCF",
                                           "RIMMPTSK", "RIMSPTSK", "RISD",    "RIXDPTSK", "TI21SONY", "ESD7SK",
                                           "ESM7SK",   "O2MD",     "O2SD",    "VIACR",    "GLREADER"};
// The closing underscore matters: ClassifyDevice also tries each marker with that last character
// replaced by an ampersand.
const char* const kCardReaderMarkers[] = {"_SD_", "_SDHC_",  "_SDXC_",      "_MMC_",
                                          "_MS_", "_MSPro_", "_xDPicture_", "_O2Media_"};
// Searched for as case-sensitive substrings of the hardware ID, so the runs of underscores must
// stay exact.
const char* const kVirtualDiskMarkers[] = {"Arsenal_________Virtual_", "KernSafeVirtual_________",
                                           "Msft____Virtual_Disk____", "VMware__VMware_Virtual_S"};
// Indexed by DeviceFacts::speed. ReportDeviceClass turns 6 and above into 0 before the lookup, so
// that limit has to follow the length of this table.
const char* const kSpeedNames[] = {"USB", "USB 1.0", "USB 1.1", "USB 2.0", "USB 3.0", "USB 3.1"};

constexpr uint64_t kMinDiskBytes = 8ULL * 1024 * 1024;
// 5 * 2^32 bytes, which is 20 GiB.
constexpr uint64_t kDevDriveMinBytes = 0x500000000ULL;
constexpr size_t kMaxListTextBytes = 127;
constexpr char kGenericName[] = "USB Storage Device (Generic)";

// Works on its own copy, so the caller's text keeps its case. MatchHub needs it because the keys
// of the hub map are upper case.
std::string Upper(std::string s)
{
    UpperCaseInPlace(s.data());
    return s;
}

// A text shorter than the prefix fails, because its terminator differs from the prefix character
// at that place.
bool StartsWithI(const std::string& s, const char* prefix)
{
    return _strnicmp(s.c_str(), prefix, strlen(prefix)) == 0;
}

// The limit counts UTF-8 bytes, not characters.
std::string WideToUtf8(const wchar_t* w, size_t maxBytes)
{
    std::string s = base::Utf8FromWide(w);
    if (s.size() > maxBytes) s.resize(maxBytes);
    return s;
}

// Vendor and product from an ID such as USB\VID_0781&PID_5567\...: after the
// first backslash each underscore starts a hexadecimal number.
void ParseVidPid(const std::string& id, DeviceFacts* facts)
{
    const size_t slash = id.find('\\');
    if (slash == std::string::npos) return;
    int found = 0;
    for (size_t i = slash + 1; i < id.size() && found < 2; ++i) {
        if (id[i] != '_') continue;
        // strtoul stops at the first character that is no hexadecimal digit, so "0781&PID_5567"
        // yields 0x0781. The first number goes into both fields and the second then replaces
        // productId, leaving 0x0781 and 0x5567 for the example above. The loop ends after two
        // numbers, so underscores in the instance part are not reached.
        const auto value = static_cast<uint16_t>(strtoul(id.c_str() + i + 1, nullptr, 16));
        if (found == 0) facts->vendorId = value;
        facts->productId = value;
        ++found;
    }
}

// `first` is the first child of the node named by `id`. GetSibling moves on from there one node at
// a time, so the answer is whether `device` is among the children from `first` on; deeper
// descendants are not looked at.
bool SameNodeOrSibling(DEVINST first, DEVINST device, const char* id)
{
    if (first == device) return true;
    DEVINST node = first;
    while (DeviceTree().GetSibling(&node, node, 0) == CR_SUCCESS) {
        if (node == device) {
            disk_log_printf("NOTE: Matched instance from sibling for '%s'", id);
            return true;
        }
    }
    return false;
}

// Dev Drives live on virtual disks: GPT, MSR plus a basic-data partition of
// 20 GiB or more holding ReFS.
bool IsDevDrive(int driveIndex)
{
    // A drive that cannot be opened counts as no Dev Drive, so PassesFilters does not drop it for
    // this reason.
    const UniqueDiskHandle drive(OpenPhysicalDrive(driveIndex, FALSE, FALSE, TRUE));
    if (!drive) return false;
    const HANDLE h = drive.get();
    // The layout structure holds 64-bit members, hence the alignment. A layout that does not fit
    // makes the request fail, which also gives false.
    alignas(8) uint8_t buffer[4096] = {};
    DWORD got = 0;
    bool devDrive = false;
    if (DiskSystem().Control(h, IOCTL_DISK_GET_DRIVE_LAYOUT_EX, nullptr, 0, buffer, sizeof(buffer), &got)) {
        const auto* layout = reinterpret_cast<const DRIVE_LAYOUT_INFORMATION_EX*>(buffer);
        if (layout->PartitionStyle == PARTITION_STYLE_GPT && layout->PartitionCount == 2) {
            const PARTITION_INFORMATION_EX& first = layout->PartitionEntry[0];
            const PARTITION_INFORMATION_EX& second = layout->PartitionEntry[1];
            // The order of the tests saves disk access: the file system is read from the volume's
            // start only after both partition types and the size fit. The reserved partition has
            // to be the first entry.
            devDrive = IsEqualGUID(first.Gpt.PartitionType, kMsReservedType) &&
                IsEqualGUID(second.Gpt.PartitionType, kBasicDataType) &&
                static_cast<uint64_t>(second.PartitionLength.QuadPart) >= kDevDriveMinBytes &&
                strcmp(DetectFileSystem(h, static_cast<uint64_t>(second.StartingOffset.QuadPart)), "ReFS") == 0;
        }
    }
    return devDrive;
}

// True when a letter of the disk is not on a removable drive.
bool HasFixedLetter(const char* letters)
{
    // A disk without letters gives false, since the loop has nothing to test.
    bool fixedLetter = false;
    for (const char* l = letters; *l; ++l) {
        const char root[4] = {*l, ':', '\\', '\0'};
        if (DiskSystem().GetDriveType(root) != DRIVE_REMOVABLE) fixedLetter = true;
    }
    return fixedLetter;
}

}  // namespace

// Returns an empty string on failure, which the callers take as a sign to skip this interface.
// `log` decides whether the reason is written to the log.
std::string InterfacePath(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* data, bool log)
{
    DWORD size = 0;
    // First of two calls: with no buffer it is expected to fail with ERROR_INSUFFICIENT_BUFFER and
    // deliver the size needed. Any other error is a real failure.
    if (!DeviceTree().GetDeviceInterfaceDetail(set, data, nullptr, 0, &size, nullptr) &&
        GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        if (log) disk_log_printf("SetupDiGetDeviceInterfaceDetail (dummy) failed: %s", last_error_text());
        return {};
    }
    // Guarantees room for the fixed structure, whose cbSize is written below, even when a smaller
    // size was reported.
    if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) size = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size]);
    if (!buffer) {
        if (log) disk_log_printf("Unable to allocate data for SP_DEVICE_INTERFACE_DETAIL_DATA");
        return {};
    }
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.get());
    // SetupAPI wants the size of the fixed structure here, not the size of the allocated buffer,
    // and rejects the call otherwise.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (!DeviceTree().GetDeviceInterfaceDetail(set, data, detail, size, &size, nullptr)) {
        if (log) disk_log_printf("SetupDiGetDeviceInterfaceDetail (actual) failed: %s", last_error_text());
        return {};
    }
    return detail->DevicePath;
}

// Maps the device ID of each direct child of a hub to the interface path of that hub, which
// QueryUsbPortInfo later needs. An empty map is a valid result: MatchHub then finds no port.
HubMap MapHubChildren()
{
    HubMap hubs;
    DevInfoList set(DeviceTree().GetPresentInterfaceDevices(&kHubInterfaceClass));
    if (!set.is_valid()) return hubs;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof(device);
    for (DWORD i = 0; DeviceTree().EnumDeviceInfo(set.get(), i, &device); ++i) {
        disk_log_printf("Processing Hub %d:", static_cast<int>(i + 1));
        SP_DEVICE_INTERFACE_DATA data{};
        data.cbSize = sizeof(data);
        // Only the hub's first interface (index 0) is used. A hub without one is skipped along
        // with its children.
        if (!DeviceTree().EnumDeviceInterfaces(set.get(), &device, &kHubInterfaceClass, 0, &data)) continue;
        const std::string path = InterfacePath(set.get(), &data, false);
        if (path.empty()) continue;
        DEVINST node = 0;
        if (DeviceTree().GetChild(&node, device.DevInst, 0) != CR_SUCCESS) continue;
        do {
            char id[MAX_DEVICE_ID_LEN + 1] = {};
            // In a do-while loop, continue jumps to the condition, so a child with an unreadable
            // ID is skipped and the walk still moves on to its sibling.
            if (DeviceTree().GetDeviceId(node, id, sizeof(id) - 1, 0) != CR_SUCCESS) continue;
            // MatchHub looks up upper-case text, so a key in any other case would not be found.
            UpperCaseInPlace(id);
            hubs[id] = path;
            disk_log_printf("  Found ID: %s", id);
        } while (DeviceTree().GetSibling(&node, node, 0) == CR_SUCCESS);
    }
    return hubs;
}

// Builds one block of NUL-terminated IDs, grouped by service in the order of kUsbServices, and
// notes where each group starts. MatchHub tells UAS devices by these offsets, so the grouping must
// be kept.
DeviceIdList ListServiceDeviceIds()
{
    DeviceIdList list;
    const ULONG flags = CM_GETIDLIST_FILTER_SERVICE | CM_GETIDLIST_FILTER_PRESENT;
    ULONG sizes[kServiceCount] = {};
    ULONG total = 0;
    for (size_t s = 0; s < kServiceCount; ++s) {
        if (DeviceTree().GetDeviceIdListSize(&sizes[s], kUsbServices[s], flags) != CR_SUCCESS) sizes[s] = 0;
        // The size includes the NUL that ends the list, so a size of 1 means no IDs. The total
        // only serves to detect that no service has any.
        if (sizes[s] > 1) total += sizes[s] - 1;
    }
    if (total == 0) return list;
    for (size_t s = 0; s < kServiceCount; ++s) {
        // Set before the skips below, so that a service without IDs still gets a usable offset. If
        // USBSTOR adds 60 bytes and the next three services add nothing, entries 1 to 4 are all
        // 60.
        list.serviceStart[s] = list.ids.size();
        if (sizes[s] <= 1) continue;
        std::string part(sizes[s], '\0');
        if (DeviceTree().GetDeviceIdList(kUsbServices[s], part.data(), sizes[s], flags) != CR_SUCCESS) continue;
        disk_log_printf("Processing IDs belonging to '%s':", kUsbServices[s]);
        // The list is a run of NUL-terminated strings closed by an empty one, which ends the loop.
        for (const char* id = part.c_str(); *id; id += strlen(id) + 1) {
            disk_log_printf("  %s", id);
            list.ids.append(id);
            // append(id) leaves out the terminator, and MatchHub needs it to step from one ID to
            // the next.
            list.ids.push_back('\0');
        }
    }
    return list;
}

// Returns false when the enumerator is unreadable or in neither table. Flags are only ever set,
// not cleared, so the caller has to pass fresh facts for each device.
bool ClassifyDevice(HDEVINFO set, SP_DEVINFO_DATA* device, DeviceFacts* facts)
{
    char buffer[1024] = {};
    if (!DeviceTree().GetDeviceRegistryPropertyA(set, device, SPDRP_ENUMERATOR_NAME, nullptr,
                                                 reinterpret_cast<BYTE*>(buffer), sizeof(buffer) - 1, nullptr)) {
        disk_log_printf("SetupDiGetDeviceRegistryProperty (Enumerator Name) failed: %s", last_error_text());
        return false;
    }
    const std::string enumerator = buffer;
    for (size_t s = 0; s < kServiceCount; ++s)
        if (_stricmp(enumerator.c_str(), kUsbServices[s]) == 0) {
            facts->usb = true;
            if (s >= 1 && s <= 3) facts->cardReader = true;
        }
    for (size_t g = 0; g < sizeof(kGenericEnumerators) / sizeof(kGenericEnumerators[0]); ++g)
        if (_stricmp(enumerator.c_str(), kGenericEnumerators[g]) == 0) {
            facts->generic = true;
            // Entry 0, "SCSI", also covers ordinary disks and is left out; those are judged by the
            // markers in their hardware ID.
            if (g >= 1) facts->cardReader = true;
        }
    disk_log_printf("Processing '%s' device:", enumerator.c_str());
    if (!facts->usb && !facts->generic) {
        disk_log_printf("  Unsupported or disabled by policy");
        return false;
    }

    // Without clearing, a failed read of the hardware ID would leave the enumerator name to be
    // searched for markers. Two bytes are held back for the double NUL that ends a multi-string.
    memset(buffer, 0, sizeof(buffer));
    DeviceTree().GetDeviceRegistryPropertyA(set, device, SPDRP_HARDWAREID, nullptr, reinterpret_cast<BYTE*>(buffer),
                                            sizeof(buffer) - 2, nullptr);
    // The property is a list of strings, and this copy takes only the first.
    const std::string hardwareId = buffer;
    for (const char* marker : kVirtualDiskMarkers)
        if (hardwareId.find(marker) != std::string::npos) facts->vhd = true;
    if (!facts->cardReader && StartsWithI(hardwareId, "SCSI\\Disk")) {
        for (const char* marker : kCardReaderMarkers) {
            std::string amp = marker;
            // "_SD_" becomes "_SD&", which catches an ID where the marker is directly followed by
            // the next field.
            amp[amp.size() - 1] = '&';
            if (hardwareId.find(marker) != std::string::npos || hardwareId.find(amp) != std::string::npos)
                facts->cardReader = true;
        }
    }
    disk_log_printf("  Hardware ID: '%s'", hardwareId.c_str());

    DWORD policy = 0;
    // A failed read leaves `removable` unset, and PassesFilters then drops a generic device unless
    // it is UAS or virtual.
    if (DeviceTree().GetDeviceRegistryPropertyA(set, device, SPDRP_REMOVAL_POLICY, nullptr,
                                                reinterpret_cast<BYTE*>(&policy), sizeof(policy), nullptr) &&
        (policy == CM_REMOVAL_POLICY_EXPECT_ORDERLY_REMOVAL || policy == CM_REMOVAL_POLICY_EXPECT_SURPRISE_REMOVAL))
        facts->removable = true;
    return true;
}

DeviceIdentity ReadDeviceIdentity(HDEVINFO set, SP_DEVINFO_DATA* device)
{
    DeviceIdentity identity;
    char instance[MAX_DEVICE_ID_LEN + 1] = {};
    if (DeviceTree().GetDeviceInstanceId(set, device, instance, sizeof(instance), nullptr)) {
        identity.instanceId = instance;
    } else {
        disk_log_printf("SetupDiGetDeviceInstanceId failed: %s", last_error_text());
        // A placeholder instead of a failure: the device stays in the scan without a readable
        // instance ID.
        identity.instanceId = kInstanceIdUnavailable;
    }
    wchar_t friendly[MAX_PATH + 1] = {};
    // The size is in bytes, so holding back 2 keeps one zero wide character at the end.
    if (!DeviceTree().GetDeviceRegistryPropertyW(set, device, SPDRP_FRIENDLYNAME, nullptr,
                                                 reinterpret_cast<BYTE*>(friendly), sizeof(friendly) - 2, nullptr)) {
        disk_log_printf("SetupDiGetDeviceRegistryProperty (Friendly Name) failed: %s", last_error_text());
        identity.displayName = identity.listName = kGenericName;
        return identity;
    }
    identity.displayName = identity.listName = WideToUtf8(friendly, 260);
    identity.friendlyNameRead = true;
    return identity;
}

// Finds the listed USB device that is the parent of `device`, then the hub it is plugged into.
// ClassifyDevice must have run, since virtual disks are left out here. An empty result means no
// port is known, not that the device is rejected.
HubMatch MatchHub(DEVINST device, const DeviceIdList& list, const HubMap& hubs, DeviceFacts* facts)
{
    HubMatch match;
    if (facts->vhd || list.ids.empty()) return match;
    // Walks by offset rather than by pointer because the offset is compared with serviceStart
    // below.
    for (size_t at = 0; at < list.ids.size() && list.ids[at]; at += strlen(&list.ids[at]) + 1) {
        const char* id = &list.ids[at];
        DEVINST node = 0, child = 0;
        if (DeviceTree().LocateDevNode(&node, id, 0) != CR_SUCCESS) {
            disk_log_printf("Could not locate device node for '%s'", id);
            continue;
        }
        if (DeviceTree().GetChild(&child, node, 0) != CR_SUCCESS) {
            disk_log_printf("Could not get children of '%s'", id);
            continue;
        }
        if (!SameNodeOrSibling(child, device, id)) continue;
        // The offset tells which driver the ID came from. With the UAS group starting at byte 60,
        // a match at 0 is not UAS and one at 60 or later is. ClassifyDevice cannot tell this from
        // an enumerator such as "SCSI".
        facts->uas = at >= list.serviceStart[kUasServiceFirst] && list.serviceStart[kUasServiceFirst] < list.ids.size();
        std::string matched = Upper(id);
        disk_log_printf("  Matched with ID: %s", matched.c_str());
        ParseVidPid(matched, facts);
        match.method = facts->vendorId != 0 ? "[ID]" : "";
        // The listed node may not be a direct child of a hub, so its parent is tried instead. From
        // there on `matched` holds the parent's ID, and the port query must get the same ID that
        // was found in the map.
        if (hubs.find(matched) == hubs.end()) {
            DEVINST parent = 0;
            char parentId[MAX_DEVICE_ID_LEN + 1] = {};
            if (DeviceTree().GetParent(&parent, node, 0) == CR_SUCCESS &&
                DeviceTree().GetDeviceId(parent, parentId, sizeof(parentId) - 1, 0) == CR_SUCCESS) {
                matched = Upper(parentId);
                disk_log_printf("  Matched with (GP) ID: %s", matched.c_str());
                match.method = "[GP]";
            }
        }
        auto hub = hubs.find(matched);
        if (hub != hubs.end()) {
            disk_log_printf("  Matched with Hub: '%s'", hub->second.c_str());
            // Path and portKnown are set only when the query succeeds, so MakeRecord does not
            // store a port number that was not read. Otherwise the method text stays for the log
            // line.
            if (QueryUsbPortInfo(hub->second.c_str(), matched.c_str(), facts)) {
                match.method.clear();
                match.hubPath = hub->second;
                match.portKnown = true;
            }
        }
        // The first ID that owns the device settles the matter, even when no hub or port was found
        // for it.
        break;
    }
    return match;
}

std::string UasDisplayName(const std::string& displayName)
{
    const size_t at = displayName.find("SCSI Disk Device");
    // Replaces the phrase only at the end of the name, with at most one character after it: "Fast
    // SCSI Disk Device" becomes "Fast UAS Device". Other names come back unchanged.
    if (at != std::string::npos && displayName.size() <= at + strlen("SCSI Disk Device") + 1)
        return displayName.substr(0, at) + "UAS Device";
    return displayName;
}

// The order of the cases counts: a virtual disk is reported as such whatever its other flags. A
// USB card reader with a known ID falls through to the last case and is logged with speed and ID.
// False is returned only for a device without IDs that is not on a USB enumerator and fits no
// earlier case.
bool ReportDeviceClass(DeviceFacts* facts, const std::string& displayName, const std::string& method)
{
    if (facts->vhd) {
        disk_log_printf("Found VHD device '%s'", displayName.c_str());
    } else if (facts->cardReader && (!facts->usb || (facts->vendorId == 0 && facts->productId == 0))) {
        disk_log_printf("Found card reader device '%s'", displayName.c_str());
    } else if (!facts->usb && !facts->uas && facts->removable) {
        disk_log_printf("Found non-USB removable device '%s'", displayName.c_str());
    } else {
        char idText[16];
        if (facts->vendorId == 0 && facts->productId == 0) {
            if (!facts->usb) {
                disk_log_printf("Found non-USB non-removable device '%s' => Eliminated", displayName.c_str());
                return false;
            }
            snprintf(idText, sizeof(idText), "????:????");
        } else {
            snprintf(idText, sizeof(idText), "%04X:%04X", facts->vendorId, facts->productId);
        }
        // Keeps the index inside kSpeedNames. The change is made in the caller's facts and lasts
        // beyond the log line.
        if (facts->speed >= 6) facts->speed = 0;
        disk_log_printf("Found %s%s%s device '%s' (%s) %s", facts->uas ? "UAS (" : "", kSpeedNames[facts->speed],
                        facts->uas ? ")" : "", displayName.c_str(), idText, method.c_str());
        // The note is one more than the minor version, so that 0 can mean no note: 1 prints "USB
        // 3.0" and 2 prints "USB 3.1".
        if (facts->lowerSpeedNote)
            disk_log_printf("NOTE: This device is a USB 3.%c device operating at lower speed...",
                            '0' + facts->lowerSpeedNote - 1);
    }
    return true;
}

// Tries the device's disk interfaces in turn until one yields a disk number and its letters and
// label can be read. An interface that cannot be used is skipped, but missing media or too small a
// size rejects the whole device. On false, `disk` may be partly filled.
bool FindDeviceDisk(HDEVINFO set, SP_DEVINFO_DATA* device, DeviceDisk* disk)
{
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof(data);
    for (DWORD j = 0;; ++j) {
        if (!DeviceTree().EnumDeviceInterfaces(set, device, &kDiskInterfaceClass, j, &data)) {
            if (GetLastError() == ERROR_NO_MORE_ITEMS)
                disk_log_printf("A device was eliminated because it didn't report itself as a disk");
            else
                disk_log_printf("SetupDiEnumDeviceInterfaces failed: %s", last_error_text());
            return false;
        }
        const std::string path = InterfacePath(set, &data, true);
        if (path.empty()) continue;
        const std::wstring wpath = base::WideFromUtf8(path);
        UniqueDiskHandle h(DiskSystem().Open(wpath.c_str(), GENERIC_READ | GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0));
        if (!h) {
            disk_log_printf("Could not open '%s': %s", path.c_str(), last_error_text());
            continue;
        }
        const int number = GetVolumeDiskNumber(h.get(), path.c_str());
        // The read/write handle is given up before the checks below, which go by drive index.
        h.reset();
        if (number < 0) continue;
        // Drive indexes are the disk number plus 0x80, so disk 2 becomes 0x82.
        disk->driveIndex = 0x80 + number;
        if (!DriveHasMedia(disk->driveIndex)) {
            disk_log_printf("Device eliminated because it appears to contain no media");
            return false;
        }
        disk->sizeBytes = GetDiskSize(disk->driveIndex);
        // A disk of exactly 8 MiB passes.
        if (disk->sizeBytes < kMinDiskBytes) {
            disk_log_printf("Device eliminated because it is smaller than %s", disk::SizeText(kMinDiskBytes).c_str());
            return false;
        }
        const char* label = "NO_LABEL";
        if (GetDriveLettersAndLabel(disk->driveIndex, disk->letters, &label)) {
            disk->label = label;
            return true;
        }
    }
}

// Runs after MatchHub, because a UAS disk with a generic enumerator is spared the first test only
// once `uas` is set. `systemLetter` must have the same case as the disk's letters, since they are
// compared exactly.
bool PassesFilters(const DeviceFacts& facts, const DeviceDisk& disk, char systemLetter)
{
    // Generic enumerators also cover built-in disks, so these devices must be marked removable and
    // have no letter of a non-removable type.
    if (facts.generic && !facts.uas && !facts.vhd) {
        if (!facts.removable) return false;
        if (HasFixedLetter(disk.letters)) {
            disk_log_printf("Device eliminated because it contains a mounted partition that is set as non-removable");
            return false;
        }
    }
    // Tested for virtual disks only, as it opens the drive and reads its layout.
    if (facts.vhd && IsDevDrive(disk.driveIndex)) {
        disk_log_printf("Device eliminated because it was detected as a Microsoft Dev Drive");
        return false;
    }
    if (disk.label == "PortableBaseLayer") {
        disk_log_printf("Device eliminated because it is a Windows Sandbox VHD");
        return false;
    }
    for (const char* l = disk.letters; *l; ++l)
        if (*l == systemLetter) {
            disk_log_printf("Removing %c: from the list: This is the system disk!", *l);
            return false;
        }
    return true;
}

// Letters "EF" and the name "Stick" give "E:F: | ", the size, then " | Stick". Without letters the
// text starts with the size. An overlong result loses the end of the name first.
std::string BuildListText(const char* letters, uint64_t size, const std::string& name)
{
    std::string text;
    for (const char* l = letters; *l; ++l) {
        text += *l;
        text += ':';
    }
    if (!text.empty()) text += " | ";
    text += disk::SizeText(size) + " | " + name;
    if (text.size() > kMaxListTextBytes) text.resize(kMaxListTextBytes);
    return text;
}

RemovableDriveInfo MakeRecord(const DeviceIdentity& identity, const DeviceFacts& facts, const HubMatch& match,
                              const DeviceDisk& disk)
{
    RemovableDriveInfo drive;
    drive.deviceInstanceId = identity.instanceId;
    drive.displayName = identity.displayName;
    drive.listText = BuildListText(disk.letters, disk.sizeBytes, identity.listName);
    drive.volumeLabel = disk.label;
    if (match.portKnown) {
        drive.hubPath = match.hubPath;
        drive.hubPort = facts.port;
    }
    drive.driveIndex = disk.driveIndex;
    drive.diskSizeBytes = disk.sizeBytes;
    for (const char* l = disk.letters; *l; ++l) drive.driveLetters.push_back(*l);
    // If the drive cannot be opened, the record is still returned, but without the identity read
    // from the disk.
    if (const UniqueDiskHandle h{OpenPhysicalDrive(disk.driveIndex, FALSE, FALSE, TRUE)})
        ReadDriveStorageIdentity(h.get(), &drive.identity);
    // Has to follow the read above, which leaves the instance ID empty. snprintf cuts an overlong
    // ID to fit and still terminates it.
    snprintf(drive.identity.instanceId, sizeof(drive.identity.instanceId), "%s", identity.instanceId.c_str());
    return drive;
}

}  // namespace drivescan
