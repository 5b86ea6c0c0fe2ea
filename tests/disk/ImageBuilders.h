/*
 * Builds sectors in memory and writes them to a TempImage, so that a test starts from a disk with
 * known contents. Numeric fields wider than a byte go through the little-endian writers, and each
 * builder then places its buffer at a fixed sector or a given offset. WriteMbr first reads sector
 * 0 and keeps part of it, while WriteGpt and WriteBootSector replace whole sectors, so the order
 * matters when calls touch the same sector.
 */
#pragma once
// Writes partition tables into test images the way partitioning tools do.

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/disk/VirtualDisk.h"

namespace disktest {

struct MbrEntry {
    uint8_t type;
    uint32_t firstLba;
    uint32_t sectorCount;
    bool active;
};

inline void Put32(uint8_t* p, uint32_t v)
{
    // Low byte first whatever the host's order: 0x15172A2B becomes 2B 2A 17 15.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void Put64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Sector 0 with the given table, signature and boot marker; the boot code
// area keeps what the image had unless `code` is given.
inline void WriteMbr(const TempImage& img, uint32_t signature, const std::vector<MbrEntry>& entries,
                     const std::vector<uint8_t>* code = nullptr, bool marker = true)
{
    std::vector<uint8_t> s0 = img.Read(0, 512);
    // Capped at 440 bytes, where the disk signature begins.
    if (code) memcpy(s0.data(), code->data(), code->size() < 440 ? code->size() : 440);
    Put32(&s0[440], signature);
    // Clears all four slots, so that no partition of an earlier table survives a shorter list.
    memset(&s0[446], 0, 64);
    for (size_t i = 0; i < entries.size() && i < 4; ++i) {
        uint8_t* e = &s0[446 + 16 * i];
        e[0] = entries[i].active ? 0x80 : 0;
        e[4] = entries[i].type;
        Put32(e + 8, entries[i].firstLba);
        Put32(e + 12, entries[i].sectorCount);
    }
    s0[510] = marker ? 0x55 : 0;
    s0[511] = marker ? 0xAA : 0;
    img.Write(0, s0.data(), 512);
}

// lastLba is inclusive: 2048 sectors from LBA 2048 end at 4095.
struct GptEntry {
    GUID type;
    GUID id;
    uint64_t firstLba;
    uint64_t lastLba;
    std::wstring name;
    uint64_t attributes = 0;
};

// A protective MBR, the primary header at LBA 1 and 128 entries at LBA 2.
inline void WriteGpt(const TempImage& img, uint32_t sectorSize, uint64_t diskSize, const GUID& diskId,
                     const std::vector<GptEntry>& entries)
{
    const uint64_t lastLba = diskSize / sectorSize - 1;
    std::vector<uint8_t> s0(sectorSize, 0);
    s0[446 + 4] = 0xEE;
    Put32(&s0[446 + 8], 1);
    // The field has 32 bits, so a larger disk gets the highest value. The entry starts at sector
    // 1, which makes its length equal to lastLba.
    Put32(&s0[446 + 12], static_cast<uint32_t>(lastLba > 0xFFFFFFFF ? 0xFFFFFFFF : lastLba));
    s0[510] = 0x55;
    s0[511] = 0xAA;
    img.Write(0, s0.data(), sectorSize);

    const uint32_t entryBytes = 128 * 128;
    // Rounded up to whole sectors: 32 of 512 bytes or 4 of 4,096. The first usable LBA below is
    // then 34 or 6.
    const uint64_t entrySectors = (entryBytes + sectorSize - 1) / sectorSize;
    std::vector<uint8_t> h(sectorSize, 0);
    memcpy(h.data(), "EFI PART", 8);
    Put32(&h[8], 0x00010000);
    Put32(&h[12], 92);
    Put64(&h[24], 1);
    Put64(&h[32], lastLba);
    Put64(&h[40], 2 + entrySectors);
    // Leaves room at the end for a second entry table and the header in the last sector.
    Put64(&h[48], lastLba - entrySectors - 1);
    memcpy(&h[56], &diskId, 16);
    Put64(&h[72], 2);
    Put32(&h[80], 128);
    Put32(&h[84], 128);
    img.Write(sectorSize, h.data(), sectorSize);

    std::vector<uint8_t> table(entryBytes, 0);
    for (size_t i = 0; i < entries.size() && i < 128; ++i) {
        uint8_t* e = &table[i * 128];
        memcpy(e, &entries[i].type, 16);
        memcpy(e + 16, &entries[i].id, 16);
        Put64(e + 32, entries[i].firstLba);
        Put64(e + 40, entries[i].lastLba);
        Put64(e + 48, entries[i].attributes);
        // The name field holds 36 UTF-16 units, low byte first; longer names are cut.
        for (size_t c = 0; c < entries[i].name.size() && c < 36; ++c) {
            e[56 + 2 * c] = static_cast<uint8_t>(entries[i].name[c] & 0xFF);
            e[57 + 2 * c] = static_cast<uint8_t>(entries[i].name[c] >> 8);
        }
    }
    img.Write(2ull * sectorSize, table.data(), table.size());
}

// A boot sector with the given OEM text at byte 3 and the boot marker.
inline void WriteBootSector(const TempImage& img, uint64_t offset, const char* oemId, uint32_t sectorSize = 512)
{
    std::vector<uint8_t> s(sectorSize, 0);
    s[0] = 0xEB;
    s[1] = 0x52;
    s[2] = 0x90;
    memcpy(&s[3], oemId, strlen(oemId));
    s[510] = 0x55;
    s[511] = 0xAA;
    img.Write(offset, s.data(), sectorSize);
}

}  // namespace disktest
