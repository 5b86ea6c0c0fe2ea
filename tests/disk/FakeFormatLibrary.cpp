#include "tests/disk/FakeFormatLibrary.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "disk/DiskSystem.h"
#include "disk/DiskHandle.h"

namespace disktest {
namespace {
FakeFormatLibrary* g_installed = nullptr;

// fmifs' callback codes for a volume that the file system cannot span.
constexpr int kVolumeTooSmall = 18;
constexpr int kVolumeTooBig = 19;
constexpr int kBadClusterSize = 16;
// Not an fmifs code: the volume could not be opened or written.
constexpr int kWriteFailed = -1;

void Put16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v)
{
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

bool Control(HANDLE h, DWORD code, void* out, DWORD outSize)
{
    DWORD got = 0;
    return disk::DiskSystem().Control(h, code, nullptr, 0, out, outSize, &got) != FALSE;
}

bool WriteAt(HANDLE h, uint64_t at, const void* data, size_t size)
{
    LONGLONG position = 0;
    DWORD done = 0;
    return disk::DiskSystem().Seek(h, static_cast<LONGLONG>(at), &position, FILE_BEGIN) &&
        disk::DiskSystem().Write(h, data, static_cast<DWORD>(size), &done) && done == size;
}

// What the fake leaves for file systems it does not build: a sector naming
// the file system asked for.
bool WriteMarker(HANDLE volume, const wchar_t* fileSystem)
{
    uint8_t sector[4096] = {};
    memcpy(sector, FakeFormatLibrary::kMarker, strlen(FakeFormatLibrary::kMarker));
    for (size_t i = 0; fileSystem[i] && i < 16; ++i) sector[8 + i] = static_cast<uint8_t>(fileSystem[i]);
    sector[510] = 0x55;
    sector[511] = 0xAA;
    // The largest sector size the tests use; a 512-byte disk takes it as 8 sectors.
    return WriteAt(volume, 0, sector, sizeof(sector));
}

struct Fat16Plan {
    uint32_t sectorSize;
    uint32_t sectorsPerCluster;
    uint32_t reservedSectors;
    uint32_t sectorsPerFat;
    uint32_t rootSectors;
    uint32_t totalSectors;
    uint32_t clusters;
};

constexpr uint32_t kRootEntries = 512;

// Windows' cluster size for a FAT16 volume when the caller leaves it open.
uint32_t DefaultClusterBytes(uint64_t volumeBytes)
{
    uint32_t bytes = 2048;
    for (uint64_t limit = 128ULL << 20; volumeBytes > limit && bytes < 65536; limit *= 2) bytes *= 2;
    return bytes;
}

// 0, or the callback code fmifs answers for a volume FAT16 cannot span at
// that cluster size.
int PlanFat16(uint64_t volumeBytes, uint32_t sectorSize, uint32_t clusterBytes, Fat16Plan* p)
{
    if (clusterBytes == 0) clusterBytes = DefaultClusterBytes(volumeBytes);
    if (clusterBytes < sectorSize || clusterBytes % sectorSize || clusterBytes > 65536) return kBadClusterSize;
    const uint64_t total = volumeBytes / sectorSize;
    if (total > 0xFFFFFFFFULL) return kVolumeTooBig;
    p->sectorSize = sectorSize;
    p->sectorsPerCluster = clusterBytes / sectorSize;
    p->totalSectors = static_cast<uint32_t>(total);
    p->rootSectors = (kRootEntries * 32 + sectorSize - 1) / sectorSize;
    // Grow the FAT until it holds every cluster it leaves room for; the
    // reserved area pads the data area onto a cluster boundary.
    const uint32_t spc = p->sectorsPerCluster;
    uint32_t fat = 1;
    for (;;) {
        const uint64_t system = 1ULL + 2ULL * fat + p->rootSectors;
        const uint64_t dataStart = (system + spc - 1) / spc * spc;
        if (dataStart >= total) return kVolumeTooSmall;
        p->reservedSectors = static_cast<uint32_t>(dataStart - 2ULL * fat - p->rootSectors);
        p->clusters = static_cast<uint32_t>(std::min<uint64_t>((total - dataStart) / spc, 0xFFFFFFFFULL));
        const uint64_t need = (2ULL * (p->clusters + 2ULL) + sectorSize - 1) / sectorSize;
        if (need <= fat) break;
        fat = static_cast<uint32_t>(std::min<uint64_t>(need, 0xFFFF));
        if (need > 0xFFFF) return kVolumeTooBig;
    }
    p->sectorsPerFat = fat;
    if (p->clusters < 4085) return kVolumeTooSmall;
    if (p->clusters > 65524) return kVolumeTooBig;
    return 0;
}

uint16_t FatDate(const SYSTEMTIME& t)
{
    return static_cast<uint16_t>((t.wYear - 1980) << 9 | t.wMonth << 5 | t.wDay);
}

uint16_t FatTime(const SYSTEMTIME& t)
{
    return static_cast<uint16_t>(t.wHour << 11 | t.wMinute << 5 | t.wSecond / 2);
}

// 0, a refusal's callback code or kWriteFailed. A quick FAT16 format: boot sector, two FATs and a root directory that holds
// only the volume label, all in one write of the volume's system area. The
// label is stored in upper case, as Windows keeps FAT labels.
int WriteFat16(HANDLE volume, ULONG clusterBytes, const wchar_t* label)
{
    alignas(8) uint8_t geometryBuf[sizeof(DISK_GEOMETRY)] = {};
    alignas(8) uint8_t partBuf[sizeof(PARTITION_INFORMATION)] = {};
    if (!Control(volume, IOCTL_DISK_GET_DRIVE_GEOMETRY, geometryBuf, sizeof(geometryBuf)) ||
        !Control(volume, IOCTL_DISK_GET_PARTITION_INFO, partBuf, sizeof(partBuf)))
        return kWriteFailed;
    const auto* geometry = reinterpret_cast<const DISK_GEOMETRY*>(geometryBuf);
    const auto* part = reinterpret_cast<const PARTITION_INFORMATION*>(partBuf);
    Fat16Plan p{};
    const uint32_t ss = std::max<uint32_t>(512, geometry->BytesPerSector);
    if (const int refusal = PlanFat16(static_cast<uint64_t>(part->PartitionLength.QuadPart), ss, clusterBytes, &p))
        return refusal;

    char name[11];
    memset(name, ' ', sizeof(name));
    for (size_t i = 0; label && label[i] && i < sizeof(name); ++i) {
        const wchar_t c = label[i];
        name[i] = c < 0x80 ? static_cast<char>(toupper(static_cast<unsigned char>(c))) : '_';
    }
    SYSTEMTIME now;
    GetLocalTime(&now);
    const uint32_t volumeId = static_cast<uint32_t>(now.wHour << 24 | now.wMinute << 16 | now.wSecond << 8) ^
        (static_cast<uint32_t>(now.wMilliseconds) * 2654435761u);

    const uint32_t systemSectors = p.reservedSectors + 2 * p.sectorsPerFat + p.rootSectors;
    std::vector<uint8_t> area(static_cast<size_t>(systemSectors) * ss);
    uint8_t* boot = area.data();
    boot[0] = 0xEB;
    boot[1] = 0x3C;
    boot[2] = 0x90;
    memcpy(boot + 3, "MSDOS5.0", 8);
    Put16(boot + 11, ss);
    boot[13] = static_cast<uint8_t>(p.sectorsPerCluster);
    Put16(boot + 14, p.reservedSectors);
    boot[16] = 2;
    Put16(boot + 17, kRootEntries);
    if (p.totalSectors < 65536)
        Put16(boot + 19, p.totalSectors);
    else
        Put32(boot + 32, p.totalSectors);
    boot[21] = 0xF8;
    Put16(boot + 22, p.sectorsPerFat);
    Put16(boot + 24, geometry->SectorsPerTrack);
    Put16(boot + 26, geometry->TracksPerCylinder);
    Put32(boot + 28, part->HiddenSectors);
    boot[36] = 0x80;
    boot[38] = 0x29;
    Put32(boot + 39, volumeId);
    memcpy(boot + 43, name, sizeof(name));
    memcpy(boot + 54, "FAT16   ", 8);
    boot[510] = 0x55;
    boot[511] = 0xAA;
    for (uint32_t fat = 0; fat < 2; ++fat) {
        uint8_t* entries = area.data() + static_cast<size_t>(p.reservedSectors + fat * p.sectorsPerFat) * ss;
        Put16(entries, 0xFFF8);  // the media byte
        Put16(entries + 2, 0xFFFF);
    }
    uint8_t* labelEntry = area.data() + static_cast<size_t>(p.reservedSectors + 2 * p.sectorsPerFat) * ss;
    memcpy(labelEntry, name, sizeof(name));
    labelEntry[11] = 0x08;  // volume label
    Put16(labelEntry + 22, FatTime(now));
    Put16(labelEntry + 24, FatDate(now));
    return WriteAt(volume, 0, area.data(), area.size()) ? 0 : kWriteFailed;
}
}  // namespace

FakeFormatLibrary::FakeFormatLibrary() : scripts_{{{11, TRUE}}}
{
    g_installed = this;
    disk::SetFormatLibrary(this);
}

FakeFormatLibrary::~FakeFormatLibrary()
{
    disk::SetFormatLibrary(nullptr);
    g_installed = nullptr;
}

void FakeFormatLibrary::SetScripts(std::vector<std::vector<CallbackMessage>> scripts)
{
    scripts_ = std::move(scripts);
}

std::vector<FormatExCall> FakeFormatLibrary::Calls() const
{
    return calls_;
}
std::vector<std::wstring> FakeFormatLibrary::CompressedVolumes() const
{
    return compressed_;
}

FormatExFn FakeFormatLibrary::FindFormatEx()
{
    return &FakeFormatLibrary::FormatEx;
}

EnableVolumeCompressionFn FakeFormatLibrary::FindEnableVolumeCompression()
{
    if (missingCompression_) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return &FakeFormatLibrary::EnableCompression;
}

void WINAPI FakeFormatLibrary::FormatEx(wchar_t* volume, int mediaType, wchar_t* fileSystem, wchar_t* label, BOOL quick,
                                        ULONG clusterSize, FormatExCallbackFn callback)
{
    FakeFormatLibrary* self = g_installed;
    if (!self) return;
    FormatExCall call{volume, mediaType, fileSystem, label, quick != FALSE, clusterSize};
    const size_t attempt = self->calls_.size();
    self->calls_.push_back(call);
    const auto& script = self->scripts_[attempt < self->scripts_.size() ? attempt : self->scripts_.size() - 1];
    if (self->during_) self->during_(call);
    // Like fmifs, the done message still comes after the callback asked to
    // stop, so every message of the script is delivered.
    bool ok = false;
    for (const CallbackMessage& m : script) {
        BOOLEAN value = m.value;
        ULONG percent = 50;
        void* argument = m.command == 11 ? static_cast<void*>(&value) : static_cast<void*>(&percent);
        callback(m.command, 0, argument);
        ok = m.command == 11 && m.value;
    }
    if (!ok) return;
    const disk::UniqueDiskHandle volumeHandle(disk::DiskSystem().Open(
        volume, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0));
    const int outcome = !volumeHandle                 ? kWriteFailed
        : call.fileSystem == L"FAT"                   ? WriteFat16(volumeHandle.get(), clusterSize, label)
        : WriteMarker(volumeHandle.get(), fileSystem) ? 0
                                                      : kWriteFailed;
    if (outcome == kWriteFailed) {
        // fmifs ends a format it could not write with a failed done message.
        BOOLEAN failed = FALSE;
        callback(11, 0, &failed);
    } else if (outcome != 0) {
        callback(outcome, 0, nullptr);
    } else if (call.fileSystem == L"FAT") {
        // The label is the volume's now, as Windows reports it afterwards.
        disk::DiskSystem().SetVolumeLabel((call.volume + L"\\").c_str(), label);
    }
}

BOOLEAN WINAPI FakeFormatLibrary::EnableCompression(wchar_t* volume, USHORT)
{
    if (g_installed) g_installed->compressed_.push_back(volume);
    return TRUE;
}

}  // namespace disktest
