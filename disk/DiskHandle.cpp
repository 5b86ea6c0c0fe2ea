/*
 * Sends control requests to the disk driver in force and logs the failed ones under a readable
 * name. DeviceControl makes the call and asks ControlCodeName for the name only when the call
 * fails.
 */
#include "disk/DiskHandle.h"

#include "base/SubsystemLog.h"

#include <winioctl.h>

#include <cstdio>

namespace disk {

// Returns either a string literal or the caller's buffer, so the result must not outlive that
// buffer. The fallback text is 23 characters, which with its terminator exactly fills the 24
// bytes.
const char* ControlCodeName(DWORD code, char (&buffer)[24])
{
// The # operator takes the argument unexpanded, so the text is the constant's name while the case
// label is its number.
#define OV_CONTROL_CODE(name)                                                                                          \
    case name:                                                                                                         \
        return #name;
    switch (code) {
        OV_CONTROL_CODE(FSCTL_ALLOW_EXTENDED_DASD_IO)
        OV_CONTROL_CODE(FSCTL_DISMOUNT_VOLUME)
        OV_CONTROL_CODE(FSCTL_LOCK_VOLUME)
        OV_CONTROL_CODE(IOCTL_DISK_CREATE_DISK)
        OV_CONTROL_CODE(IOCTL_DISK_GET_DRIVE_GEOMETRY)
        OV_CONTROL_CODE(IOCTL_DISK_GET_DRIVE_GEOMETRY_EX)
        OV_CONTROL_CODE(IOCTL_DISK_GET_DRIVE_LAYOUT_EX)
        OV_CONTROL_CODE(IOCTL_DISK_GET_PARTITION_INFO)
        OV_CONTROL_CODE(IOCTL_DISK_GET_PARTITION_INFO_EX)
        OV_CONTROL_CODE(IOCTL_DISK_SET_DRIVE_LAYOUT_EX)
        OV_CONTROL_CODE(IOCTL_DISK_UPDATE_PROPERTIES)
        OV_CONTROL_CODE(IOCTL_STORAGE_GET_DEVICE_NUMBER)
        OV_CONTROL_CODE(IOCTL_STORAGE_QUERY_PROPERTY)
        OV_CONTROL_CODE(IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS)
    default:
        break;
    }
#undef OV_CONTROL_CODE
    snprintf(buffer, sizeof(buffer), "control code 0x%08lX", static_cast<unsigned long>(code));
    return buffer;
}

bool DeviceControl(HANDLE h, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* got,
                   std::source_location where)
{
    // Starts at zero and is copied out on failure too, so *got is set whatever the outcome.
    DWORD returned = 0;
    const BOOL ok = DiskSystem().Control(h, code, in, inSize, out, outSize, &returned);
    if (got) *got = returned;
    if (!ok) {
        char buffer[24];
        base::LogFailedCall(
            base::CallSite{base::Subsystem::disk, spdlog::level::debug, "DeviceIoControl", base::ToSourceLoc(where)},
            std::string_view(ControlCodeName(code, buffer)), GetLastError());
    }
    return ok != FALSE;
}

}  // namespace disk
