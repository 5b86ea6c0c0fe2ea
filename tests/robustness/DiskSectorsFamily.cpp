// Disk sectors of any stick a user plugs in: random and damaged MBRs, GPT
// headers and entry arrays, and boot sectors, on 512- and 4096-byte sectors.
// The layout analysis must agree with what the disk driver reports, and the
// file-system probe must name one of its file systems at any offset.
#include <windows.h>
#include <winioctl.h>

#include "disk/DiskIo.h"
#include "disk/DiskSystem.h"
#include "disk/DriveLayout.h"
#include "disk/GptTypes.h"
#include "tests/robustness/Robustness.h"
#include "tests/disk/VirtualDeviceTree.h"
#include "tests/disk/VirtualDisk.h"
#include "disk/Volumes.h"
#include "disk/DiskHandle.h"

#include <cstring>
#include <memory>
#include <set>
#include <vector>

namespace {

using robust::Rng;

// Builds random disk contents as short lists of chunks, puts them on virtual disks and compares
// what AnalyzeDriveLayout and DetectFileSystem say with the virtual driver's own answer. Generate
// assembles the chunks and Encode packs them into one byte string; Check and Describe unpack it
// again with Decode. Check keeps one pair of disks for all inputs, so it must wipe what it wrote
// before the next input starts. The family at the end joins these functions and adds two fixed GPT
// headers.
constexpr uint64_t kImageBytes = 64ull << 20;

// Input: one byte for the sector size (0: 512, else 4096), then chunks of
// (offset: 8 bytes, length: 4 bytes, bytes) written onto a blank disk.
struct Chunk {
    uint64_t offset;
    std::string bytes;
};

// Writes the lowest byte first, as MBR and GPT fields are stored. The string must already reach at
// + 4, since nothing here makes it longer.
void Put32(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}
void Put64(std::string& s, size_t at, uint64_t v)
{
    for (int i = 0; i < 8; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}
// Reads from the highest byte down. The cast to uint8_t matters: where char is signed, a byte such
// as 0x80 would otherwise extend its sign over the bits already gathered.
uint64_t Get64(const std::string& s, size_t at)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
    return v;
}

// Each chunk costs 12 bytes of header plus its data, so a single 512-byte sector encodes to 1 + 12
// + 512 = 525 bytes.
std::string Encode(uint32_t sectorSize, const std::vector<Chunk>& chunks)
{
    std::string input(1, sectorSize == 512 ? '\0' : '\1');
    for (const Chunk& c : chunks) {
        std::string head(12, '\0');
        Put64(head, 0, c.offset);
        Put32(head, 8, static_cast<uint32_t>(c.bytes.size()));
        input += head + c.bytes;
    }
    return input;
}

// Fails on empty input and on a chunk that claims more bytes than remain. A tail shorter than 12
// bytes is ignored. After a failure the vector may already hold the chunks read before it, so
// callers must look at the result first.
bool Decode(const std::string& input, uint32_t* sectorSize, std::vector<Chunk>* chunks)
{
    if (input.empty()) return false;
    *sectorSize = input[0] == '\0' ? 512 : 4096;
    size_t at = 1;
    while (at + 12 <= input.size()) {
        const uint64_t offset = Get64(input, at);
        uint32_t length = 0;
        for (int i = 3; i >= 0; --i) length = length << 8 | static_cast<uint8_t>(input[at + 8 + i]);
        at += 12;
        // Compared with what is left, not as at + length, because that sum could wrap where size_t
        // has 32 bits.
        if (length > input.size() - at) return false;
        chunks->push_back({offset, input.substr(at, length)});
        at += length;
    }
    return true;
}

const GUID kTypes[] = {kGptTypeEfiSystem,
                       kGptTypeMsReserved,
                       kGptTypeMsBasicData,
                       kGptTypeLenovoBoot,
                       {0x0FC63DAF, 0x8483, 0x4772, {0x8E, 0x79, 0x3D, 0x69, 0xD8, 0x47, 0x7D, 0xE4}},
                       {0xDE94BBA4, 0x06D1, 0x4D40, {0xA1, 0x6A, 0xBF, 0xD5, 0x01, 0x79, 0xD6, 0xAC}}};

// Three times in four the sector lies on the disk and is never sector 0: with 512-byte sectors
// there are 131072, giving 1 to 131071. Otherwise it is an edge value that may lie far outside.
uint64_t SomeLba(Rng& rng, uint32_t ss)
{
    const uint64_t sectors = kImageBytes / ss;
    if (rng.Percent(75)) return 1 + rng.Below(static_cast<uint32_t>(sectors - 1));
    return rng.Edgy64();
}

// A boot sector (or the sector a probe looks at) of some file system.
Chunk BootSector(Rng& rng, uint64_t offset)
{
    // The chunk is 512 bytes even on a disk with 4096-byte sectors; the cases below fill in the
    // mark of one file system, and some also move the chunk further in.
    std::string s(512, '\0');
    uint64_t at = offset;
    switch (rng.Below(10)) {
    case 0:
        memcpy(&s[3], "NTFS    ", 8);
        break;
    case 1:
        memcpy(&s[82], "FAT32   ", 8);
        break;
    case 2:
        memcpy(&s[54], rng.Pick({"FAT12   ", "FAT16   ", "FAT     "}), 8);
        break;
    case 3:
        memcpy(&s[3], rng.Pick({"EXFAT   ", "-FVE-FS-", "ReFS\0\0\0\0"}), 8);
        break;
    case 4:
        memcpy(&s[1], "CD001", 5);
        break;
    case 5:
        memcpy(&s[32], "NXSB", 4);
        break;
    case 6:  // ext superblock: magic and random feature words
        // The ext superblock starts 1024 bytes into the volume. Its magic 0xEF53 sits at byte 56,
        // low byte first, and bytes 92 to 103 are the three feature words that tell the ext
        // versions apart.
        at += 1024;
        s[56] = '\x53';
        s[57] = '\xEF';
        for (int i = 92; i < 104; ++i) s[i] = static_cast<char>(rng.Byte());
        break;
    case 7:
        at += 1024;
        s[0] = 'H';
        s[1] = rng.Pick({'X', '+'});
        break;
    case 8:
        at += 32768;
        memcpy(&s[1], "BEA01", 5);
        break;
    default:
        memcpy(&s[43], "UEFI_NTFS", 9);
        break;
    }
    // Added in every case, so chunks moved to 1024 or 32768 bytes carry the signature at their own
    // end too.
    s[510] = '\x55';
    s[511] = '\xAA';
    return {at, s};
}

// Fills the table slots from firstSlot on: 0 for a plain MBR, 1 when slot 0 already holds the
// protective GPT entry. Skipped slots stay as they were, which leaves gaps in the table. About
// half of the entries that start on the disk also get a boot sector there.
void AddMbrEntries(Rng& rng, std::string& s0, uint32_t ss, std::vector<Chunk>& chunks, int firstSlot)
{
    for (int i = firstSlot; i < 4; ++i) {
        if (rng.Percent(30)) continue;
        // The table starts at byte 446 with 16 bytes per slot, so slot 2 starts at 478. Within a
        // slot, byte 4 is the type, 8 the first sector and 12 the sector count.
        const size_t e = 446 + 16 * i;
        s0[e] = static_cast<char>(rng.Percent(85) ? rng.Pick({0x00, 0x80}) : rng.Byte());
        s0[e + 4] = static_cast<char>(
            rng.Percent(80) ? rng.Pick({0x07, 0x0C, 0x0B, 0x06, 0x04, 0xEF, 0xEA, 0xEE, 0x83, 0x27, 0x05, 0x0F})
                            : rng.Byte());
        const uint64_t first = SomeLba(rng, ss);
        Put32(s0, e + 8, static_cast<uint32_t>(first));
        Put32(s0, e + 12, rng.Percent(70) ? 1 + rng.Below(1 << 16) : rng.Edgy32());
        if (rng.Percent(50) && first * ss < kImageBytes) chunks.push_back(BootSector(rng, first * ss));
    }
}

// Of five equal draws, two make an MBR, one a super floppy, one pure noise and one a GPT disk. The
// random boot code, disk signature and boot signature set first survive in all but the noise case,
// where the whole sector is replaced.
std::string Generate(Rng& rng)
{
    const uint32_t ss = rng.Percent(50) ? 512 : 4096;
    std::vector<Chunk> chunks;
    std::string s0(ss, '\0');
    if (rng.Percent(20)) memcpy(&s0[0], rng.Bytes(440).data(), 440);  // boot code
    Put32(s0, 440, static_cast<uint32_t>(rng.Next()));
    if (rng.Percent(90)) {
        s0[510] = '\x55';
        s0[511] = '\xAA';
    }
    switch (rng.Below(5)) {
    case 0:
    case 1:
        AddMbrEntries(rng, s0, ss, chunks, 0);
        break;
    case 2: {
        // A super floppy: a volume boot record where the table would be.
        Chunk boot = BootSector(rng, 0);
        // Only the first 446 bytes are taken over, so the boot signature drawn earlier, or its
        // absence, is kept. A file system whose mark lies further in becomes a chunk of its own.
        if (boot.offset == 0)
            memcpy(&s0[0], boot.bytes.data(), 446);
        else
            chunks.push_back(boot);
        // Gives 1 to 127, never 0x00 or 0x80, the two status bytes a real partition entry may
        // have.
        s0[446] = static_cast<char>(1 + rng.Below(0x7F));
        break;
    }
    case 3:
        s0 = rng.Bytes(ss);
        break;
    default: {
        // Protective MBR, a GPT header and its entries.
        s0[446 + 4] = '\xEE';
        Put32(s0, 446 + 8, 1);
        Put32(s0, 446 + 12, rng.Edgy32());
        if (rng.Percent(20)) AddMbrEntries(rng, s0, ss, chunks, 1);
        std::string h(ss, '\0');
        memcpy(&h[0], rng.Percent(95) ? "EFI PART" : "EFI PARU", 8);
        Put32(h, 8, 0x00010000);
        Put32(h, 12, 92);
        Put64(h, 24, 1);
        // The backup header's place is the last sector: 131071 with 512-byte sectors, 16383 with
        // 4096-byte ones.
        Put64(h, 32, kImageBytes / ss - 1);
        Put64(h, 40, rng.Percent(80) ? 34 : rng.Edgy64());
        Put64(h, 48, rng.Percent(80) ? kImageBytes / ss - 34 : rng.Edgy64());
        for (int i = 56; i < 72; ++i) h[i] = static_cast<char>(rng.Byte());
        const uint64_t entriesLba = rng.Percent(85) ? 2 : rng.Edgy64();
        const uint32_t count = rng.Percent(70) ? 128 : rng.Edgy32();
        const uint32_t entrySize =
            rng.Percent(75) ? 128 : rng.Pick({0u, 1u, 64u, 127u, 256u, 512u, 0xFFFFFFFFu, rng.Edgy32()});
        Put64(h, 72, entriesLba);
        Put32(h, 80, count);
        Put32(h, 84, entrySize);
        chunks.push_back({ss, h});
        // Entries laid out as 128-byte records whatever the header says.
        const size_t used = rng.Size(40);
        std::string table(std::max<size_t>(used, 1) * 128, '\0');
        for (size_t i = 0; i < used; ++i) {
            const size_t e = i * 128;
            if (rng.Percent(10)) continue;  // an empty slot in between
            const GUID type =
                rng.Percent(85) ? rng.Pick(kTypes) : GUID{static_cast<unsigned long>(rng.Next()), 1, 2, {3}};
            memcpy(&table[e], &type, 16);
            for (int b = 16; b < 32; ++b) table[e + b] = static_cast<char>(rng.Byte());
            const uint64_t first = SomeLba(rng, ss);
            Put64(table, e + 32, first);
            Put64(table, e + 40, rng.Percent(80) ? first + rng.Below(1 << 16) : rng.Edgy64());
            Put64(table, e + 48, rng.Edgy64());
            // Check leaves entries with the first name out of the expected partition count, so
            // both sides of that rule get used.
            const std::u16string name = rng.Percent(10) ? u"UEFI:NTFS" : u"Basic data partition";
            // The name may break off before any character; the zeros already in the table then end
            // it early.
            for (size_t c = 0; c < name.size() && rng.Percent(97); ++c) {
                table[e + 56 + 2 * c] = static_cast<char>(name[c] & 0xFF);
                table[e + 57 + 2 * c] = static_cast<char>(name[c] >> 8);
            }
            if (rng.Percent(5))  // a name with no terminator, all 36 characters
                for (int c = 0; c < 72; ++c) table[e + 56 + c] = 'A';
            if (rng.Percent(40) && first * ss < kImageBytes) chunks.push_back(BootSector(rng, first * ss));
        }
        // The test also keeps the multiplication from overflowing. With an entry sector outside
        // the disk the table is dropped, while the header still points there.
        if (entriesLba < kImageBytes / ss) chunks.push_back({entriesLba * ss, table});
        break;
    }
    }
    // Chunks are written in order, so sector 0 goes first and a later chunk at the same place
    // overwrites it.
    chunks.insert(chunks.begin(), {0, s0});
    // The damage is done before encoding, so the length in front of each chunk still fits and
    // Decode accepts the result.
    if (rng.Percent(35)) {
        Chunk& victim = chunks[rng.Below(static_cast<uint32_t>(chunks.size()))];
        victim.bytes = robust::Mutate(rng, victim.bytes, 1 + static_cast<int>(rng.Below(8)));
    }
    return Encode(ss, chunks);
}

// Two blank disks (one per sector size) behind the virtual driver; each
// input's chunks are written and wiped again.
struct Disks {
    Disks()
    {
        disk::SetDiskLogSink([](const std::string&) {});
        // The layer's retry pauses are for real hardware.
        disk::Timings().writeRetryPauseMs = 1;
        disk::Timings().openRetryPauseMs = 0;
        disk::Timings().lockTimeoutMs = 50;
        disk::Timings().lockRetryPauseMs = 1;
        for (uint32_t i = 0; i < 2; ++i) {
            images[i] = std::make_unique<disktest::TempImage>(kImageBytes, L"robust");
            disktest::VirtualDiskOptions o;
            o.imagePath = images[i]->path();
            o.sectorSize = i == 0 ? 512 : 4096;
            // Disks are numbered 1 and 2 here; Check reaches them as drives 0x81 and 0x82.
            vds.AddDisk(i + 1, o);
        }
        scope = std::make_unique<disktest::ScopedDiskSystem>(&vds);
        // The analysis asks the device tree for the drive's instance id: an
        // empty tree of our own, not the host's.
        treeScope = std::make_unique<disktest::ScopedDeviceTree>(&noDevices);
    }
    // Members are destroyed in reverse order, so each scope ends before the disk system or device
    // tree it was given. Keep every scope declared after its target.
    disktest::VirtualDiskSystem vds;
    std::unique_ptr<disktest::TempImage> images[2];
    std::unique_ptr<disktest::ScopedDiskSystem> scope;
    disktest::VirtualDeviceTree noDevices;
    std::unique_ptr<disktest::ScopedDeviceTree> treeScope;
};

// Holds "(Unrecognized)" as well: finding nothing is a valid answer, while a null pointer or a
// name outside this list is a failure.
const std::set<std::string> kFileSystems = {
    "(Unrecognized)", "ISO9660", "BitLocker", "exFAT", "NTFS", "ReFS", "FAT",  "FAT12", "FAT16",
    "FAT32",          "APFS",    "HFS/HFS+",  "ext",   "ext2", "ext3", "ext4", "UDF"};

// Returns an empty text when all agrees, else one message; a later mismatch replaces an earlier
// one.
std::string Check(const std::string& input)
{
    // Built at the first call and kept, so the two 64 MiB images are not made anew for each input.
    static Disks disks;
    uint32_t ss = 0;
    std::vector<Chunk> chunks;
    if (!Decode(input, &ss, &chunks)) return {};  // a damaged encoding: nothing to write
    const int which = ss == 512 ? 0 : 1;
    disktest::TempImage& image = *disks.images[which];
    const int index = 0x81 + which;
    // A chunk that starts past the image is skipped, and one that crosses its end is cut there.
    for (const Chunk& c : chunks)
        if (c.offset < kImageBytes && !c.bytes.empty())
            image.Write(c.offset, c.bytes.data(),
                        static_cast<size_t>(std::min<uint64_t>(c.bytes.size(), kImageBytes - c.offset)));

    std::string failure;
    DriveLayoutInfo info{};
    const bool usable = AnalyzeDriveLayout(index, &info);

    // What the driver itself reports.
    disk::UniqueDiskHandle drive(OpenPhysicalDrive(index, 0, 0, 1));
    if (!drive) return "the virtual drive does not open";
    const HANDLE h = drive.get();
    // Far larger than the 4096 bytes tested below, so the driver's answer can be read even when it
    // has more entries than that would hold.
    std::vector<uint8_t> buffer(4 << 20);
    DWORD got = 0;
    const bool reported = disk::DiskSystem().Control(h, IOCTL_DISK_GET_DRIVE_LAYOUT_EX, nullptr, 0, buffer.data(),
                                                     static_cast<DWORD>(buffer.size()), &got) != FALSE;
    const auto* layout = reinterpret_cast<const DRIVE_LAYOUT_INFORMATION_EX*>(buffer.data());
    const size_t head = offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionEntry);
    // Zero when the request failed, which keeps the loops below from reading entries the driver
    // never filled in.
    const DWORD n = reported ? layout->PartitionCount : 0;
    // With a 48-byte head and 144 bytes per entry, 28 entries take 4080 bytes and fit, while 29
    // take 4224 and do not. At least one entry is counted, as the structure always has room for
    // one.
    const bool fitsProductBuffer = head + std::max<size_t>(1, n) * sizeof(PARTITION_INFORMATION_EX) <= 4096;

