/*
 * Reads and writes raw disks and volumes through the driver in force, and opens them with retries,
 * locking and timeouts. Byte-level requests go from read_data or write_data through CoveringSpan,
 * which rounds them out to whole sectors, to read_sectors and write_sectors, which seek and
 * transfer. Writes end in write_file_retrying, which ZeroFill also uses directly. The sector size,
 * timings, pause hook and log sink are shared by the whole process; the last two are guarded by
 * locks. Logging and error-text helpers preserve the thread's last error, because callers report
 * it afterwards.
 */
#include "disk/DiskIo.h"

#include <malloc.h>
#include <winioctl.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <mutex>

#include "disk/DiskSystem.h"
#include "disk/DiskHandle.h"
#include "base/Handles.h"
#include "base/ModuleLoad.h"
#include "base/SubsystemLog.h"
#include "base/TextConvert.h"
#include "base/Win32Error.h"

// read_data and write_data compute sector numbers with this value, so it must match the disk
// behind the handle. On a disk with 4096-byte sectors, 512 would give spans that raw disk I/O
// rejects as misaligned.
uint32_t disk_sector_size = 512;

namespace disk {
namespace {

std::mutex g_sinkLock;
std::function<void(const std::string&)> g_sink;

// Memory from _aligned_malloc must go back through _aligned_free; the default deleter of
// unique_ptr would corrupt the heap.
struct AlignedFree {
    void operator()(void* p) const { _aligned_free(p); }
};
using AlignedBuffer = std::unique_ptr<uint8_t, AlignedFree>;

// Returns an empty owner when memory runs out. The bytes are not initialised, so users fill the
// buffer before any of it is written out.
AlignedBuffer AllocAligned(size_t size, size_t alignment)
{
    return AlignedBuffer(static_cast<uint8_t*>(_aligned_malloc(size, alignment)));
}

}  // namespace

// Hands out the one shared object by reference, so a changed value applies to all later waits in
// the process. Nothing here locks it.
DiskTimings& Timings()
{
    static DiskTimings timings;
    return timings;
}

namespace {
std::mutex g_pauseLock;
std::function<void(DWORD)> g_pauseHook;
}  // namespace

void Pause(DWORD ms)
{
    // The hook is copied under the lock and run outside it, so a long pause blocks no other thread
    // and the hook may itself call SetPauseHook.
    std::function<void(DWORD)> hook;
    {
        std::lock_guard<std::mutex> lock(g_pauseLock);
        hook = g_pauseHook;
    }
    if (hook)
        hook(ms);
    else
        Sleep(ms);
}

void SetPauseHook(std::function<void(DWORD)> hook)
{
    std::lock_guard<std::mutex> lock(g_pauseLock);
    g_pauseHook = std::move(hook);
}

void SetDiskLogSink(std::function<void(const std::string&)> sink)
{
    std::lock_guard<std::mutex> lock(g_sinkLock);
    g_sink = std::move(sink);
}

// Chooses the unit by whole divisions, then divides the original count once so that the fraction
// survives: 1536 bytes gives count 1, unit 1 and "1.50KB". A unit changes only above 1024, so
// exactly 1024 bytes reads "1024.00B".
std::string SizeText(uint64_t bytes)
{
    static const char* const kUnits[] = {"B", "KB", "MB", "GB", "TB"};
    uint64_t count = bytes;
    int unit = 0;
    while (count > 1024 && unit < 3) {
        count /= 1024;
        ++unit;
    }
    // The loop stops at GB, and this step makes the last move to TB: 2^41 bytes leave a count of
    // 2048 GB, which prints as "2.00TB".
    if (unit == 3 && count > 1024) unit = 4;
    double value = static_cast<double>(bytes) / static_cast<double>(1ULL << (10 * unit));
    char text[64];
    snprintf(text, sizeof(text), "%.2f%s", value, kUnits[unit]);
    return text;
}

}  // namespace disk

using disk::DiskSystem;

