#pragma once
// The one door through which the disk layer talks to Windows' disk, volume
// and mount-manager drivers. Product code goes through DiskSystem(); tests
// install a virtual disk driver that answers from image files, so that the
// code above this interface is the code that runs on a real PC.
//
// Every method keeps the contract of the Win32 function it is named after,
// including the thread's last error on failure.

#include <windows.h>
#include <cstdint>

struct IVdsServiceLoader;

namespace disk {

class IDiskSystem {
public:
    virtual ~IDiskSystem() = default;

    // CreateFileW / CloseHandle for device paths (\\.\PhysicalDriveN, \\.\X:,
    // \\?\Volume{...}, \\?\GLOBALROOT\...) and plain files.
    virtual HANDLE Open(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                        DWORD flagsAndAttributes) = 0;
    virtual BOOL Close(HANDLE h) = 0;

    // SetFilePointerEx / ReadFile / WriteFile on a handle from Open.
    virtual BOOL Seek(HANDLE h, LONGLONG distance, LONGLONG* newPosition, DWORD method) = 0;
    virtual BOOL Read(HANDLE h, void* buffer, DWORD size, DWORD* done) = 0;
    virtual BOOL Write(HANDLE h, const void* buffer, DWORD size, DWORD* done) = 0;

    // DeviceIoControl, synchronous.
    virtual BOOL Control(HANDLE h, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                         DWORD* returned) = 0;

    // NtQueryVolumeInformationFile(FileFsDeviceInformation): returns the
    // NTSTATUS; fills the device type and characteristics.
    virtual LONG QueryVolumeDevice(HANDLE h, ULONG* deviceType, ULONG* characteristics) = 0;

    // The mount manager's name space.
    virtual DWORD QueryDosDevice(const char* name, char* target, DWORD targetChars) = 0;
    virtual HANDLE FindFirstVolume(char* name, DWORD nameChars) = 0;
    virtual BOOL FindNextVolume(HANDLE find, char* name, DWORD nameChars) = 0;
    virtual BOOL FindVolumeClose(HANDLE find) = 0;
    virtual UINT GetDriveType(const char* root) = 0;
    virtual DWORD GetLogicalDrives() = 0;
    virtual DWORD GetLogicalDriveStrings(DWORD bufferChars, char* buffer) = 0;
    virtual BOOL DefineDosDevice(DWORD flags, const char* deviceName, const char* targetPath) = 0;
    virtual BOOL SetVolumeMountPoint(const char* mountPoint, const char* volumeName) = 0;
    virtual BOOL DeleteVolumeMountPoint(const char* mountPoint) = 0;
    virtual BOOL GetVolumeNameForVolumeMountPoint(const char* mountPoint, char* volumeName, DWORD volumeChars) = 0;
    // GetVolumeInformationW / GetVolumeInformationByHandleW, the label (UTF-16)
    // and the file-system name; either buffer may be null.
    virtual BOOL GetVolumeInformation(const char* root, wchar_t* label, DWORD labelChars, char* fileSystemName,
                                      DWORD fileSystemChars) = 0;
    virtual BOOL GetVolumeInformationByHandle(HANDLE volume, wchar_t* label, DWORD labelChars, char* fileSystemName,
                                              DWORD fileSystemChars) = 0;
    // SetVolumeLabelW on a root or a volume GUID name with trailing backslash.
    virtual BOOL SetVolumeLabel(const wchar_t* root, const wchar_t* label) = 0;
    virtual BOOL GetDiskFreeSpaceEx(const char* root, ULARGE_INTEGER* totalBytes, ULARGE_INTEGER* totalFreeBytes) = 0;

    // The Virtual Disk Service's loader (CoCreateInstance of CLSID_VdsLoader).
    virtual HRESULT CreateVdsLoader(IVdsServiceLoader** loader) = 0;
};

// The driver in force: Windows itself unless a test installed another.
IDiskSystem& DiskSystem();

// Installs a driver for the whole process (nullptr: back to Windows) and
// returns the previous one, nullptr for Windows (base/Seam.h). Tests call it
// before any disk work starts.
IDiskSystem* SetDiskSystem(IDiskSystem* driver);

// Windows itself, for drivers that pass some calls through.
IDiskSystem& WindowsDiskSystem();

}  // namespace disk
