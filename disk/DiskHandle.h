#pragma once
// Owners of what the disk layer opens through disk::DiskSystem(): a device
// or file handle (empty: INVALID_HANDLE_VALUE) and a volume search (empty:
// INVALID_HANDLE_VALUE). They close through the driver in force, so tests on
// the virtual disk see every close.

#include "base/UniqueResource.h"
#include "disk/DiskSystem.h"

#include <windows.h>

#include <source_location>

namespace disk {

namespace close_fn {
inline void Device(HANDLE h) noexcept { DiskSystem().Close(h); }
inline void VolumeFind(HANDLE h) noexcept { DiskSystem().FindVolumeClose(h); }
}  // namespace close_fn

using UniqueDiskHandle =
    base::UniqueResource<base::ResourceTraits<HANDLE, &close_fn::Device, &base::InvalidHandleValue>>;
using UniqueVolumeFind =
    base::UniqueResource<base::ResourceTraits<HANDLE, &close_fn::VolumeFind, &base::InvalidHandleValue>>;

// DeviceIoControl through the driver in force. A failure is logged (debug
// level: several queries fail by design on some devices) with the control
// code's name; the caller's own line names the drive or volume.
bool DeviceControl(HANDLE h, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                   DWORD* got = nullptr, std::source_location where = std::source_location::current());

// "IOCTL_DISK_GET_DRIVE_GEOMETRY_EX" for the codes the layer uses, else the
// number in hex.
const char* ControlCodeName(DWORD code, char (&buffer)[24]);

}  // namespace disk