void disk_log_printf(const char* format, ...)
{
    // Logging must not disturb the error that the caller reports next.
    const DWORD savedError = GetLastError();
    // One buffer per thread keeps 4 KB off the stack and lets threads format at the same time.
    // Longer messages are cut at 4093 characters.
    thread_local char line[4096];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(line, 4094, format, args);
    va_end(args);
    if (n < 0) line[0] = '\0';
    line[4093] = '\0';
    size_t len = strlen(line);
    // Callers differ in whether they end a message with a newline; trimming here gives the sink
    // bare text and the log exactly one line ending.
    while (len > 0 && (line[len - 1] == ' ' || line[len - 1] == '\t' || line[len - 1] == '\r' || line[len - 1] == '\n'))
        line[--len] = '\0';
    std::string text(line, len);
    {
        // The sink runs while the lock is held, so it must not call disk_log_printf or
        // SetDiskLogSink, which would lock the same mutex again.
        std::lock_guard<std::mutex> lock(disk::g_sinkLock);
        if (disk::g_sink) disk::g_sink(text);
    }
    // The debugger output gets the line with CR LF, the program's log file
    // gets it as a disk line.
    text += "\r\n";
    base::LogText(base::Subsystem::disk, spdlog::level::info, {}, text, base::LogTarget::fileAndDebugger);
    SetLastError(savedError);
}

// The text stays valid until the next call on the same thread, so one log statement can use it
// only once.
const char* last_error_text()
{
    const DWORD e = GetLastError();
    // A plain buffer: a thread_local with a constructor may be set up before
    // the code is read, and that set-up can change the last error.
    thread_local char text[512];
    snprintf(text, sizeof(text), "%s", base::Win32ErrorText(e).c_str());
    SetLastError(e);
    return text;
}

// Returns -1 for an oversized request or a failed seek, otherwise the number of bytes that
// arrived, even if the read failed or fell short. Callers must therefore compare the result with
// the size they asked for.
int64_t read_sectors(HANDLE hDrive, uint64_t SectorSize, uint64_t StartSector, uint64_t nSectors, void* pBuf)
{
    // The product is formed in 128 bits, so a wrapped 64-bit result can't pass the test. The limit
    // is 4 GiB because Read takes its size as a DWORD.
    if (static_cast<unsigned __int128>(nSectors) * SectorSize >= (1ULL << 32)) {
        disk_log_printf("read_sectors: nSectors x SectorSize is too big\n");
        return -1;
    }
    const uint64_t size = nSectors * SectorSize;
    if (!DiskSystem().Seek(hDrive, static_cast<LONGLONG>(StartSector * SectorSize), nullptr, FILE_BEGIN)) {
        disk_log_printf("read_sectors: Could not access sector 0x%08llx - %s\n",
                        static_cast<unsigned long long>(StartSector), last_error_text());
        return -1;
    }
    DWORD got = 0;
    BOOL ok = DiskSystem().Read(hDrive, pBuf, static_cast<DWORD>(size), &got);
    if (!ok || got != size) {
        disk_log_printf("read_sectors: Read error %s\n", GetLastError() ? last_error_text() : "");
        disk_log_printf("  Read: %d, Expected: %llu\n", static_cast<int>(got), static_cast<unsigned long long>(size));
        disk_log_printf("  StartSector: 0x%08llx, nSectors: 0x%llx, SectorSize: 0x%llx\n",
                        static_cast<unsigned long long>(StartSector), static_cast<unsigned long long>(nSectors),
                        static_cast<unsigned long long>(SectorSize));
    }
    return static_cast<int64_t>(got);
}

// Unlike read_sectors, this returns either the full size or -1, never a partial count. After a
// failure, part of the range may already have been overwritten.
int64_t write_sectors(HANDLE hDrive, uint64_t SectorSize, uint64_t StartSector, uint64_t nSectors, const void* pBuf)
{
    if (static_cast<unsigned __int128>(nSectors) * SectorSize >= (1ULL << 32)) {
        disk_log_printf("write_sectors: nSectors x SectorSize is too big\n");
        return -1;
    }
    const uint64_t size = nSectors * SectorSize;
    // This seek also sets the place to which write_file_retrying rewinds, since that function
    // takes the current position as its start.
    if (!DiskSystem().Seek(hDrive, static_cast<LONGLONG>(StartSector * SectorSize), nullptr, FILE_BEGIN)) {
        disk_log_printf("write_sectors: Could not access sector 0x%08llx - %s\n",
                        static_cast<unsigned long long>(StartSector), last_error_text());
        return -1;
    }
    DWORD written = 0;
    if (!write_file_retrying(hDrive, pBuf, static_cast<DWORD>(size), &written)) {
        // Only a partial write has byte counts worth logging; otherwise the system's error text
        // says more.
        if (written == 0 || written == size) {
            disk_log_printf("write_sectors: Write error %s\n", last_error_text());
        } else {
            disk_log_printf("write_sectors: Write error\n");
            disk_log_printf("  Wrote: %d, Expected: %llu\n", static_cast<int>(written),
                            static_cast<unsigned long long>(size));
        }
        disk_log_printf("  StartSector: 0x%08llx, nSectors: 0x%llx, SectorSize: 0x%llx\n",
                        static_cast<unsigned long long>(StartSector), static_cast<unsigned long long>(nSectors),
                        static_cast<unsigned long long>(SectorSize));
        return -1;
    }
    return static_cast<int64_t>(size);
}