    // Checked first because the sector size must be right even when no layout can be read.
    if (info.sectorSize != ss)
        failure = "sector size " + std::to_string(info.sectorSize);
    else if (!reported || !fitsProductBuffer) {
        if (usable || info.partitionCount != 0) failure = "a layout the product could not read counted partitions";
    } else if (layout->PartitionStyle == PARTITION_STYLE_GPT) {
        uint32_t expected = 0;
        for (DWORD i = 0; i < n; ++i) {
            const PARTITION_INFORMATION_EX& p = layout->PartitionEntry[i];
            // The analysis is expected to leave these helper partitions out of its count, though
            // their slots are still compared below.
            const bool special = wcsncmp(p.Gpt.Name, L"UEFI:NTFS", 36) == 0 ||
                IsEqualGUID(p.Gpt.PartitionType, kGptTypeMsReserved) ||
                IsEqualGUID(p.Gpt.PartitionType, kGptTypeEfiSystem);
            if (!special) ++expected;
            // Entries past the slots that info can hold are counted but not compared. Names are
            // compared over 35 characters, so the last character of a full 36-character name does
            // not matter.
            if (i < kMaxLayoutSlots &&
                (info.partitions[i].reportedOffsetBytes != static_cast<uint64_t>(p.StartingOffset.QuadPart) ||
                 info.partitions[i].sizeBytes != static_cast<uint64_t>(p.PartitionLength.QuadPart) ||
                 wcsncmp(info.partitions[i].name, p.Gpt.Name, 35) != 0))
                failure = "GPT slot " + std::to_string(i) + " differs from the driver's entry";
        }
        if (info.partitionStyle != 1)
            failure = "GPT disk analysed as style " + std::to_string(info.partitionStyle);
        else if (info.partitionCount != expected)
            failure =
                "GPT partition count " + std::to_string(info.partitionCount) + ", expected " + std::to_string(expected);
    } else {
        // For an MBR this is only an upper limit: the analysis may count fewer partitions than
        // there are entries with a type, but not more.
        uint32_t nonEmpty = 0;
        for (DWORD i = 0; i < n; ++i) {
            const PARTITION_INFORMATION_EX& p = layout->PartitionEntry[i];
            if (p.Mbr.PartitionType != 0) ++nonEmpty;
            if (i < kMaxLayoutSlots &&
                info.partitions[i].reportedOffsetBytes != static_cast<uint64_t>(p.StartingOffset.QuadPart))
                failure = "MBR slot " + std::to_string(i) + " differs from the driver's entry";
        }
        if (info.partitionStyle != 0)
            failure = "MBR or raw disk analysed as GPT";
        else if (info.partitionCount > nonEmpty)
            failure = "MBR partition count " + std::to_string(info.partitionCount);
        // A raw disk passes as style 0 above, so it needs this extra test that it is neither
        // usable nor has partitions.
        if (layout->PartitionStyle == PARTITION_STYLE_RAW && (usable || info.partitionCount != 0))
            failure = "a raw disk has partitions";
    }

