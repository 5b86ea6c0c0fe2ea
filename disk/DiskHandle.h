#pragma once
// Owners of what the disk layer opens through disk::DiskSystem(): a device
// or file handle (empty: INVALID_HANDLE_VALUE) and a volume search (empty:
// INVALID_HANDLE_VALUE); and through disk::DeviceTree(): a device
// information set and a USB hub (both empty: INVALID_HANDLE_VALUE). They
// close through the driver in force, so tests on the virtual disk and the
// virtual device tree see every close.

#include "base/UniqueResource.h"
#include "disk/DeviceTree.h"
#include "disk/DiskSystem.h"

#include <windows.h>

#include <source_location>

namespace disk {

namespace close_fn {
inline void Device(HANDLE h) noexcept
{
    DiskSystem().Close(h);
}
inline void VolumeFind(HANDLE h) noexcept
{
    DiskSystem().FindVolumeClose(h);
}
inline void DeviceInfoList(HDEVINFO set) noexcept
{
    DeviceTree().DestroyDeviceInfoList(set);
}
inline void Hub(HANDLE hub) noexcept
{
    DeviceTree().CloseHub(hub);
}
inline HDEVINFO NoDeviceInfoList() noexcept
{
    return INVALID_HANDLE_VALUE;
}
}  // namespace close_fn

using UniqueDiskHandle =
    base::UniqueResource<base::ResourceTraits<HANDLE, &close_fn::Device, &base::InvalidHandleValue>>;
using UniqueVolumeFind =
    base::UniqueResource<base::ResourceTraits<HANDLE, &close_fn::VolumeFind, &base::InvalidHandleValue>>;
using UniqueDeviceInfoList =
    base::UniqueResource<base::ResourceTraits<HDEVINFO, &close_fn::DeviceInfoList, &close_fn::NoDeviceInfoList>>;
using UniqueHub = base::UniqueResource<base::ResourceTraits<HANDLE, &close_fn::Hub, &base::InvalidHandleValue>>;

// OpenPartitionVolume's result, held: its two "nothing" values are told
// apart here, once. `failed` is set for a volume that exists but did not
// open or lock (INVALID_HANDLE_VALUE); a partition without a volume (null)
// leaves the owner empty and `failed` false.
struct PartitionVolume {
    UniqueDiskHandle handle;
    bool failed = false;
};
inline PartitionVolume OwnPartitionVolume(HANDLE fromOpenPartitionVolume) noexcept
{
    PartitionVolume volume;
    if (fromOpenPartitionVolume == INVALID_HANDLE_VALUE)
        volume.failed = true;
    else if (fromOpenPartitionVolume != nullptr)
        volume.handle.reset(fromOpenPartitionVolume);
    return volume;
}

// DeviceIoControl through the driver in force. A failure is logged (debug
// level: several queries fail by design on some devices) with the control
// code's name; the caller's own line names the drive or volume.
bool DeviceControl(HANDLE h, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* got = nullptr,
                   std::source_location where = std::source_location::current());

// "IOCTL_DISK_GET_DRIVE_GEOMETRY_EX" for the codes the layer uses, else the
// number in hex.
const char* ControlCodeName(DWORD code, char (&buffer)[24]);

}  // namespace disk