namespace {

// The sectors that cover [p, p + length) for the current disk_sector_size.
struct Span {
    uint64_t first;
    uint64_t count;
    uint64_t skip;  // offset of p inside the first sector
};

// Rounds the start down and the end up to sector borders. With 512-byte sectors, p = 500 and
// length = 100 give s = 0 and e = 1111 / 512 = 2, so two sectors are read and the data starts 500
// bytes into the first.
bool CoveringSpan(const char* who, uint64_t p, uint64_t length, Span* span)
{
    // A zero sector size falls back to 512 and so can't divide by zero. The callers repeat the
    // same fallback, and both must agree or the sector numbers would point elsewhere.
    const uint64_t ss = disk_sector_size ? disk_sector_size : 512;
    const uint64_t s = p / ss;
    const uint64_t e = (p + length + ss - 1) / ss;
    // The limit applies to the rounded span, not to length, because the callers' buffers hold
    // MAX_DATA_LEN bytes and receive whole sectors.
    if ((e - s) * ss > MAX_DATA_LEN) {
        disk_log_printf("%s: Please increase MAX_DATA_LEN in file.h\n", who);
        return false;
    }
    if (length > 0xFFFFFFFFULL) {
        disk_log_printf("%s: Len is too big\n", who);
        return false;
    }
    span->first = s;
    span->count = e - s;
    span->skip = p - s * ss;
    return true;
}

}  // namespace

// The position counts from h.base, not from the start of the device. dst is written only after the
// whole span has been read, so it is unchanged on failure.
bool read_data(SectorIoHandle h, uint64_t position, void* dst, uint64_t length)
{
    auto buffer = disk::AllocAligned(MAX_DATA_LEN, 16);
    if (!buffer) return false;
    Span span;
    if (!CoveringSpan("read_data", position + h.base, length, &span)) return false;
    if (length == 0) return true;
    const uint64_t ss = disk_sector_size ? disk_sector_size : 512;
    // A short read is a failure: the caller would get bytes that were never read.
    if (read_sectors(h.device, ss, span.first, span.count, buffer.get()) != static_cast<int64_t>(span.count * ss))
        return false;
    memcpy(dst, buffer.get() + span.skip, length);
    return true;
}

// Reads the covering sectors, replaces the requested bytes and writes the sectors back, so that
// neighbouring bytes survive. The steps are not atomic: another writer to the same sectors in
// between would lose its change.
bool write_data(SectorIoHandle h, uint64_t position, const void* src, uint64_t length)
{
    auto buffer = disk::AllocAligned(MAX_DATA_LEN, 4096);
    if (!buffer) return false;
    Span span;
    if (!CoveringSpan("write_data", position + h.base, length, &span)) return false;
    if (length == 0) return true;
    const uint64_t ss = disk_sector_size ? disk_sector_size : 512;
    // Writing back a partly read span would put stale buffer bytes on the disk.
    if (read_sectors(h.device, ss, span.first, span.count, buffer.get()) != static_cast<int64_t>(span.count * ss))
        return false;
    memcpy(buffer.get() + span.skip, src, length);
    return write_sectors(h.device, ss, span.first, span.count, buffer.get()) > 0;
}