    // The probe at every place a file system could start.
    std::vector<uint64_t> offsets;
    // These include offsets outside the image, where nothing was written but the probe must still
    // answer.
    for (const Chunk& c : chunks) offsets.push_back(c.offset);
    for (DWORD i = 0; i < n && i < 64; ++i)
        offsets.push_back(static_cast<uint64_t>(layout->PartitionEntry[i].StartingOffset.QuadPart));
    // The last 512 bytes of the image, where a probe looking further in runs off the end.
    offsets.push_back(kImageBytes - 512);
    // Only 4096 below the top of the 64-bit range, so adding 4096 or more to it wraps around.
    offsets.push_back(0xFFFFFFFFFFFFF000ull);
    for (uint64_t at : offsets) {
        const char* name = DetectFileSystem(h, at);
        // The null test has to come first, since the lookup would build a std::string from the
        // pointer.
        if (!name || !kFileSystems.count(name)) {
            failure = "DetectFileSystem named no known file system at " + std::to_string(at);
            break;
        }
    }
    drive.reset();

    // Zeros are written over the same ranges as before, in pieces of at most 64 KiB, each also
    // limited by what is left of the chunk and by the end of the image. A 100000-byte chunk takes
    // pieces of 65536 and 34464.
    static const std::string blank(64 * 1024, '\0');
    for (const Chunk& c : chunks)
        for (uint64_t at = c.offset, left = c.bytes.size(); at < kImageBytes && left > 0;) {
            const size_t piece = static_cast<size_t>(std::min<uint64_t>({left, blank.size(), kImageBytes - at}));
            image.Write(at, blank.data(), piece);
            at += piece;
            left -= piece;
        }
    return failure;
}

