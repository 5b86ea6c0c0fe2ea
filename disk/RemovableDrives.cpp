/*
 * Walks the present disk interfaces of the device tree and turns the devices that pass a chain of
 * checks into drive records. In the scan a device goes through class, identity, hub match, disk
 * and filters, and one that fails a check is dropped while the walk goes on. Beside the scan stand
 * three lookups: a USB device's ids and speed from its hub port, a drive's letters and label, and
 * the instance id behind a disk number. Device lists, hub handles and disk handles are held by
 * owning wrappers, so the early returns release them.
 */
#include "disk/RemovableDrives.h"

#include <usbioctl.h>
#include <winioctl.h>

#include <cstring>

#include "base/TextConvert.h"
#include "disk/DeviceTree.h"
#include "disk/DiskHandle.h"
#include "disk/DiskIo.h"
#include "disk/DiskSystem.h"
#include "disk/DriveScanSteps.h"
#include "disk/Volumes.h"

using disk::DeviceTree;
using disk::DiskSystem;
using disk::OwnPartitionVolume;
using disk::UniqueDiskHandle;
using disk::UniqueHub;
using DevInfoList = disk::UniqueDeviceInfoList;

// Returns true only when the hub reports a nonzero vendor or product id. The facts are filled step
// by step, so a false result can still leave the port set, and also a speed or a note from the V2
// query when both ids were zero.
bool QueryUsbPortInfo(const char* hubPath, const char* deviceId, UsbDeviceFacts* facts)
{
    DEVINST node = 0;
    CONFIGRET cr = DeviceTree().LocateDevNode(&node, deviceId, 0);
    if (cr != CR_SUCCESS) {
        disk_log_printf("Could not get device instance handle for '%s': CR error %d", deviceId, static_cast<int>(cr));
        return false;
    }
    // For a USB device the address property is the number of the port on its parent hub; both hub
    // requests below use it as ConnectionIndex.
    ULONG port = 0, size = sizeof(port);
    cr = DeviceTree().GetDevNodeRegistryProperty(node, CM_DRP_ADDRESS, nullptr, &port, &size, 0);
    if (cr != CR_SUCCESS) {
        disk_log_printf("Could not get port for '%s': CR error %d", deviceId, static_cast<int>(cr));
        return false;
    }
    facts->port = static_cast<int>(port);
    const UniqueHub hubOwner(DeviceTree().OpenHub(hubPath));
    if (!hubOwner) {
        disk_log_printf("Could not open hub %s: %s", hubPath, last_error_text());
        return false;
    }
    const HANDLE hub = hubOwner.get();
    bool result = false;
    USB_NODE_CONNECTION_INFORMATION_EX info{};
    info.ConnectionIndex = port;
    DWORD got = 0;
    if (!DeviceTree().HubControl(hub, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX, &info, sizeof(info), &info,
                                 sizeof(info), &got)) {
        disk_log_printf("Could not get node connection information for '%s': %s", deviceId, last_error_text());
        return false;
    }
    if (info.DeviceDescriptor.idVendor != 0 || info.DeviceDescriptor.idProduct != 0) {
        facts->vendorId = info.DeviceDescriptor.idVendor;
        facts->productId = info.DeviceDescriptor.idProduct;
        // The hub's speed codes start at 0 for low speed, while 0 means unknown here, hence the
        // shift: high speed, code 2, is stored as 3.
        facts->speed = info.Speed + 1;
        result = true;
    }
    USB_NODE_CONNECTION_INFORMATION_EX_V2 v2{};
    v2.ConnectionIndex = port;
    v2.Length = sizeof(v2);
    v2.SupportedUsbProtocols.Usb300 = 1;
    // A failure here is only logged, because the ids and speed above do not depend on it. The
    // tests run from fastest to slowest and from actual to possible speed: a SuperSpeed device
    // running at high speed keeps speed 3 and gets note 1, while one running at SuperSpeed gets
    // speed 4 and no note.
    if (!DeviceTree().HubControl(hub, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX_V2, &v2, sizeof(v2), &v2, sizeof(v2),
                                 &got)) {
        disk_log_printf("Could not get node connection information (V2) for device '%s': %s", deviceId,
                        last_error_text());
    } else if (v2.Flags.DeviceIsOperatingAtSuperSpeedPlusOrHigher) {
        facts->speed = 5;
    } else if (v2.Flags.DeviceIsOperatingAtSuperSpeedOrHigher) {
        facts->speed = 4;
    } else if (v2.Flags.DeviceIsSuperSpeedPlusCapableOrHigher) {
        facts->lowerSpeedNote = 2;
    } else if (v2.Flags.DeviceIsSuperSpeedCapableOrHigher) {
        facts->lowerSpeedNote = 1;
    }
    return result;
}

