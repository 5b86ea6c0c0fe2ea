/*
 * Carries each disk, volume and mount-manager request straight to Windows, so code above the
 * interface runs the same whether Windows or a test driver answers. Most methods are plain
 * pass-throughs that leave the thread's last error as Windows set it. The others adapt a little:
 * 64-bit seeks are unpacked, control calls get a byte count of their own, file-system names are
 * turned into UTF-8, and one native query is looked up at run time. The object keeps no state
 * between calls apart from that looked-up address.
 */
#include "disk/DiskSystem.h"

#include <atomic>
#include <cstring>
#include <string>

#include "base/ModuleLoad.h"
#include "base/Seam.h"
#include "base/TextConvert.h"
#include "disk/DiskIo.h"
#include "disk/VdsApi.h"

namespace disk {
namespace {

// Has the shape of the native I/O status block. The union is as wide as a pointer, which puts
// Information where the system writes it in both 32-bit and 64-bit builds.
struct IO_STATUS_BLOCK_ {
    union {
        LONG Status;
        PVOID Pointer;
    };
    ULONG_PTR Information;
};
struct FILE_FS_DEVICE_INFORMATION_ {
    ULONG DeviceType;
    ULONG Characteristics;
};
constexpr int kFileFsDeviceInformation = 4;
using NtQueryVolumeInformationFileFn = LONG(WINAPI*)(HANDLE, IO_STATUS_BLOCK_*, PVOID, ULONG, int);

// The size test leaves room for the terminator: "NTFS" needs chars to be at least 5, and with 4
// the result is an empty text, not "NTF".
void CopyFileSystemName(const wchar_t* name, char* out, DWORD chars)
{
    // Lets a caller that wants only the label pass no buffer for the file-system name.
    if (!out || chars == 0) return;
    const std::string utf8 = base::Utf8FromWide(name);
    if (utf8.size() < chars)
        std::memcpy(out, utf8.c_str(), utf8.size() + 1);
    else
        out[0] = '\0';  // what does not fit is not cut
}

class Win32DiskSystem final : public IDiskSystem {
public:
    HANDLE Open(const wchar_t* path, DWORD access, DWORD share, DWORD disposition, DWORD flags) override
    {
        return ::CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
    }
    BOOL Close(HANDLE h) override { return ::CloseHandle(h); }
    BOOL Seek(HANDLE h, LONGLONG distance, LONGLONG* newPosition, DWORD method) override
    {
        LARGE_INTEGER d, n;
        d.QuadPart = distance;
        BOOL ok = ::SetFilePointerEx(h, d, &n, method);
        // The caller's position is written only after a successful seek, since n holds nothing
        // useful otherwise.
        if (ok && newPosition) *newPosition = n.QuadPart;
        return ok;
    }
    BOOL Read(HANDLE h, void* buffer, DWORD size, DWORD* done) override
    {
        return ::ReadFile(h, buffer, size, done, nullptr);
    }
    BOOL Write(HANDLE h, const void* buffer, DWORD size, DWORD* done) override
    {
        return ::WriteFile(h, buffer, size, done, nullptr);
    }
    BOOL Control(HANDLE h, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) override
    {
        // DeviceIoControl needs somewhere to put the count when no OVERLAPPED is given, so a local
        // takes it and callers may pass null for returned. The count is handed on after a failure
        // too.
        DWORD got = 0;
        BOOL ok = ::DeviceIoControl(h, code, const_cast<void*>(in), inSize, out, outSize, &got, nullptr);
        if (returned) *returned = got;
        return ok;
    }
    LONG QueryVolumeDevice(HANDLE h, ULONG* deviceType, ULONG* characteristics) override
    {
        // Looked up once; the address stays valid for the life of the process.
        static const NtQueryVolumeInformationFileFn query = [] {
            // A failed lookup is remembered like a successful one: the static is set once, and
            // later calls then return the not-implemented status without trying again.
            return base::FindExport<NtQueryVolumeInformationFileFn>(base::Subsystem::disk, LoadSystemLibrary("Ntdll"),
                                                                    "NtQueryVolumeInformationFile");
        }();
        if (!query) return static_cast<LONG>(0xC0000002L);  // STATUS_NOT_IMPLEMENTED
        IO_STATUS_BLOCK_ io{};
        FILE_FS_DEVICE_INFORMATION_ info{};
        LONG status = query(h, &io, &info, sizeof(info), kFileFsDeviceInformation);
        // NTSTATUS values from 0 up are success or information; errors are negative. On an error
        // the caller's two variables keep what they held.
        if (status >= 0) {
            if (deviceType) *deviceType = info.DeviceType;
            if (characteristics) *characteristics = info.Characteristics;
        }
        return status;
    }
    DWORD QueryDosDevice(const char* name, char* target, DWORD chars) override
    {
        return ::QueryDosDeviceA(name, target, chars);
    }
    HANDLE FindFirstVolume(char* name, DWORD chars) override { return ::FindFirstVolumeA(name, chars); }
    BOOL FindNextVolume(HANDLE find, char* name, DWORD chars) override { return ::FindNextVolumeA(find, name, chars); }
    BOOL FindVolumeClose(HANDLE find) override { return ::FindVolumeClose(find); }
    UINT GetDriveType(const char* root) override { return ::GetDriveTypeA(root); }
    DWORD GetLogicalDrives() override { return ::GetLogicalDrives(); }
    DWORD GetLogicalDriveStrings(DWORD chars, char* buffer) override
    {
        return ::GetLogicalDriveStringsA(chars, buffer);
    }
    BOOL DefineDosDevice(DWORD flags, const char* name, const char* target) override
    {
        return ::DefineDosDeviceA(flags, name, target);
    }
    BOOL SetVolumeMountPoint(const char* mp, const char* vol) override { return ::SetVolumeMountPointA(mp, vol); }
    BOOL DeleteVolumeMountPoint(const char* mp) override { return ::DeleteVolumeMountPointA(mp); }
    BOOL GetVolumeNameForVolumeMountPoint(const char* mp, char* vol, DWORD chars) override
    {
        return ::GetVolumeNameForVolumeMountPointA(mp, vol, chars);
    }
    BOOL GetVolumeInformation(const char* root, wchar_t* label, DWORD labelChars, char* fs, DWORD fsChars) override
    {
        const std::wstring wroot = base::WideFromUtf8(root);
        // A root that converts to nothing is refused here, before Windows is asked.
        if (wroot.empty()) return FALSE;
        wchar_t fsName[MAX_PATH + 1] = {};
        // The label's size goes in as 0 when there is no label buffer, so the pair always agrees,
        // whatever labelChars says.
        if (!::GetVolumeInformationW(wroot.c_str(), label, label ? labelChars : 0, nullptr, nullptr, nullptr, fsName,
                                     MAX_PATH + 1))
            return FALSE;
        CopyFileSystemName(fsName, fs, fsChars);
        return TRUE;
    }
    BOOL GetVolumeInformationByHandle(HANDLE volume, wchar_t* label, DWORD labelChars, char* fs, DWORD fsChars) override
    {
        wchar_t fsName[MAX_PATH + 1] = {};
        // Works from an open volume handle, so the volume needs no drive letter or mount point.
        if (!::GetVolumeInformationByHandleW(volume, label, label ? labelChars : 0, nullptr, nullptr, nullptr, fsName,
                                             MAX_PATH + 1))
            return FALSE;
        CopyFileSystemName(fsName, fs, fsChars);
        return TRUE;
    }
    BOOL SetVolumeLabel(const wchar_t* root, const wchar_t* label) override { return ::SetVolumeLabelW(root, label); }
    BOOL GetDiskFreeSpaceEx(const char* root, ULARGE_INTEGER* total, ULARGE_INTEGER* totalFree) override
    {
        // The skipped argument is the space available to the calling user, which quotas can lower;
        // the totals of the volume are what is passed back.
        return ::GetDiskFreeSpaceExA(root, nullptr, total, totalFree);
    }
    HRESULT CreateVdsLoader(IVdsServiceLoader** loader) override
    {
        // COM must already be initialised on the calling thread. On success the caller owns the
        // returned reference and has to release it; failure comes back as the HRESULT.
        return ::CoCreateInstance(vds::CLSID_VdsLoader, nullptr, CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
                                  vds::IID_IVdsServiceLoader, reinterpret_cast<void**>(loader));
    }
};

}  // namespace

OV_SYSTEM_SEAM(IDiskSystem, Win32DiskSystem, WindowsDiskSystem, DiskSystem, SetDiskSystem)

}  // namespace disk
