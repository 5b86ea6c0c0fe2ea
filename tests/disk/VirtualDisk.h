#pragma once
// A virtual disk driver for tests: answers the disk layer's requests as
// Windows' disk, volume and mount-manager drivers would, from image files.
//
// Handles it gives out are tokens of its own; sector reads and writes go to
// the image with the checks a raw disk makes (whole, aligned sectors; write
// access; exclusive opens). A handle belongs to the device it was opened on:
// once that device is gone (removed, or another device took its number), its
// reads, writes and control requests fail with kRemovedDeviceError, as they
// do on Windows, and never reach the disk that has the number now. Geometry comes from the image size and the
// chosen sector size (63 sectors per track, 255 heads); the drive layout is
// read from and written to the image's MBR or GPT. Paths it does not know are
// passed to Windows.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "disk/DiskSystem.h"
#include "base/Handles.h"

namespace disktest {

class FakeVds;

struct VirtualDiskOptions {
    std::wstring imagePath;
    uint32_t sectorSize = 512;
    bool removable = true;
    std::string vendor = "OVTEST";
    std::string product = "Virtual Stick";
    std::string serial = "0123456789AB";
    // The device instance id; the disk also answers to its disk interface
    // path (DiskInterfacePath) when it has one.
    std::string instanceId;
    // A card reader without a card: the drive opens, its geometry fails.
    bool hasMedia = true;
};

// "\\?\" + the instance id with backslashes as '#' + "#{disk interface class}",
// as SetupAPI names a disk's interface.
std::string DiskInterfacePath(const std::string& instanceId);

// What Windows' disk class driver answers I/O on a handle of a removed
// disk: STATUS_DEVICE_DOES_NOT_EXIST, which Win32 reads as
// ERROR_DEV_NOT_EXIST ("The specified network resource or device is no
// longer available").
inline constexpr DWORD kRemovedDeviceError = ERROR_DEV_NOT_EXIST;

struct FixedDriveEntry {
    char letter;
    std::string fileSystem;
    uint64_t totalBytes;
    uint64_t freeBytes;
};

class VirtualDiskSystem final : public disk::IDiskSystem {
public:
    VirtualDiskSystem();
    ~VirtualDiskSystem() override;

    // Disk number N answers to \\.\PhysicalDriveN. A number that had a disk
    // gets a new device: the old one's handles stay dead.
    void AddDisk(uint32_t number, const VirtualDiskOptions& options);
    // Another device takes the number (same image, other identity); the
    // handles of the one it replaces are dead.
    void ReplaceDisk(uint32_t number, const VirtualDiskOptions& options);
    // The device goes; its handles stay open and dead until closed.
    void RemoveDisk(uint32_t number);
    // Gives the partition that starts at `offset` the drive letter.
    void AssignLetter(char letter, uint32_t number, uint64_t offset);
    // A fixed drive of the computer that lives on no virtual disk.
    void AddFixedDrive(const FixedDriveEntry& entry);
    // The Virtual Disk Service the code under test reaches (nullptr, the
    // default: none is installed, as under Wine).
    void SetVds(FakeVds* vds);

    // Fault injection. A failing control code fails its next `times` calls.
    void FailControl(DWORD code, DWORD error, int times = 1000000);
    // The next `times` writes fail, after `after` writes have gone through.
    void FailWrites(DWORD error, int times, int after = 0);
    void ShortReadNext();
    // Another process holds the drive open exclusively.
    void HoldExclusively(uint32_t number, bool held);

    int ControlCount(DWORD code) const;
    int WriteCount() const;
    // Writes that reached disk N's image (through the drive or its volumes).
    int WriteCount(uint32_t number) const;
    // What GetDiskFreeSpaceEx reports for the volume at `offset`.
    void SetVolumeSpace(uint32_t number, uint64_t offset, uint64_t totalBytes, uint64_t freeBytes);
    std::wstring VolumeLabel(uint32_t number, uint64_t offset) const;
    // Runs (once) right after the next write that reaches disk N, inside the
    // driver's lock: lets a test swap a disk between two writes.
    void AfterNextWrite(std::function<void()> action);
    std::string VolumeName(uint32_t number, uint64_t offset) const;  // with trailing backslash

    // IDiskSystem
    HANDLE Open(const wchar_t* path, DWORD access, DWORD share, DWORD disposition, DWORD flags) override;
    BOOL Close(HANDLE h) override;
    BOOL Seek(HANDLE h, LONGLONG distance, LONGLONG* newPosition, DWORD method) override;
    BOOL Read(HANDLE h, void* buffer, DWORD size, DWORD* done) override;
    BOOL Write(HANDLE h, const void* buffer, DWORD size, DWORD* done) override;
    BOOL Control(HANDLE h, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                 DWORD* returned) override;
    LONG QueryVolumeDevice(HANDLE h, ULONG* deviceType, ULONG* characteristics) override;
    DWORD QueryDosDevice(const char* name, char* target, DWORD targetChars) override;
    HANDLE FindFirstVolume(char* name, DWORD nameChars) override;
    BOOL FindNextVolume(HANDLE find, char* name, DWORD nameChars) override;
    BOOL FindVolumeClose(HANDLE find) override;
    UINT GetDriveType(const char* root) override;
    DWORD GetLogicalDrives() override;
    DWORD GetLogicalDriveStrings(DWORD bufferChars, char* buffer) override;
    BOOL DefineDosDevice(DWORD flags, const char* deviceName, const char* targetPath) override;
    BOOL SetVolumeMountPoint(const char* mountPoint, const char* volumeName) override;
    BOOL DeleteVolumeMountPoint(const char* mountPoint) override;
    BOOL GetVolumeNameForVolumeMountPoint(const char* mountPoint, char* volumeName, DWORD volumeChars) override;
    BOOL GetVolumeInformation(const char* root, wchar_t* label, DWORD labelChars, char* fileSystemName,
                              DWORD fileSystemChars) override;
    BOOL GetVolumeInformationByHandle(HANDLE volume, wchar_t* label, DWORD labelChars, char* fileSystemName,
                                      DWORD fileSystemChars) override;
    BOOL SetVolumeLabel(const wchar_t* root, const wchar_t* label) override;
    BOOL GetDiskFreeSpaceEx(const char* root, ULARGE_INTEGER* totalBytes, ULARGE_INTEGER* totalFreeBytes) override;
    HRESULT CreateVdsLoader(IVdsServiceLoader** loader) override;