namespace {

// Copies a volume label into the caller's buffer; false when it is empty
// or does not fit.
template <size_t N> bool CopyLabel(const wchar_t* wide, char (&out)[N])
{
    const std::string text = base::Utf8FromWide(wide);
    // Sizes count UTF-8 bytes, and one byte is kept for the terminator: with N = 261 a text of 260
    // bytes fits and one of 261 is refused, not cut.
    if (text.empty() || text.size() >= N) return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

}  // namespace

// Returns false only when the letters cannot be read. A missing or unreadable label is no failure:
// the label stays "NO_LABEL" and the result is true.
bool GetDriveLettersAndLabel(int driveIndex, char* letters, const char** label)
{
    static thread_local char labelText[261];
    *label = "NO_LABEL";
    if (!GetDiskDriveLetters(driveIndex, letters)) return false;
    wchar_t wide[MAX_PATH + 1] = {};
    // Without a letter there is no root path to ask, so the label is read through a handle to the
    // drive's first listed volume, which offset 0 selects.
    if (letters[0] == '\0') {
        const disk::PartitionVolume volume =
            OwnPartitionVolume(OpenPartitionVolume(driveIndex, 0, FALSE, FALSE, FALSE));
        if (volume.handle) {
            if (DiskSystem().GetVolumeInformationByHandle(volume.handle.get(), wide, 64, nullptr, 0) &&
                CopyLabel(wide, labelText))
                *label = labelText;
        }
        return true;
    }
    const char root[4] = {letters[0], ':', '\\', '\0'};
    if (DiskSystem().GetVolumeInformation(root, wide, MAX_PATH + 1, nullptr, 0) && CopyLabel(wide, labelText))
        *label = labelText;
    return true;
}

// Opens the disk interfaces one after another and asks for their storage device number until one
// equals diskNumber; the id then comes from the device that owns that interface. An interface that
// has no path or cannot be opened is passed over.
std::string LookUpDiskInstanceId(uint32_t diskNumber)
{
    DevInfoList set(DeviceTree().GetPresentInterfaceDevices(&drivescan::kDiskInterfaceClass));
    if (!set.is_valid()) return {};
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof(device);
    for (DWORD i = 0; DeviceTree().EnumDeviceInfo(set.get(), i, &device); ++i) {
        SP_DEVICE_INTERFACE_DATA data{};
        data.cbSize = sizeof(data);
        for (DWORD j = 0;
             DeviceTree().EnumDeviceInterfaces(set.get(), &device, &drivescan::kDiskInterfaceClass, j, &data); ++j) {
            const std::string path = drivescan::InterfacePath(set.get(), &data, false);
            if (path.empty()) continue;
            const std::wstring wpath = base::WideFromUtf8(path);
            // No access asked: the number can be read while others hold the
            // drive open exclusively.
            UniqueDiskHandle h(
                DiskSystem().Open(wpath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0));
            if (!h) continue;
            STORAGE_DEVICE_NUMBER number{};
            DWORD got = 0;
            const bool match = DiskSystem().Control(h.get(), IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number,
                                                    sizeof(number), &got) &&
                number.DeviceNumber == diskNumber;
            h.reset();
            if (!match) continue;
            char id[MAX_DEVICE_ID_LEN + 1] = {};
            if (!DeviceTree().GetDeviceInstanceId(set.get(), &device, id, sizeof(id), nullptr))
                return kInstanceIdUnavailable;
            return id;
        }
    }
    return {};
}

// Appends to drives without clearing it. False means the device list could not be obtained; a scan
// that finds nothing suitable returns true.
bool EnumRemovableDrives(std::vector<RemovableDriveInfo>& drives)
{
    const drivescan::HubMap hubs = drivescan::MapHubChildren();
    const drivescan::DeviceIdList idList = drivescan::ListServiceDeviceIds();

    DevInfoList set(DeviceTree().GetPresentInterfaceDevices(&drivescan::kDiskInterfaceClass));
    if (!set.is_valid()) {
        disk_log_printf("SetupDiGetClassDevs (Interface) failed: %s", last_error_text());
        return false;
    }
    char windowsDir[MAX_PATH] = {};
    GetWindowsDirectoryA(windowsDir, MAX_PATH);
    const char systemLetter = static_cast<char>(toupper(static_cast<unsigned char>(windowsDir[0])));

    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof(device);
    for (DWORD i = 0; DeviceTree().EnumDeviceInfo(set.get(), i, &device); ++i) {
        drivescan::DeviceFacts facts;
        if (!drivescan::ClassifyDevice(set.get(), &device, &facts)) continue;
        drivescan::DeviceIdentity identity = drivescan::ReadDeviceIdentity(set.get(), &device);
        drivescan::HubMatch match;
        // Without a friendly name no hub is looked up, and the record is built from the default
        // match.
        if (identity.friendlyNameRead) match = drivescan::MatchHub(device.DevInst, idList, hubs, &facts);
        if (facts.uas) identity.displayName = drivescan::UasDisplayName(identity.displayName);
        if (!drivescan::ReportDeviceClass(&facts, identity.displayName, match.method)) continue;
        drivescan::DeviceDisk disk;
        if (!drivescan::FindDeviceDisk(set.get(), &device, &disk)) continue;
        if (!drivescan::PassesFilters(facts, disk, systemLetter)) continue;
        drives.push_back(drivescan::MakeRecord(identity, facts, match, disk));
        // Tested after the push, so the 64th drive is still kept and the walk ends with it.
        if (drives.size() >= kMaxListedDrives) {
            disk_log_printf("Warning: Found more than %d drives - ignoring remaining ones...",
                            static_cast<int>(kMaxListedDrives));
            break;
        }
    }
    return true;
}
