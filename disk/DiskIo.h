#pragma once
// Lowest layer of the disk code: opening drives, volumes and files, whole
// sector and byte-range I/O, the process-wide sector size, the disk log and
// the text of the last Windows error.
//
// Plain free functions: results are booleans, byte counts, handles and Win32
// codes; nothing throws; every failure is logged in English with
// disk_log_printf, whose lines go to the debugger output and, through the
// disk subsystem's logger, into the program log (base/SubsystemLog.h).
// Narrow texts are UTF-8. Every call into Windows goes through
// disk::DiskSystem() (DiskSystem.h).

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

// A byte-range view of an open drive or volume; it owns nothing.
struct SectorIoHandle {
    HANDLE device;
    uint64_t base;  // added to every position given to read_data / write_data
};

// The sector size that read_data, write_data and the boot-marker writer work
// with; each user sets it on its own thread right before use.
extern uint32_t disk_sector_size;

constexpr uint32_t MAX_DATA_LEN = 0x10000;

// Sector I/O. read_sectors returns the bytes actually read (fewer after a
// short read; callers that need the whole span must compare), -1 when the
// size limit is exceeded or the position cannot be set. write_sectors returns
// nSectors * SectorSize or -1 (a short write is a failure).
int64_t read_sectors(HANDLE hDrive, uint64_t SectorSize, uint64_t StartSector, uint64_t nSectors, void* pBuf);
int64_t write_sectors(HANDLE hDrive, uint64_t SectorSize, uint64_t StartSector, uint64_t nSectors, const void* pBuf);

// Byte ranges of any alignment, rounded out to whole sectors of
// disk_sector_size. write_data reads the covering sectors, patches them and
// writes them back; it writes nothing unless every covering byte was read.
bool read_data(SectorIoHandle h, uint64_t position, void* dst, uint64_t length);
bool write_data(SectorIoHandle h, uint64_t position, const void* src, uint64_t length);

// Writes the whole buffer at the current position, up to four attempts.
bool write_file_retrying(HANDLE h, const void* buffer, DWORD size, DWORD* written = nullptr);
bool ZeroFill(HANDLE h, uint64_t offset, uint64_t size);

// Opening devices. The flags are booleans (lock, write, share).
HANDLE OpenDevice(const char* path, int lock, int write, int share);
std::string PhysicalDrivePath(int driveIndex);
HANDLE OpenPhysicalDrive(int driveIndex, int lock, int write, int share);
bool DriveHasMedia(int driveIndex);
uint64_t GetDiskSize(int driveIndex);
bool RefreshDiskProperties(HANDLE hDrive);
// Opens for reading on a thread of its own and gives up after 3 s (last
// error 258 then). The last error of the attempt is left on return.
HANDLE OpenFileWithTimeout(const char* path);

// Texts: each stays valid until the calling thread's next call of the same
// function (the buffers are per thread).
const char* last_error_text();
// A thin name over the logging front: the line (trailing blanks cut) to the
// debugger output with CR LF, to the program log as a disk line, and to the
// tests' sink (disk::SetDiskLogSink).
void disk_log_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
HMODULE LoadSystemLibrary(const char* name);
wchar_t* Utf8ToWideAlloc(const char* text);  // caller frees with free()
const char* GuidToText(const GUID* guid);
void UpperCaseInPlace(char* text);

namespace disk {

// Waits of the layer. The defaults are the product's; tests shorten them.
struct DiskTimings {
    DWORD writeRetryPauseMs = 5000;
    DWORD openRetryPauseMs = 100;
    DWORD lockTimeoutMs = 15000;
    DWORD lockRetryPauseMs = 100;
    DWORD openTimeoutMs = 3000;
    DWORD volumeWaitMs = 15000;
    // Between two attempts of the system formatter.
    DWORD formatRetryPauseMs = 5000;
    // The drive preparation's waits for Windows to settle after a change:
    // before formatting the data partition, before formatting the WinPE
    // partition, and before giving back the letters.
    DWORD settleBeforeDataFormatMs = 2000;
    DWORD settleBeforePeFormatMs = 500;
    DWORD settleBeforeRemountMs = 1000;
    // After the Virtual Disk Service was told to look at the disks again.
    DWORD vdsRescanSettleMs = 1000;
};
DiskTimings& Timings();

// The pauses of the layer that a test wants to see asked for rather than
// slept: Pause(ms) sleeps unless a hook is set, which then gets the request.
void Pause(DWORD ms);
void SetPauseHook(std::function<void(DWORD)> hook);

// Every disk log line also goes to this sink when one is set (tests read the
// log this way; the product sets none, and its lines reach the debugger
// output and the program log alone).
void SetDiskLogSink(std::function<void(const std::string&)> sink);

// Size text for the log, "14.90GB" style.
std::string SizeText(uint64_t bytes);

}  // namespace disk