    struct Partition {
        uint64_t offset;
        uint64_t length;
        uint8_t mbrType;  // 0 on GPT
        bool active;
        GUID gptType;
        GUID gptId;
        uint64_t gptAttributes;
        std::wstring name;
    };
    struct Layout {
        int style;  // PARTITION_STYLE_*
        uint32_t signature;
        GUID diskId;
        uint32_t maxEntries;
        uint64_t firstUsable, usableLength;
        std::vector<Partition> partitions;  // MBR: the four primary slots, empty ones included
    };

private:
    struct Disk {
        uint64_t device = 0;  // which device holds the number; handles keep it
        VirtualDiskOptions options;
        base::UniqueFileHandle file;  // the image
        uint64_t size = 0;
        bool heldExclusively = false;
        int exclusiveOpens = 0;
        int writerOpens = 0;
        int openCount = 0;
        int writes = 0;
        void* lockedBy = nullptr;
    };
    enum class Kind { Disk, Volume, OtherVolume };
    struct Token {
        Kind kind;
        uint32_t disk;
        uint64_t device;  // the device it was opened on
        bool removable;   // that device's media, for the queries the I/O manager answers itself
        uint64_t partOffset;
        uint64_t partLength;
        uint32_t partNumber;
        char letter;
        DWORD access;
        DWORD share;
        uint64_t position;
    };
    struct VolumeRef {
        uint32_t disk;
        uint64_t offset;
        uint64_t length;
        uint32_t number;  // partition number, 1-based
    };

    Token* Find(HANDLE h);
    // The disk a handle was opened on, or null once that device is gone.
    Disk* Live(const Token& t);
    bool ImageRead(Disk& d, uint64_t offset, void* buffer, size_t size);
    bool ImageWrite(Disk& d, uint64_t offset, const void* buffer, size_t size);
    Layout ReadLayout(Disk& d);
    std::vector<VolumeRef> Volumes();
    bool ResolveVolume(const std::string& name, VolumeRef* ref);
    bool ParseLetterPath(const std::string& path, char* letter);
    BOOL DiskControl(Token& t, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned);
    BOOL Fail(DWORD error);
    std::string VolumeNameLocked(uint32_t number, uint64_t offset) const;
    std::string KernelVolumeName(const VolumeRef& v) const;
    BOOL VolumeInformation(const VolumeRef& v, wchar_t* label, DWORD labelChars, char* fs, DWORD fsChars);

    mutable std::recursive_mutex lock_;
    std::map<uint32_t, Disk> disks_;
    uint64_t lastDevice_ = 0;
    std::map<HANDLE, Token> tokens_;
    std::map<char, std::pair<uint32_t, uint64_t>> letters_;
    std::map<char, FixedDriveEntry> fixed_;
    std::map<DWORD, std::pair<DWORD, int>> failControl_;
    std::map<DWORD, int> controlCounts_;
    std::map<HANDLE, size_t> volumeFinds_;
    DWORD failWriteError_ = 0;
    int failWrites_ = 0;
    int failWritesAfter_ = 0;
    bool shortReadNext_ = false;
    int writeCount_ = 0;
    std::map<std::pair<uint32_t, uint64_t>, std::wstring> labels_;
    std::map<std::pair<uint32_t, uint64_t>, std::pair<uint64_t, uint64_t>> space_;
    std::function<void()> afterWrite_;
    FakeVds* vdsService_ = nullptr;
};

// Installs a driver for the scope of a test.
class ScopedDiskSystem {
public:
    explicit ScopedDiskSystem(disk::IDiskSystem* driver) : previous_(disk::SetDiskSystem(driver)) {}
    ~ScopedDiskSystem() { disk::SetDiskSystem(previous_); }
    ScopedDiskSystem(const ScopedDiskSystem&) = delete;
    ScopedDiskSystem& operator=(const ScopedDiskSystem&) = delete;

private:
    disk::IDiskSystem* previous_;
};

// A zero-filled image file of `size` bytes in the temporary folder, removed
// with the object.
class TempImage {
public:
    explicit TempImage(uint64_t size, const wchar_t* tag = L"img");
    ~TempImage();
    const std::wstring& path() const { return path_; }
    std::vector<uint8_t> ReadAll() const;
    std::vector<uint8_t> Read(uint64_t offset, size_t size) const;
    void Write(uint64_t offset, const void* data, size_t size) const;

private:
    std::wstring path_;
};

}  // namespace disktest