// Makes up to four attempts, each writing the whole buffer again from the starting position.
// *written gets the count of the last write made, not a sum.
bool write_file_retrying(HANDLE h, const void* buffer, DWORD size, DWORD* written)
{
    LONGLONG start = 0;
    const bool havePosition = DiskSystem().Seek(h, 0, &start, FILE_CURRENT) != FALSE;
    if (!havePosition) disk_log_printf("Warning: Could not read file pointer %s", last_error_text());
    DWORD done = 0;
    for (int attempt = 1; attempt <= 4; ++attempt) {
        // A failed or short write may have moved the file pointer, so each retry must rewind first
        // or the data would land at the wrong offset.
        if (attempt > 1 && !DiskSystem().Seek(h, start, nullptr, FILE_BEGIN)) {
            disk_log_printf("Could not set file pointer - Aborting");
            break;
        }
        done = 0;
        if (DiskSystem().Write(h, buffer, size, &done)) {
            if (done == size) {
                if (written) *written = done;
                return true;
            }
            disk_log_printf("Wrote %d bytes but requested %d", static_cast<int>(done), static_cast<int>(size));
        } else {
            disk_log_printf("Write error %s", last_error_text());
        }
        // Without a known start there is nowhere to rewind to, so the first failure is final.
        if (!havePosition || attempt == 4) break;
        disk_log_printf("Retrying in %d seconds...", 5);
        Sleep(disk::Timings().writeRetryPauseMs);
    }
    if (written) *written = done;
    return false;
}

// Writes in pieces of at most 1 MiB: 2.5 MiB takes two full pieces and one of 512 KiB. On a raw
// disk, offset and size must be multiples of the sector size, as neither is rounded here. After a
// failure the earlier pieces stay zeroed.
bool ZeroFill(HANDLE h, uint64_t offset, uint64_t size)
{
    constexpr DWORD kChunk = 1 << 20;
    auto zeros = disk::AllocAligned(kChunk, 4096);
    if (!zeros) return false;
    memset(zeros.get(), 0, kChunk);
    if (!DiskSystem().Seek(h, static_cast<LONGLONG>(offset), nullptr, FILE_BEGIN)) return false;
    // One seek is enough, because each successful write leaves the file pointer at the start of
    // the next piece.
    while (size > 0) {
        DWORD n = size > kChunk ? kChunk : static_cast<DWORD>(size);
        if (!write_file_retrying(h, zeros.get(), n)) return false;
        size -= n;
    }
    return true;
}

