#pragma once
// One USB stick as the drive scan finds it: disk `number` of the virtual
// disk driver hanging under a hub port of a device tree, served by USBSTOR.

#include <string>

#include "tests/disk/VirtualDeviceTree.h"
#include "tests/disk/VirtualDisk.h"

namespace disktest {

constexpr char kStickInstanceId[] = "USBSTOR\\DISK&VEN_OVTEST&PROD_STICK&REV_1.00\\0123456789AB&0";
constexpr char kStickUsbId[] = "USB\\VID_0781&PID_5567\\0123456789AB";
constexpr char kStickHubNode[] = "USB\\ROOT_HUB30\\4&1";
constexpr char kStickHubPath[] = "\\\\?\\usb#root_hub30#4&1#{f18a0e88-c30c-11d0-8815-00a0c906bed8}";

// The stick's devices in a tree: its hub, its USB device and its disk;
// `idReadable` false: the disk device cannot name itself ("<N/A>").
inline void HangStick(VirtualDeviceTree& tree, bool idReadable = true)
{
    tree.AddNode(kStickHubNode, "");
    tree.AddHub(kStickHubPath, kStickHubNode);
    tree.AddNode(kStickUsbId, kStickHubNode, 3);
    tree.AddServiceIds("USBSTOR", {kStickUsbId});
    VirtualDiskDevice d;
    d.instanceId = kStickInstanceId;
    d.parentId = kStickUsbId;
    d.enumerator = "USBSTOR";
    d.hardwareId = "USBSTOR\\DiskOVTEST__Stick___________1.00";
    d.friendlyName = L"OVTEST Stick USB Device";
    d.instanceIdFails = !idReadable;
    tree.AddDiskDevice(d);
}

// `options` gets the stick's instance id.
inline void PlugStick(VirtualDiskSystem& disks, VirtualDeviceTree& tree, uint32_t number, VirtualDiskOptions& options,
                      bool idReadable = true)
{
    options.instanceId = kStickInstanceId;
    disks.AddDisk(number, options);
    HangStick(tree, idReadable);
}

// One of several sticks in one tree: its ids carry its serial, it hangs
// under its own port of the stick hub, and it shows `name`. Returns its
// instance id.
inline std::string PlugStickWithSerial(VirtualDiskSystem& disks, VirtualDeviceTree& tree, uint32_t number,
                                       VirtualDiskOptions& options, const std::string& serial, ULONG port,
                                       const std::wstring& name = L"OVTEST Stick USB Device")
{
    const std::string instanceId = "USBSTOR\\DISK&VEN_OVTEST&PROD_STICK&REV_1.00\\" + serial + "&0";
    const std::string usbId = "USB\\VID_0781&PID_5567\\" + serial;
    options.instanceId = instanceId;
    options.serial = serial;
    disks.AddDisk(number, options);
    if (!tree.HasNode(kStickHubNode)) {
        tree.AddNode(kStickHubNode, "");
        tree.AddHub(kStickHubPath, kStickHubNode);
    }
    if (!tree.HasNode(usbId)) {
        tree.AddNode(usbId, kStickHubNode, port);
        tree.AddServiceIds("USBSTOR", {usbId});
    }
    VirtualDiskDevice d;
    d.instanceId = instanceId;
    d.parentId = usbId;
    d.enumerator = "USBSTOR";
    d.hardwareId = "USBSTOR\\DiskOVTEST__Stick___________1.00";
    d.friendlyName = name;
    tree.AddDiskDevice(d);
    return instanceId;
}

// The stick is pulled: its disk and its device go.
inline void PullStick(VirtualDiskSystem& disks, VirtualDeviceTree& tree, uint32_t number, const std::string& instanceId)
{
    disks.RemoveDisk(number);
    tree.RemoveDiskDevice(instanceId);
}

}  // namespace disktest