// Lists the chunks with their offsets so a failing disk can be read; input that does not decode is
// shown as escaped bytes instead.
std::string Describe(const std::string& input)
{
    uint32_t ss = 0;
    std::vector<Chunk> chunks;
    if (!Decode(input, &ss, &chunks)) return robust::Escape(input, 512);
    std::string text = "sector size " + std::to_string(ss);
    for (const Chunk& c : chunks) text += "\n  at " + std::to_string(c.offset) + ": " + robust::Escape(c.bytes, 700);
    return text;
}

}  // namespace

ROBUSTNESS_FAMILY(DiskSectors)
{
    robust::Family f;
    f.name = "disk sectors (AnalyzeDriveLayout, DetectFileSystem)";
    f.seed = 0x4449534B53454301ull;
    f.count = 1200;
    // Makes a minimal 512-byte-sector disk: a protective MBR and a header at sector 1 that sets
    // only the entry sector, count and size. No entries are written, so the array at sector 2
    // reads as zeros.
    auto gptWith = [](uint32_t count, uint32_t entrySize) {
        std::string s0(512, '\0'), h(512, '\0');
        s0[446 + 4] = '\xEE';
        Put32(s0, 446 + 8, 1);
        Put32(s0, 446 + 12, 0xFFFFFFFF);
        s0[510] = '\x55';
        s0[511] = '\xAA';
        memcpy(&h[0], "EFI PART", 8);
        Put64(h, 72, 2);
        Put32(h, 80, count);
        Put32(h, 84, entrySize);
        return Encode(512, {{0, s0}, {512, h}});
    };
    // The two headers that once brought the test disk down.
    f.fixed = {gptWith(128, 0), gptWith(0xFFFFFFFF, 128)};
    f.generate = Generate;
    f.check = Check;
    f.describe = Describe;
    return f;
}