// Returns a handle that the caller must close, or INVALID_HANDLE_VALUE. With lock set, success
// also means the volume is locked, and the lock lasts until it is released or the handle is
// closed.
HANDLE OpenDevice(const char* path, int lock, int write, int share)
{
    // Requires a four-character device prefix and at least one character after it. This also turns
    // away the empty path that PhysicalDrivePath gives for an index out of range.
    if (!path || strlen(path) < 5 || path[0] != '\\' || path[1] != '\\' || path[3] != '\\') return INVALID_HANDLE_VALUE;

    char kernelName[MAX_PATH] = "???";
    // The prefix is 14 characters long, so the rest is already the kernel name. Other paths are
    // looked up by the name after their first four characters. The result serves only the notice
    // below.
    if (_strnicmp(path, "\\\\?\\GLOBALROOT", 14) == 0) {
        snprintf(kernelName, sizeof(kernelName), "%s", path + 14);
    } else if (DiskSystem().QueryDosDevice(path + 4, kernelName, sizeof(kernelName)) == 0) {
        snprintf(kernelName, sizeof(kernelName), "???");
    }

    const std::wstring widePath = base::WideFromUtf8(path);
    const DWORD access = GENERIC_READ | (write ? GENERIC_WRITE : 0);
    DWORD shareMode = FILE_SHARE_READ | (share ? FILE_SHARE_WRITE : 0);
    disk::UniqueDiskHandle h;
    for (int attempt = 1; attempt <= 150; ++attempt) {
        h.reset(DiskSystem().Open(widePath.c_str(), access, shareMode, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
        if (h) break;
        const DWORD e = GetLastError();
        // Only these two errors can pass when another program lets go of the device; any other
        // ends the loop at once.
        if (e != ERROR_SHARING_VIOLATION && e != ERROR_ACCESS_DENIED) break;
        if (attempt == 1) {
            disk_log_printf("Notice: Volume Device Path is %s", kernelName);
            disk_log_printf("Waiting for access on %s...", path);
        }
        if (attempt == 150) break;
        Sleep(disk::Timings().openRetryPauseMs);
        // Exclusive access is given up after the 52nd failure, so attempts 53 to 150 also tolerate
        // handles open for writing.
        if (!share && attempt == 52) {
            disk_log_printf("Warning: Could not obtain exclusive rights. Retrying with write sharing enabled...");
            shareMode = FILE_SHARE_READ | FILE_SHARE_WRITE;
        }
        SetLastError(e);
    }
    if (!h) {
        disk_log_printf("Could not open %s: %s", path, last_error_text());
        return INVALID_HANDLE_VALUE;
    }
    // The message tests shareMode rather than share, because the retries may have widened it.
    if (write)
        disk_log_printf("Opened %s for %s write access", path, (shareMode & FILE_SHARE_WRITE) ? "shared" : "exclusive");
    if (!lock) return h.release();

    DWORD got = 0;
    // Lets requests reach sectors beyond the bounds the file system enforces. Failure is ignored,
    // and the lock is tried regardless.
    if (DiskSystem().Control(h.get(), FSCTL_ALLOW_EXTENDED_DASD_IO, nullptr, 0, nullptr, 0, &got))
        disk_log_printf("I/O boundary checks disabled");
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        if (DiskSystem().Control(h.get(), FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &got)) return h.release();
        // The time is checked after an attempt, so the lock is tried at least once even with a
        // timeout of zero. On giving up, the owner closes the handle.
        if (GetTickCount64() - start >= disk::Timings().lockTimeoutMs) break;
        Sleep(disk::Timings().lockRetryPauseMs);
    }
    disk_log_printf("Could not lock access to %s: %s", path, last_error_text());
    return INVALID_HANDLE_VALUE;
}

// Drives are numbered from 0x80, so 0x82 gives PhysicalDrive2 and the last accepted index, 0xC0,
// gives PhysicalDrive64. Anything else gives an empty string.
std::string PhysicalDrivePath(int driveIndex)
{
    if (driveIndex < 0x80 || driveIndex > 0xC0) return {};
    char path[32];
    snprintf(path, sizeof(path), "\\\\.\\PhysicalDrive%lu", static_cast<unsigned long>(driveIndex - 0x80));
    return path;
}

HANDLE OpenPhysicalDrive(int driveIndex, int lock, int write, int share)
{
    return OpenDevice(PhysicalDrivePath(driveIndex).c_str(), lock, write, share);
}

namespace {

// *answered tells a failed query from a disk that reports size zero, since both return 0. The
// drive is opened without write access or a lock, and with write sharing, so other users need not
// let go of it first.
uint64_t QueryGeometrySize(int driveIndex, bool* answered)
{
    *answered = false;
    disk::UniqueDiskHandle h(OpenPhysicalDrive(driveIndex, FALSE, FALSE, TRUE));
    if (!h) return 0;
    // Larger than DISK_GEOMETRY_EX because the driver can append partition and detection data;
    // aligned to 8 for the 64-bit size read through the cast.
    alignas(8) uint8_t geometry[256] = {};
    DWORD got = 0;
    BOOL ok =
        DiskSystem().Control(h.get(), IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, geometry, sizeof(geometry), &got);
    h.reset();
    if (!ok || got == 0) return 0;
    *answered = true;
    return static_cast<uint64_t>(reinterpret_cast<DISK_GEOMETRY_EX*>(geometry)->DiskSize.QuadPart);
}

}  // namespace

bool DriveHasMedia(int driveIndex)
{
    bool answered = false;
    QueryGeometrySize(driveIndex, &answered);
    return answered;
}

// Zero also stands for a drive that could not be opened or queried; DriveHasMedia tells these
// cases apart.
uint64_t GetDiskSize(int driveIndex)
{
    bool answered = false;
    return QueryGeometrySize(driveIndex, &answered);
}

bool RefreshDiskProperties(HANDLE hDrive)
{
    DWORD got = 0;
    // Makes Windows drop its cached partition table and read it again from the disk.
    if (!DiskSystem().Control(hDrive, IOCTL_DISK_UPDATE_PROPERTIES, nullptr, 0, nullptr, 0, &got)) {
        disk_log_printf("Could not refresh drive layout: %s", last_error_text());
        return false;
    }
    return true;
}

namespace {

// Shared between OpenFileWithTimeout and its thread. It lives on the caller's stack and path
// points into the caller's string, so the thread must end before the caller returns.
struct OpenRequest {
    const wchar_t* path;
    DWORD access, share, disposition, flags;
    disk::UniqueDiskHandle handle;
    DWORD error;
};

DWORD WINAPI OpenFileThreadProc(void* param)
{
    auto* r = static_cast<OpenRequest*>(param);
    r->handle.reset(DiskSystem().Open(r->path, r->access, r->share, r->disposition, r->flags));
    // The last error belongs to each thread, so it has to travel back in the request.
    r->error = r->handle ? 0 : GetLastError();
    return 0;
}

}  // namespace

// Opens on a second thread because CreateFile has no timeout and can hang on an unresponsive
// device. On success the last error is 0 and the caller owns the handle; a timeout leaves
// WAIT_TIMEOUT.
HANDLE OpenFileWithTimeout(const char* path)
{
    const std::wstring widePath = base::WideFromUtf8(path ? path : "");
    OpenRequest r{widePath.c_str(), GENERIC_READ,          FILE_SHARE_READ | FILE_SHARE_WRITE,
                  OPEN_EXISTING,    FILE_ATTRIBUTE_NORMAL, {},
                  ERROR_IO_PENDING};
    base::UniqueHandle thread(CreateThread(nullptr, 0, OpenFileThreadProc, &r, 0, nullptr));
    if (!thread) {
        r.error = GetLastError();
        disk_log_printf("Could not start the open of %s: %s", path, last_error_text());
    } else if (WaitForSingleObject(thread.get(), disk::Timings().openTimeoutMs) == WAIT_TIMEOUT) {
        CancelSynchronousIo(thread.get());
        // Cancelling only asks the blocked open to stop. This wait has no limit, since returning
        // earlier would leave the thread writing to a dead stack frame; the whole call can thus
        // outlast openTimeoutMs.
        WaitForSingleObject(thread.get(), INFINITE);
        // The open may still have succeeded after the cancel; it is too late.
        r.handle.reset();
        r.error = WAIT_TIMEOUT;
    }
    SetLastError(r.error);
    return r.handle.release();
}

// Takes the name without ".dll". Callers must not free the result: for a module already loaded, no
// reference was added that they could give back.
HMODULE LoadSystemLibrary(const char* name)
{
    const std::wstring wide = base::WideFromUtf8(name ? name : "");
    HMODULE module = GetModuleHandleW((wide + L".dll").c_str());
    if (module) return module;
    // Kept for the life of the process, as a module already loaded is.
    module = base::LoadSystemModule(base::Subsystem::disk, (wide + L".dll").c_str()).release();
    if (!module) disk_log_printf("Unable to load '%S.dll': %s", wide.c_str(), last_error_text());
    return module;
}

// The caller releases the copy with free. Null comes back for null text and when memory runs out.
wchar_t* Utf8ToWideAlloc(const char* text)
{
    if (!text) return nullptr;
    const std::wstring wide = base::WideFromUtf8(text);
    auto* copy = static_cast<wchar_t*>(calloc(wide.size() + 1, sizeof(wchar_t)));
    if (copy) wmemcpy(copy, wide.c_str(), wide.size() + 1);
    return copy;
}

const char* GuidToText(const GUID* guid)
{
    // The text takes 38 characters and a terminator, so 40 bytes suffice. The next call on the
    // same thread overwrites it.
    thread_local char text[40];
    if (!guid) return nullptr;
    snprintf(text, sizeof(text), "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
             static_cast<unsigned long>(guid->Data1), guid->Data2, guid->Data3, guid->Data4[0], guid->Data4[1],
             guid->Data4[2], guid->Data4[3], guid->Data4[4], guid->Data4[5], guid->Data4[6], guid->Data4[7]);
    return text;
}

// Changes only ASCII letters. The bytes of multi-byte UTF-8 characters lie outside a to z, so such
// text stays valid.
void UpperCaseInPlace(char* text)
{
    if (!text) return;
    for (; *text; ++text)
        if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
}
