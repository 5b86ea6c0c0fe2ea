/*
 * Plays a machine's disks to the code under test from image files, answering the Win32 calls that
 * code would make on drives, volumes and drive letters. Open matches a path to a disk or volume
 * and hands out an event handle as a token; Read, Write, Seek and Control look that token up and
 * work on the image, while handles with no token go on to the real Windows system. Partitions and
 * volumes are not stored: ReadLayout decodes them from the image for each question, so written
 * sectors show at once. Letters, labels and free space are kept beside the image by disk number
 * and byte offset. One recursive lock guards the state, since public methods call one another.
 */
#include "tests/disk/VirtualDisk.h"

#include <winioctl.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "tests/disk/FakeVds.h"

namespace disktest {
namespace {

// The usual translated geometry: 63 * 255 = 16065 sectors to a cylinder. The geometry answer and
// the CHS fields written into a partition table both use it, so the two agree.
constexpr uint32_t kSectorsPerTrack = 63;
constexpr uint32_t kTracksPerCylinder = 255;
constexpr ULONG kFileDeviceDisk = 7;

// Null gives an empty string and a character outside ASCII becomes '?'. That is enough for device
// paths and volume names, which are plain ASCII; an ordinary file path reaches Windows in its wide
// form, not through this.
std::string Narrow(const wchar_t* w)
{
    std::string s;
    for (; w && *w; ++w) s += static_cast<char>(*w < 128 ? *w : '?');
    return s;
}

bool IEquals(const std::string& a, const char* b)
{
    return _stricmp(a.c_str(), b) == 0;
}

// Only the prefix's length is compared. A string shorter than the prefix does not match, because
// the comparison meets its terminator first.
bool StartsWithI(const std::string& s, const char* prefix)
{
    return _strnicmp(s.c_str(), prefix, strlen(prefix)) == 0;
}

uint32_t Le32(const uint8_t* p)
{
    // The cast on the top byte matters: a uint8_t is promoted to a signed int, and a byte of 0x80
    // or more shifted by 24 would land in the sign bit, then spread over the upper half when Le64
    // widens the result.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint64_t Le64(const uint8_t* p)
{
    return Le32(p) | static_cast<uint64_t>(Le32(p + 4)) << 32;
}

// A header whose entry array no disk could hold is no GPT: the disk driver
// then serves the protective MBR's own table. Entries are 128 bytes times a
// power of two; an array beyond 1 MiB is far past what any tool writes.
bool GptEntriesPlausible(uint32_t count, uint32_t entrySize)
{
    constexpr uint64_t kMaxArrayBytes = 1u << 20;
    // Zero falls to the first test. 384 is a multiple of 128 but no power of two times it: 384 /
    // 128 = 3, and 3 & 2 is not 0, so it is refused; 256 gives 2 & 1 = 0 and passes.
    if (entrySize < 128 || entrySize % 128 != 0 || ((entrySize / 128) & (entrySize / 128 - 1)) != 0) return false;
    // Widened before multiplying, so that a huge count cannot wrap round to a small size. The
    // common 128 entries of 128 bytes make 16384; 8192 of them make exactly 1 MiB and still pass.
    // ReadLayout sizes its buffer by this product.
    return static_cast<uint64_t>(count) * entrySize <= kMaxArrayBytes;
}
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Packs a sector number into the three CHS bytes of a partition entry: head, sector with the
// cylinder's two high bits on top, cylinder's low byte. Sector 2048 is cylinder 0, head 2048 / 63
// = 32, sector 2048 % 63 + 1 = 33, so the bytes are 20 21 00.
void Chs(uint64_t lba, uint8_t out[3])
{
    const uint64_t spt = kSectorsPerTrack, heads = kTracksPerCylinder;
    uint64_t c = lba / (spt * heads);
    // Ten bits hold no cylinder above 1023. Beyond it goes the customary filler of head 254,
    // sector 63, cylinder 1023, and readers have to use the LBA fields instead.
    if (c > 1023) {
        out[0] = 0xFE;
        out[1] = 0xFF;
        out[2] = 0xFF;
        return;
    }
    const uint64_t h = (lba / spt) % heads, s = lba % spt + 1;
    out[0] = static_cast<uint8_t>(h);
    out[1] = static_cast<uint8_t>(s | ((c >> 2) & 0xC0));
    out[2] = static_cast<uint8_t>(c & 0xFF);
}

// Stores the byte count and returns TRUE, so that each branch of DiskControl can end a success in
// one return. A null count pointer is allowed.
BOOL SetOut(DWORD* returned, DWORD n)
{
    if (returned) *returned = n;
    return TRUE;
}

std::string NarrowLower(const std::string& s)
{
    std::string out = s;
    for (char& c : out) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return out;
}

// Kept in lower case, because Open also searches a lowered copy of the path for it; an upper-case
// letter here would make that second search fail.
constexpr char kDiskInterfaceClass[] = "{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";

}  // namespace

// Follows the form of Windows' interface paths: backslashes in the instance id become '#', and the
// class GUID closes the path. USBSTOR\DISK\123 turns into \\?\USBSTOR#DISK#123# followed by the
// GUID. Open builds the same string to find the disk, so both sides have to use this function.
std::string DiskInterfacePath(const std::string& instanceId)
{
    std::string path = "\\\\?\\";
    for (char c : instanceId) path += c == '\\' ? '#' : c;
    return path + "#" + kDiskInterfaceClass;
}

VirtualDiskSystem::VirtualDiskSystem() = default;

// The tokens are real event handles, so dropping the map alone would leak the kernel objects.
VirtualDiskSystem::~VirtualDiskSystem()
{
    // What the code under test left open.
    for (auto& [h, t] : tokens_) base::UniqueHandle leftOpen(h);
}

// Opens the image and measures it once; later growth of the file does not change the disk's size.
// Using a number that is taken replaces that disk, and handles opened on the old one go dead
// because the device number differs.
void VirtualDiskSystem::AddDisk(uint32_t number, const VirtualDiskOptions& options)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    Disk d;
    // Each disk put in gets a new device number. Tokens remember it, which is how Live tells a
    // disk from a later one with the same disk number.
    d.device = ++lastDevice_;
    d.options = options;
    // Shared for reading, writing and deletion, so a test can look into, change or delete the
    // image file while the disk is plugged in.
    d.file.reset(CreateFileW(options.imagePath.c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    GetFileSizeEx(d.file.get(), &size);
    d.size = static_cast<uint64_t>(size.QuadPart);
    disks_[number] = std::move(d);
}

// Swaps in another device under the same number without reopening the image: the open file, its
// size and the write count move over, and the imagePath in the new options is not used. Letters,
// labels and space are keyed by number and offset, so they stay as well.
void VirtualDiskSystem::ReplaceDisk(uint32_t number, const VirtualDiskOptions& options)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    auto it = disks_.find(number);
    if (it == disks_.end()) return AddDisk(number, options);
    // A device of its own on the same image: nothing of the old one's
    // opens, locks or holds carries over, only what reached the image.
    Disk d;
    d.device = ++lastDevice_;
    d.options = options;
    d.file = std::move(it->second.file);
    d.size = it->second.size;
    d.writes = it->second.writes;
    it->second = std::move(d);
}

// Tokens opened on the disk stay in the map and can still be closed, but Live no longer finds
// their device, so reads, writes and controls on them answer kRemovedDeviceError. Letters pointing
// at the disk stay too and resolve to no volume.
void VirtualDiskSystem::RemoveDisk(uint32_t number)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    auto it = disks_.find(number);
    if (it == disks_.end()) return;
    disks_.erase(it);
}

// Nothing checks that a partition is there. The letter resolves only while some volume of that
// disk starts at exactly this offset, so it may be assigned before the layout is written. Stored
// in upper case, the form ParseLetterPath returns.
void VirtualDiskSystem::AssignLetter(char letter, uint32_t number, uint64_t offset)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    letters_[static_cast<char>(toupper(letter))] = {number, offset};
}

void VirtualDiskSystem::AddFixedDrive(const FixedDriveEntry& entry)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    fixed_[static_cast<char>(toupper(entry.letter))] = entry;
}

// Makes the next calls with this code fail, whichever disk they go to: a count of 2 fails two
// calls and lets the third through. Setting the same code again replaces what was left of the
// earlier order.
void VirtualDiskSystem::FailControl(DWORD code, DWORD error, int times)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    failControl_[code] = {error, times};
}

// The counts run over the writes of all disks together. With after = 3 and times = 2, writes one
// to three go through, four and five fail with the error, and the sixth succeeds again. A write
// refused for access, a removed device or misalignment uses up neither count.
void VirtualDiskSystem::FailWrites(DWORD error, int times, int after)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    failWriteError_ = error;
    failWrites_ = times;
    failWritesAfter_ = after;
}

// The order waits for a read of more than one sector and then drops that read's last sector; a
// read of a single sector leaves it pending.
void VirtualDiskSystem::ShortReadNext()
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    shortReadNext_ = true;
}

// Plays another program that has the drive to itself. Only opens by PhysicalDrive path look at it:
// they then need FILE_SHARE_WRITE and no write access. Handles already open are not affected.
void VirtualDiskSystem::HoldExclusively(uint32_t number, bool held)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    disks_[number].heldExclusively = held;
}

// Includes calls that were made to fail by FailControl, but not calls on handles that were passed
// on to Windows.
int VirtualDiskSystem::ControlCount(DWORD code) const
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    auto it = controlCounts_.find(code);
    return it == controlCounts_.end() ? 0 : it->second;
}

// Counts writes that came through Write and reached an image. Sectors changed by the layout and
// create-disk controls are not in it, nor are failed writes.
int VirtualDiskSystem::WriteCount() const
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    return writeCount_;
}

int VirtualDiskSystem::WriteCount(uint32_t number) const
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    auto it = disks_.find(number);
    return it == disks_.end() ? 0 : it->second.writes;
}

// Reported back by GetDiskFreeSpaceEx as given, with no check against the partition's length. A
// volume without an entry here answers ERROR_NOT_READY.
void VirtualDiskSystem::SetVolumeSpace(uint32_t number, uint64_t offset, uint64_t totalBytes, uint64_t freeBytes)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    space_[{number, offset}] = {totalBytes, freeBytes};
}

// An empty result means either no label was ever set or an empty one was.
std::wstring VirtualDiskSystem::VolumeLabel(uint32_t number, uint64_t offset) const
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    auto it = labels_.find({number, offset});
    return it == labels_.end() ? std::wstring() : it->second;
}

// The action runs once, on the writing thread, with the lock held and the data already in the
// image, but before Write has moved the handle's position. It may call back into this object, for
// example to remove the disk, but must not close the handle being written, whose token is still
// needed.
void VirtualDiskSystem::AfterNextWrite(std::function<void()> action)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    afterWrite_ = std::move(action);
}

std::string VirtualDiskSystem::VolumeName(uint32_t number, uint64_t offset) const
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    return VolumeNameLocked(number, offset);
}

std::string VirtualDiskSystem::VolumeNameLocked(uint32_t number, uint64_t offset) const
{
    char name[64];
    snprintf(name, sizeof(name), "\\\\?\\Volume{%08X-0000-0000-0000-%012llX}\\", 0xD15C0000u + number,
             static_cast<unsigned long long>(offset));
    return name;
}

// Partition 2 of disk 1 becomes 100 * 2 + 2, HarddiskVolume202. Names of two disks stay apart as
// long as partition numbers are below 100.
std::string VirtualDiskSystem::KernelVolumeName(const VolumeRef& v) const
{
    char name[64];
    snprintf(name, sizeof(name), "\\Device\\HarddiskVolume%u", 100 * (v.disk + 1) + v.number);
    return name;
}

// Null means the handle is not one of ours, and most callers then pass the call on to the real
// Windows system.
VirtualDiskSystem::Token* VirtualDiskSystem::Find(HANDLE h)
{
    auto it = tokens_.find(h);
    return it == tokens_.end() ? nullptr : &it->second;
}

// Finds the token's disk only if the very device it was opened on is still there. If disk 1 was
// device 3 and a replacement made it device 4, a token from before holds 3 and gets null.
VirtualDiskSystem::Disk* VirtualDiskSystem::Live(const Token& t)
{
    auto it = disks_.find(t.disk);
    return it == disks_.end() || it->second.device != t.device ? nullptr : &it->second;
}

BOOL VirtualDiskSystem::Fail(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

// Seek and read are two steps on one file handle shared by all tokens of the disk, so the lock
// must be held across both. A read that runs past the end of the image comes back short and counts
// as a failure.
bool VirtualDiskSystem::ImageRead(Disk& d, uint64_t offset, void* buffer, size_t size)
{
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    DWORD got = 0;
    return SetFilePointerEx(d.file.get(), at, nullptr, FILE_BEGIN) &&
        ReadFile(d.file.get(), buffer, static_cast<DWORD>(size), &got, nullptr) && got == size;
}

bool VirtualDiskSystem::ImageWrite(Disk& d, uint64_t offset, const void* buffer, size_t size)
{
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    DWORD put = 0;
    return SetFilePointerEx(d.file.get(), at, nullptr, FILE_BEGIN) &&
        WriteFile(d.file.get(), buffer, static_cast<DWORD>(size), &put, nullptr) && put == size;
}

// Decodes the partition table as it stands in the image now. Sector 0 decides: no 55 AA signature
// means RAW with no partitions, an entry of type EE points to a GPT header in sector 1, anything
// else is read as MBR. Nothing is cached, so a table written through raw sectors or the layout
// control is seen by the next call.
VirtualDiskSystem::Layout VirtualDiskSystem::ReadLayout(Disk& d)
{
    Layout layout{};
    const uint32_t ss = d.options.sectorSize;
    std::vector<uint8_t> s0(ss);
    if (!ImageRead(d, 0, s0.data(), ss) || s0[510] != 0x55 || s0[511] != 0xAA) {
        layout.style = PARTITION_STYLE_RAW;
        return layout;
    }
    bool protective = false;
    bool tableValid = true;
    for (int i = 0; i < 4; ++i) {
        const uint8_t* e = &s0[446 + 16 * i];
        // A real table has 00 or 80 as each entry's first byte. Other values suggest that a boot
        // record's code or data lies there, which the test for a super floppy below takes up.
        if (e[0] != 0 && e[0] != 0x80) tableValid = false;
        if (e[4] == 0xEE) protective = true;
    }
    if (protective) {
        std::vector<uint8_t> h(ss);
        // If the header is unreadable, lacks its mark or describes an implausible array, control
        // falls through to the MBR part, and the EE entry itself is listed as a partition.
        if (ImageRead(d, ss, h.data(), ss) && memcmp(h.data(), "EFI PART", 8) == 0 &&
            GptEntriesPlausible(Le32(&h[80]), Le32(&h[84]))) {
            layout.style = PARTITION_STYLE_GPT;
            memcpy(&layout.diskId, &h[56], 16);
            const uint64_t entriesLba = Le64(&h[72]);
            const uint32_t count = Le32(&h[80]), entrySize = Le32(&h[84]);
            layout.maxEntries = count;
            layout.firstUsable = Le64(&h[40]) * ss;
            // First and last usable sector are both inclusive, hence the + 1. Partition lengths
            // below work the same way: sectors 2048 to 4095 are 2048 sectors, 1 MiB at 512 bytes
            // each.
            layout.usableLength = (Le64(&h[48]) - Le64(&h[40]) + 1) * ss;
            std::vector<uint8_t> entries(static_cast<size_t>(count) * entrySize);
            ImageRead(d, entriesLba * ss, entries.data(), entries.size());
            for (uint32_t i = 0; i < count; ++i) {
                const uint8_t* e = &entries[static_cast<size_t>(i) * entrySize];
                static const uint8_t zero[16] = {};
                // An all-zero type GUID marks an unused entry. Dropping it closes the gap, so
                // partition numbers count used entries: with the first entry unused, the second
                // one becomes partition 1.
                if (memcmp(e, zero, 16) == 0) continue;
                Partition p{};
                memcpy(&p.gptType, e, 16);
                memcpy(&p.gptId, e + 16, 16);
                p.offset = Le64(e + 32) * ss;
                p.length = (Le64(e + 40) - Le64(e + 32) + 1) * ss;
                p.gptAttributes = Le64(e + 48);
                // The name field holds 36 UTF-16 units and has no terminator when it is full, so
                // the loop is bounded as well as stopped by a zero.
                for (int c = 0; c < 36; ++c) {
                    wchar_t ch = static_cast<wchar_t>(e[56 + 2 * c] | e[57 + 2 * c] << 8);
                    if (!ch) break;
                    p.name += ch;
                }
                layout.partitions.push_back(p);
            }
            return layout;
        }
    }
    layout.style = PARTITION_STYLE_MBR;
    layout.signature = Le32(&s0[440]);
    if (!tableValid) {
        // A volume boot record where the table should be: a super floppy.
        uint8_t type = 0;
        if (memcmp(&s0[3], "NTFS    ", 8) == 0)
            type = 0x07;
        else if (memcmp(&s0[82], "FAT32   ", 8) == 0)
            type = 0x0C;
        else if (memcmp(&s0[54], "FAT", 3) == 0)
            type = 0x06;
        // The file system covers the whole disk: one partition from offset 0 with the disk's size.
        // Three empty ones follow, because an MBR layout here has four entries in each case.
        if (type) {
            layout.partitions.push_back(Partition{0, d.size, type, false, {}, {}, 0, {}});
            for (int i = 1; i < 4; ++i) layout.partitions.push_back(Partition{});
            return layout;
        }
    }
    // Empty slots are kept so that index + 1 stays the partition's number.
    for (int i = 0; i < 4; ++i) {
        const uint8_t* e = &s0[446 + 16 * i];
        Partition p{};
        p.mbrType = e[4];
        p.active = e[0] == 0x80;
        if (p.mbrType) {
            // Widened before multiplying: the start sector is a 32-bit value, and at 512 bytes a
            // sector the product passes 4 GiB from sector 8388608 on.
            p.offset = static_cast<uint64_t>(Le32(e + 8)) * ss;
            p.length = static_cast<uint64_t>(Le32(e + 12)) * ss;
        }
        layout.partitions.push_back(p);
    }
    return layout;
}

// Lists the partitions that carry a volume, read afresh from every disk. The results are copies,
// so they hold only until the layout or the set of disks changes.
std::vector<VirtualDiskSystem::VolumeRef> VirtualDiskSystem::Volumes()
{
    std::vector<VolumeRef> out;
    for (auto& [number, d] : disks_) {
        Layout l = ReadLayout(d);
        uint32_t n = 0;
        for (const Partition& p : l.partitions) {
            ++n;
            // The number is raised before this test, so skipped slots still count: with slots 1
            // and 3 in use and 2 empty, the volumes are numbered 1 and 3. Types 05 and 0F are
            // extended partitions, containers with no volume of their own.
            if (l.style == PARTITION_STYLE_MBR && (p.mbrType == 0 || p.mbrType == 0x05 || p.mbrType == 0x0F)) continue;
            out.push_back({number, p.offset, p.length, n});
        }
    }
    return out;
}

bool VirtualDiskSystem::ParseLetterPath(const std::string& path, char* letter)
{
    // \\.\E:  \\?\E:  E:  E:\  (a trailing backslash allowed)
    std::string p = path;
    if (StartsWithI(p, "\\\\.\\") || StartsWithI(p, "\\\\?\\")) p = p.substr(4);
    if (!p.empty() && p.back() == '\\') p.pop_back();
    if (p.size() == 2 && p[1] == ':' && isalpha(static_cast<unsigned char>(p[0]))) {
        *letter = static_cast<char>(toupper(p[0]));
        return true;
    }
    return false;
}

// Turns a name into a volume that exists now. It takes a drive letter, a volume GUID name or a
// GLOBALROOT kernel name, each with or without a trailing backslash. Letters of fixed drives are
// not found here, so callers that serve those look in fixed_ themselves.
bool VirtualDiskSystem::ResolveVolume(const std::string& rawName, VolumeRef* ref)
{
    std::string name = rawName;
    if (!name.empty() && name.back() == '\\') name.pop_back();
    char letter;
    if (ParseLetterPath(name, &letter)) {
        auto it = letters_.find(letter);
        if (it == letters_.end()) return false;
        for (const VolumeRef& v : Volumes())
            if (v.disk == it->second.first && v.offset == it->second.second) {
                *ref = v;
                return true;
            }
        return false;
    }
    for (const VolumeRef& v : Volumes()) {
        std::string guid = VolumeNameLocked(v.disk, v.offset);
        // The name asked for has lost its trailing backslash above, so the generated one must lose
        // it too before they are compared.
        guid.pop_back();
        if (IEquals(name, guid.c_str()) || IEquals(name, ("\\\\?\\GLOBALROOT" + KernelVolumeName(v)).c_str())) {
            *ref = v;
            return true;
        }
    }
    return false;
}

// Tries the path as a physical drive, a disk interface path, a fixed drive's letter and a volume,
// in that order, and records in the token what Read, Write and Control need later. Share modes are
// checked for physical drive paths only; volume opens neither check nor count them.
HANDLE VirtualDiskSystem::Open(const wchar_t* wpath, DWORD access, DWORD share, DWORD disposition, DWORD flags)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    const std::string path = Narrow(wpath);
    Token t{};
    t.access = access;
    t.share = share;
    bool known = false;
    unsigned number = 0;
    char letter = 0;
    if ((StartsWithI(path, "\\\\.\\PhysicalDrive") || StartsWithI(path, "\\\\?\\PhysicalDrive")) &&
        sscanf(path.c_str() + 17, "%u", &number) == 1) {
        auto it = disks_.find(number);
        if (it == disks_.end()) return SetLastError(ERROR_FILE_NOT_FOUND), INVALID_HANDLE_VALUE;
        Disk& d = it->second;
        const bool wantsWrite = (access & GENERIC_WRITE) != 0;
        if (d.heldExclusively && !(share & FILE_SHARE_WRITE))
            return SetLastError(ERROR_SHARING_VIOLATION), INVALID_HANDLE_VALUE;
        // An opener that does not share writing shuts out every later one, and cannot get in
        // itself while a writer is open. The counts are raised only after all checks have passed,
        // so a refused open leaves nothing to undo.
        if (d.exclusiveOpens > 0 || (!(share & FILE_SHARE_WRITE) && d.writerOpens > 0) ||
            (wantsWrite && d.heldExclusively))
            return SetLastError(ERROR_SHARING_VIOLATION), INVALID_HANDLE_VALUE;
        t.kind = Kind::Disk;
        t.disk = number;
        t.device = d.device;
        t.removable = d.options.removable;
        // A disk handle spans the whole image, so Read and Write can treat it as a partition as
        // long as the disk.
        t.partLength = d.size;
        known = true;
        if (!(share & FILE_SHARE_WRITE)) d.exclusiveOpens++;
        if (wantsWrite) d.writerOpens++;
        d.openCount++;
    } else if (path.find(kDiskInterfaceClass) != std::string::npos ||
               NarrowLower(path).find(kDiskInterfaceClass) != std::string::npos) {
        for (auto& [n, d] : disks_)
            if (!d.options.instanceId.empty() && IEquals(path, DiskInterfacePath(d.options.instanceId).c_str())) {
                t.kind = Kind::Disk;
                t.disk = n;
                t.device = d.device;
                t.removable = d.options.removable;
                t.partLength = d.size;
                // Close lowers exclusiveOpens for a token that does not share writing. This path
                // never raised that count, so the caller's own share mode must not be kept here.
                t.share = FILE_SHARE_READ | FILE_SHARE_WRITE;  // counted as a shared opener
                t.access = access;
                if (access & GENERIC_WRITE) d.writerOpens++;
                d.openCount++;
                known = true;
                break;
            }
        if (!known) return SetLastError(ERROR_FILE_NOT_FOUND), INVALID_HANDLE_VALUE;
    } else if (ParseLetterPath(path, &letter) && fixed_.count(letter) && !letters_.count(letter)) {
        // A letter assigned to one of the disks wins over a fixed drive with the same letter. Such
        // a handle has no image behind it: reads and writes on it are denied and DiskControl
        // answers only its disk extents.
        t.kind = Kind::OtherVolume;
        t.disk = 99;
        t.letter = letter;
        known = true;
    } else {
        VolumeRef v;
        if (ResolveVolume(path, &v)) {
            t.kind = Kind::Volume;
            t.disk = v.disk;
            t.device = disks_.at(v.disk).device;
            t.removable = disks_.at(v.disk).options.removable;
            t.partOffset = v.offset;
            t.partLength = v.length;
            t.partNumber = v.number;
            known = true;
        } else if (ParseLetterPath(path, &letter) || StartsWithI(path, "\\\\?\\Volume{") ||
                   StartsWithI(path, "\\\\?\\GLOBALROOT")) {
            // A drive letter or volume name unknown here fails instead of going on to Windows,
            // where it could name a volume of the machine that runs the test.
            return SetLastError(ERROR_FILE_NOT_FOUND), INVALID_HANDLE_VALUE;
        }
    }
    // What is left, such as an ordinary file, is opened for real, and its handle later passes
    // through the other methods the same way.
    if (!known) return disk::WindowsDiskSystem().Open(wpath, access, share, disposition, flags);
    // A real kernel object gives a handle value that no other open handle of the process has, so a
    // token cannot be mistaken for a handle that Windows opened.
    HANDLE token = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    tokens_[token] = t;
    return token;
}

// Undoes what Open counted. Only disk tokens were counted, so volume tokens just release their
// lock.
BOOL VirtualDiskSystem::Close(HANDLE h)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    Token* t = Find(h);
    if (!t) return disk::WindowsDiskSystem().Close(h);
    // A dead handle closes as any other; the device that has its number now
    // never counted it.
    if (Disk* d = Live(*t)) {
        if (t->kind == Kind::Disk) {
            if (!(t->share & FILE_SHARE_WRITE)) d->exclusiveOpens--;
            if (t->access & GENERIC_WRITE) d->writerOpens--;
            d->openCount--;
        }
        // Closing a handle releases its lock, whatever it was opened on.
        if (d->lockedBy == h) d->lockedBy = nullptr;
    }
    // The token goes before the handle is closed, because Windows may give out the same value
    // again afterwards.
    tokens_.erase(h);
    return CloseHandle(h);
}

// Only moves the position in the token; it works on a removed device too. FILE_END counts from the
// end of the disk or partition. Positions past the end or inside a sector are accepted here, and
// it is Read or Write that judges them. A negative target leaves the position as it was.
BOOL VirtualDiskSystem::Seek(HANDLE h, LONGLONG distance, LONGLONG* newPosition, DWORD method)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    Token* t = Find(h);
    if (!t) return disk::WindowsDiskSystem().Seek(h, distance, newPosition, method);
    LONGLONG base = method == FILE_BEGIN ? 0
        : method == FILE_CURRENT         ? static_cast<LONGLONG>(t->position)
                                         : static_cast<LONGLONG>(t->partLength);
    LONGLONG to = base + distance;
    if (to < 0) return Fail(ERROR_NEGATIVE_SEEK);
    t->position = static_cast<uint64_t>(to);
    if (newPosition) *newPosition = to;
    return TRUE;
}

// Works like a raw device read: position and size must be whole sectors, and a read over the end
// is cut there. With 512 bytes left, a 4096-byte request returns 512. The position moves only by
// what was read.
BOOL VirtualDiskSystem::Read(HANDLE h, void* buffer, DWORD size, DWORD* done)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    Token* t = Find(h);
    if (!t) return disk::WindowsDiskSystem().Read(h, buffer, size, done);
    if (done) *done = 0;
    if (t->kind == Kind::OtherVolume) return Fail(ERROR_ACCESS_DENIED);
    Disk* live = Live(*t);
    if (!live) return Fail(kRemovedDeviceError);
    Disk& d = *live;
    const uint32_t ss = d.options.sectorSize;
    if (t->position % ss || size % ss) return Fail(ERROR_INVALID_PARAMETER);
    // At or past the end a read succeeds with a count of 0, the usual sign of end of data.
    if (t->position >= t->partLength) return TRUE;
    DWORD n = static_cast<DWORD>(std::min<uint64_t>(size, t->partLength - t->position));
    // The n > ss condition leaves at least one sector to return, so a short read is not mistaken
    // for the end.
    if (shortReadNext_ && n > ss) {
        shortReadNext_ = false;
        n -= ss;
    }
    if (!ImageRead(d, t->partOffset + t->position, buffer, n)) return Fail(ERROR_READ_FAULT);
    t->position += n;
    if (done) *done = n;
    return TRUE;
}

// The checks run in a fixed order: handle kind, access, removed device, alignment, ordered
// failure, range. On any failure the count stays 0 and the position does not move.
BOOL VirtualDiskSystem::Write(HANDLE h, const void* buffer, DWORD size, DWORD* done)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    Token* t = Find(h);
    if (!t) return disk::WindowsDiskSystem().Write(h, buffer, size, done);
    if (done) *done = 0;
    if (t->kind == Kind::OtherVolume) return Fail(ERROR_ACCESS_DENIED);
    if (!(t->access & GENERIC_WRITE)) return Fail(ERROR_ACCESS_DENIED);
    Disk* live = Live(*t);
    if (!live) return Fail(kRemovedDeviceError);
    Disk& d = *live;
    const uint32_t ss = d.options.sectorSize;
    if (t->position % ss || size % ss) return Fail(ERROR_INVALID_PARAMETER);
    if (failWrites_ > 0) {
        if (failWritesAfter_ > 0) {
            --failWritesAfter_;
        } else {
            --failWrites_;
            return Fail(failWriteError_);
        }
    }
    // Unlike a read, a write over the end is not cut short: it fails as a whole and nothing
    // reaches the image.
    if (t->position + size > t->partLength) return Fail(ERROR_SECTOR_NOT_FOUND);
    if (!ImageWrite(d, t->partOffset + t->position, buffer, size)) return Fail(ERROR_WRITE_FAULT);
    ++writeCount_;
    ++d.writes;
    if (afterWrite_) {
        // Taken out of the member before it runs, so the action can order another one through
        // AfterNextWrite without it being wiped when this one returns.
        std::function<void()> action = std::move(afterWrite_);
        afterWrite_ = nullptr;
        action();
    }
    t->position += size;
    if (done) *done = size;
    return TRUE;
}

// Counts the call and applies an ordered failure before looking at the device, so FailControl has
// its effect on a removed disk too. Everything else is up to DiskControl.
BOOL VirtualDiskSystem::Control(HANDLE h, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                                DWORD* returned)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    Token* t = Find(h);
    if (!t) return disk::WindowsDiskSystem().Control(h, code, in, inSize, out, outSize, returned);
    if (returned) *returned = 0;
    controlCounts_[code]++;
    auto fail = failControl_.find(code);
    if (fail != failControl_.end() && fail->second.second > 0) {
        fail->second.second--;
        return Fail(fail->second.first);
    }
    return DiskControl(*t, code, in, inSize, out, outSize, returned);
}

// Answers one control code for a token. The token must be the element held in tokens_, not a copy,
// because its handle is found by comparing addresses. Codes not listed get ERROR_INVALID_FUNCTION.
BOOL VirtualDiskSystem::DiskControl(Token& t, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                                    DWORD* returned)
{
    if (t.kind == Kind::OtherVolume) {
        if (code == IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS && outSize >= sizeof(VOLUME_DISK_EXTENTS)) {
            auto* x = static_cast<VOLUME_DISK_EXTENTS*>(out);
            memset(x, 0, sizeof(*x));
            x->NumberOfDiskExtents = 1;
            x->Extents[0].DiskNumber = 99;
            return SetOut(returned, sizeof(*x));
        }
        return Fail(ERROR_INVALID_FUNCTION);
    }
    Disk* live = Live(t);
    if (!live) return Fail(kRemovedDeviceError);
    Disk& d = *live;
    const uint32_t ss = d.options.sectorSize;
    const bool isDisk = t.kind == Kind::Disk;
    // The volume lock is recorded by handle, but only the token is passed in, so its key is
    // searched for here.
    HANDLE self = nullptr;
    for (auto& [h, tok] : tokens_)
        if (&tok == &t) self = h;

    switch (code) {
    case IOCTL_DISK_GET_DRIVE_GEOMETRY:
    case IOCTL_DISK_GET_DRIVE_GEOMETRY_EX: {
        const DWORD need = code == IOCTL_DISK_GET_DRIVE_GEOMETRY ? sizeof(DISK_GEOMETRY) : sizeof(DISK_GEOMETRY_EX);
        if (outSize < need) return Fail(ERROR_INSUFFICIENT_BUFFER);
        if (!d.options.hasMedia) return Fail(ERROR_NOT_READY);
        // DISK_GEOMETRY is the first member of DISK_GEOMETRY_EX, so one pointer serves both codes.
        // For the shorter one only the first need bytes may be touched, which is why DiskSize is
        // set under a condition.
        auto* g = static_cast<DISK_GEOMETRY_EX*>(out);
        memset(g, 0, need);
        g->Geometry.BytesPerSector = ss;
        g->Geometry.SectorsPerTrack = kSectorsPerTrack;
        g->Geometry.TracksPerCylinder = kTracksPerCylinder;
        g->Geometry.MediaType = d.options.removable ? RemovableMedia : FixedMedia;
        // Rounded down to whole cylinders of 8225280 bytes at 512 per sector: a 64 MiB image
        // reports 8, which covers less than the disk. The exact size is in DiskSize only.
        g->Geometry.Cylinders.QuadPart =
            static_cast<LONGLONG>(d.size / (static_cast<uint64_t>(ss) * kSectorsPerTrack * kTracksPerCylinder));
        if (code == IOCTL_DISK_GET_DRIVE_GEOMETRY_EX) g->DiskSize.QuadPart = static_cast<LONGLONG>(d.size);
        return SetOut(returned, need);
    }
    case IOCTL_DISK_GET_DRIVE_LAYOUT_EX: {
        if (!isDisk) return Fail(ERROR_INVALID_FUNCTION);
        Layout l = ReadLayout(d);
        const size_t head = offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionEntry);
        // Room for one entry is asked for even when there are none, as the structure declares an
        // array of one.
        const size_t need = head + std::max<size_t>(1, l.partitions.size()) * sizeof(PARTITION_INFORMATION_EX);
        if (outSize < need) return Fail(ERROR_INSUFFICIENT_BUFFER);
        memset(out, 0, need);
        auto* x = static_cast<DRIVE_LAYOUT_INFORMATION_EX*>(out);
        x->PartitionStyle = static_cast<DWORD>(l.style);
        x->PartitionCount = static_cast<DWORD>(l.partitions.size());
        if (l.style == PARTITION_STYLE_MBR) x->Mbr.Signature = l.signature;
        if (l.style == PARTITION_STYLE_GPT) {
            x->Gpt.DiskId = l.diskId;
            x->Gpt.MaxPartitionCount = l.maxEntries;
            x->Gpt.StartingUsableOffset.QuadPart = static_cast<LONGLONG>(l.firstUsable);
            x->Gpt.UsableLength.QuadPart = static_cast<LONGLONG>(l.usableLength);
        }
        for (size_t i = 0; i < l.partitions.size(); ++i) {
            const Partition& p = l.partitions[i];
            PARTITION_INFORMATION_EX& e = x->PartitionEntry[i];
            e.PartitionStyle = static_cast<PARTITION_STYLE>(l.style);
            e.StartingOffset.QuadPart = static_cast<LONGLONG>(p.offset);
            e.PartitionLength.QuadPart = static_cast<LONGLONG>(p.length);
            // Matches the numbers from Volumes, so a volume can be paired with its entry here. An
            // empty MBR slot reports 0.
            e.PartitionNumber = (l.style == PARTITION_STYLE_GPT || p.mbrType) ? static_cast<DWORD>(i + 1) : 0;
            if (l.style == PARTITION_STYLE_GPT) {
                e.Gpt.PartitionType = p.gptType;
                e.Gpt.PartitionId = p.gptId;
                e.Gpt.Attributes = p.gptAttributes;
                // The field holds 36 characters and was zeroed, so copying at most 35 leaves a
                // terminator; a name of the full 36 loses its last one.
                wcsncpy(e.Gpt.Name, p.name.c_str(), 35);
            } else {
                e.Mbr.PartitionType = p.mbrType;
                e.Mbr.BootIndicator = p.active;
                e.Mbr.RecognizedPartition = p.mbrType != 0;
            }
        }
        return SetOut(returned, static_cast<DWORD>(need));
    }
    case IOCTL_DISK_SET_DRIVE_LAYOUT_EX: {
        if (!isDisk || !(t.access & GENERIC_WRITE)) return Fail(ERROR_ACCESS_DENIED);
        const auto* x = static_cast<const DRIVE_LAYOUT_INFORMATION_EX*>(in);
        // The size test comes first because the fields after it may only be read if the fixed part
        // is there. The count is then checked before it is used to work out the full size.
        if (inSize < offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionEntry) ||
            x->PartitionStyle != PARTITION_STYLE_MBR || x->PartitionCount > 4 ||
            inSize < offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionEntry) +
                    x->PartitionCount * sizeof(PARTITION_INFORMATION_EX))
            return Fail(ERROR_INVALID_PARAMETER);
        // The old sector is the starting point, so the boot code in its first 440 bytes survives;
        // only signature, table and end mark are replaced.
        std::vector<uint8_t> s0(ss);
        ImageRead(d, 0, s0.data(), ss);
        Put32(&s0[440], x->Mbr.Signature);
        memset(&s0[446], 0, 64);
        for (DWORD i = 0; i < x->PartitionCount; ++i) {
            const PARTITION_INFORMATION_EX& e = x->PartitionEntry[i];
            if (e.Mbr.PartitionType == 0) continue;
            // Returning from inside the loop is harmless to the disk: the table is built in memory
            // and written only after every entry has passed.
            if (e.StartingOffset.QuadPart % ss || e.PartitionLength.QuadPart % ss ||
                static_cast<uint64_t>(e.StartingOffset.QuadPart + e.PartitionLength.QuadPart) > d.size)
                return Fail(ERROR_INVALID_PARAMETER);
            uint8_t* m = &s0[446 + 16 * i];
            const uint64_t first = static_cast<uint64_t>(e.StartingOffset.QuadPart) / ss;
            const uint64_t count = static_cast<uint64_t>(e.PartitionLength.QuadPart) / ss;
            m[0] = e.Mbr.BootIndicator ? 0x80 : 0x00;
            Chs(first, m + 1);
            m[4] = e.Mbr.PartitionType;
            // The end field names the last sector inside the partition: 2048 sectors from 2048 on
            // end at 4095.
            Chs(first + count - 1, m + 5);
            Put32(m + 8, static_cast<uint32_t>(first));
            Put32(m + 12, static_cast<uint32_t>(count));
        }
        s0[510] = 0x55;
        s0[511] = 0xAA;
        // Goes straight to the image, so FailWrites, AfterNextWrite and the write counts do not
        // see it. Volumes and letters follow the new table from the next call on.
        ImageWrite(d, 0, s0.data(), ss);
        return SetOut(returned, 0);
    }
    case IOCTL_DISK_CREATE_DISK: {
        if (!isDisk || !(t.access & GENERIC_WRITE)) return Fail(ERROR_ACCESS_DENIED);
        if (inSize < sizeof(CREATE_DISK)) return Fail(ERROR_INVALID_PARAMETER);
        const auto* c = static_cast<const CREATE_DISK*>(in);
        std::vector<uint8_t> s0(ss);
        ImageRead(d, 0, s0.data(), ss);
        std::vector<uint8_t> zero(ss, 0);
        if (c->PartitionStyle == PARTITION_STYLE_RAW) {
            // Clears signature, table and the 55 AA mark, 72 bytes up to offset 511, so ReadLayout
            // reports RAW. The second and the last sector, where a GPT keeps its two headers, are
            // zeroed as well.
            memset(&s0[440], 0, 72);
            ImageWrite(d, ss, zero.data(), ss);
            ImageWrite(d, d.size - ss, zero.data(), ss);
        } else if (c->PartitionStyle == PARTITION_STYLE_MBR) {
            Put32(&s0[440], c->Mbr.Signature);
            // Covers bytes 444 to 509, the two after the signature and the 64 of the table. With
            // no EE entry left, ReadLayout does not look at a GPT header that may still be in
            // sector 1.
            memset(&s0[444], 0, 66);
            s0[510] = 0x55;
            s0[511] = 0xAA;
        } else {
            return Fail(ERROR_NOT_SUPPORTED);
        }
        ImageWrite(d, 0, s0.data(), ss);
        return SetOut(returned, 0);
    }
    case IOCTL_DISK_UPDATE_PROPERTIES:
        // Nothing to refresh, as the layout is read from the image for each question.
        return SetOut(returned, 0);
    case IOCTL_STORAGE_GET_DEVICE_NUMBER: {
        if (outSize < sizeof(STORAGE_DEVICE_NUMBER)) return Fail(ERROR_INSUFFICIENT_BUFFER);
        auto* n = static_cast<STORAGE_DEVICE_NUMBER*>(out);
        n->DeviceType = kFileDeviceDisk;
        n->DeviceNumber = t.disk;
        // A whole-disk handle reports all ones, which no partition here has as its number.
        n->PartitionNumber = isDisk ? 0xFFFFFFFF : t.partNumber;
        return SetOut(returned, sizeof(*n));
    }
    case IOCTL_STORAGE_QUERY_PROPERTY: {
        const auto* q = static_cast<const STORAGE_PROPERTY_QUERY*>(in);
        if (inSize < sizeof(STORAGE_PROPERTY_QUERY) || q->PropertyId != StorageDeviceProperty)
            return Fail(ERROR_NOT_SUPPORTED);
        // The descriptor's fixed part comes first and the texts are appended behind it, each
        // reached by its offset from the start. Offset 0 stands for a text that is absent.
        std::vector<uint8_t> buf(sizeof(STORAGE_DEVICE_DESCRIPTOR));
        auto addText = [&](const std::string& s) -> DWORD {
            if (s.empty()) return 0;
            DWORD at = static_cast<DWORD>(buf.size());
            buf.insert(buf.end(), s.begin(), s.end());
            buf.push_back(0);
            return at;
        };
        DWORD vendor = addText(d.options.vendor), product = addText(d.options.product);
        DWORD revision = addText("1.00"), serial = addText(d.options.serial);
        // Taken only after the last text is in, since appending may move the buffer and leave an
        // earlier pointer dangling.
        auto* desc = reinterpret_cast<STORAGE_DEVICE_DESCRIPTOR*>(buf.data());
        desc->Version = sizeof(STORAGE_DEVICE_DESCRIPTOR);
        desc->Size = static_cast<DWORD>(buf.size());
        desc->RemovableMedia = d.options.removable;
        desc->BusType = BusTypeUsb;
        desc->VendorIdOffset = vendor;
        desc->ProductIdOffset = product;
        desc->ProductRevisionOffset = revision;
        desc->SerialNumberOffset = serial;
        // A short buffer gets a cut copy and still succeeds. Size holds the full length, so a
        // caller can read the header first and come back with enough room.
        const DWORD n = std::min<DWORD>(outSize, static_cast<DWORD>(buf.size()));
        memcpy(out, buf.data(), n);
        return SetOut(returned, n);
    }
    case FSCTL_ALLOW_EXTENDED_DASD_IO:
        return SetOut(returned, 0);
    case FSCTL_LOCK_VOLUME:
        // The lock belongs to the disk, not to one volume: while a handle on one partition holds
        // it, a handle on another is refused. Locking again through the same handle succeeds.
        if (d.lockedBy && d.lockedBy != self) return Fail(ERROR_ACCESS_DENIED);
        d.lockedBy = self;
        return SetOut(returned, 0);
    case FSCTL_UNLOCK_VOLUME:
        // An unlock through a handle that does not hold the lock succeeds and changes nothing.
        if (d.lockedBy == self) d.lockedBy = nullptr;
        return SetOut(returned, 0);
    case FSCTL_DISMOUNT_VOLUME:
        return SetOut(returned, 0);
    case IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS: {
        if (isDisk) return Fail(ERROR_INVALID_FUNCTION);
        if (outSize < sizeof(VOLUME_DISK_EXTENTS)) return Fail(ERROR_MORE_DATA);
        auto* x = static_cast<VOLUME_DISK_EXTENTS*>(out);
        x->NumberOfDiskExtents = 1;
        x->Extents[0].DiskNumber = t.disk;
        x->Extents[0].StartingOffset.QuadPart = static_cast<LONGLONG>(t.partOffset);
        x->Extents[0].ExtentLength.QuadPart = static_cast<LONGLONG>(t.partLength);
        return SetOut(returned, sizeof(*x));
    }
    case IOCTL_DISK_GET_PARTITION_INFO:
    case IOCTL_DISK_GET_PARTITION_INFO_EX: {
        if (isDisk) return Fail(ERROR_INVALID_FUNCTION);
        Layout l = ReadLayout(d);
        if (code == IOCTL_DISK_GET_PARTITION_INFO) {
            // The older structure has only an MBR type byte to describe a partition, so GPT
            // volumes must be asked through the EX code.
            if (l.style != PARTITION_STYLE_MBR) return Fail(ERROR_INVALID_FUNCTION);
            if (outSize < sizeof(PARTITION_INFORMATION)) return Fail(ERROR_INSUFFICIENT_BUFFER);
            auto* p = static_cast<PARTITION_INFORMATION*>(out);
            memset(p, 0, sizeof(*p));
            p->StartingOffset.QuadPart = static_cast<LONGLONG>(t.partOffset);
            p->PartitionLength.QuadPart = static_cast<LONGLONG>(t.partLength);
            p->PartitionNumber = t.partNumber;
            p->PartitionType = l.partitions[t.partNumber - 1].mbrType;
            // As Windows' disk driver: the sectors in front of the partition.
            p->HiddenSectors = static_cast<DWORD>(t.partOffset / ss);
            return SetOut(returned, sizeof(*p));
        }
        if (outSize < sizeof(PARTITION_INFORMATION_EX)) return Fail(ERROR_INSUFFICIENT_BUFFER);
        auto* p = static_cast<PARTITION_INFORMATION_EX*>(out);
        memset(p, 0, sizeof(*p));
        p->PartitionStyle = static_cast<PARTITION_STYLE>(l.style);
        p->StartingOffset.QuadPart = static_cast<LONGLONG>(t.partOffset);
        p->PartitionLength.QuadPart = static_cast<LONGLONG>(t.partLength);
        p->PartitionNumber = t.partNumber;
        return SetOut(returned, sizeof(*p));
    }
    default:
        return Fail(ERROR_INVALID_FUNCTION);
    }
}

// Removability was copied into the token at open, so no look at the disk is needed. The 0 returned
// is the success status.
LONG VirtualDiskSystem::QueryVolumeDevice(HANDLE h, ULONG* deviceType, ULONG* characteristics)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    Token* t = Find(h);
    if (!t) return disk::WindowsDiskSystem().QueryVolumeDevice(h, deviceType, characteristics);
    // Answered from the device object the handle holds, removed or not, as
    // the I/O manager does without asking the driver.
    if (deviceType) *deviceType = kFileDeviceDisk;
    if (characteristics) *characteristics = t->removable ? 0x1 : 0;  // FILE_REMOVABLE_MEDIA
    return 0;
}

DWORD VirtualDiskSystem::QueryDosDevice(const char* name, char* target, DWORD chars)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    std::string n = name ? name : "";
    std::string result;
    unsigned disk = 0, part = 0;
    char letter;
    VolumeRef v;
    if (sscanf(n.c_str(), "Harddisk%uPartition%u", &disk, &part) == 2) {
        for (const VolumeRef& r : Volumes())
            if (r.disk == disk && (r.number == part || part == 0)) result = KernelVolumeName(r);
    } else if (StartsWithI(n, "PhysicalDrive") && sscanf(n.c_str() + 13, "%u", &disk) == 1 && disks_.count(disk)) {
        result = "\\Device\\Harddisk" + std::to_string(disk) + "\\DR" + std::to_string(disk);
    } else if (ParseLetterPath(n, &letter) && fixed_.count(letter) && !letters_.count(letter)) {
        result = "\\Device\\HarddiskVolume9" + std::string(1, letter);
    } else if (ResolveVolume("\\\\?\\" + n, &v) || ResolveVolume(n, &v)) {
        result = KernelVolumeName(v);
    }
    if (result.empty()) return SetLastError(ERROR_FILE_NOT_FOUND), 0;
    // The answer is a list of strings, closed by a second null, and both nulls are counted:
    // \Device\HarddiskVolume101 has 25 characters and returns 27.
    if (result.size() + 2 > chars) return SetLastError(ERROR_INSUFFICIENT_BUFFER), 0;
    memcpy(target, result.c_str(), result.size() + 1);
    target[result.size() + 1] = '\0';
    return static_cast<DWORD>(result.size() + 2);
}

// A search is an event handle mapped to the index of the next volume. The first result comes from
// FindNextVolume, so both calls share the same checks and errors.
HANDLE VirtualDiskSystem::FindFirstVolume(char* name, DWORD chars)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    HANDLE find = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    volumeFinds_[find] = 0;
    if (!FindNextVolume(find, name, chars)) {
        // Closing the search may change the last error, so the reason for the failure is saved and
        // set again.
        DWORD e = GetLastError();
        FindVolumeClose(find);
        SetLastError(e);
        return INVALID_HANDLE_VALUE;
    }
    return find;
}

// The volumes are listed anew at each step and only the index is remembered, so a change of layout
// or disks in the middle of a search can skip or repeat one.
BOOL VirtualDiskSystem::FindNextVolume(HANDLE find, char* name, DWORD chars)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    auto it = volumeFinds_.find(find);
    if (it == volumeFinds_.end()) return Fail(ERROR_INVALID_HANDLE);
    std::vector<VolumeRef> volumes = Volumes();
    if (it->second >= volumes.size()) return Fail(ERROR_NO_MORE_FILES);
    const VolumeRef& v = volumes[it->second++];
    std::string n = VolumeNameLocked(v.disk, v.offset);
    if (n.size() + 1 > chars) return Fail(ERROR_FILENAME_EXCED_RANGE);
    memcpy(name, n.c_str(), n.size() + 1);
    return TRUE;
}

BOOL VirtualDiskSystem::FindVolumeClose(HANDLE find)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    volumeFinds_.erase(find);
    return CloseHandle(find);
}

// A disk's letter is looked at before a fixed drive's, the same order as in Open. Names that
// resolve to nothing give DRIVE_NO_ROOT_DIR.
UINT VirtualDiskSystem::GetDriveType(const char* root)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    std::string r = root ? root : "";
    char letter;
    if (ParseLetterPath(r, &letter)) {
        if (letters_.count(letter)) {
            auto& disk = disks_[letters_[letter].first];
            return disk.options.removable ? DRIVE_REMOVABLE : DRIVE_FIXED;
        }
        if (fixed_.count(letter)) return DRIVE_FIXED;
        return DRIVE_NO_ROOT_DIR;
    }
    VolumeRef v;
    if (ResolveVolume(r, &v)) return disks_[v.disk].options.removable ? DRIVE_REMOVABLE : DRIVE_FIXED;
    return DRIVE_NO_ROOT_DIR;
}

// Bit 0 is A: with C and E present the mask is 4 + 16 = 20. A letter found in both maps sets its
// bit once.
DWORD VirtualDiskSystem::GetLogicalDrives()
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    DWORD mask = 0;
    for (auto& [l, e] : letters_) mask |= 1u << (l - 'A');
    for (auto& [l, e] : fixed_) mask |= 1u << (l - 'A');
    return mask;
}

// Builds the strings in letter order from the mask. C and E give two strings of four bytes and a
// closing null: the buffer needs 9, and success returns 8.
DWORD VirtualDiskSystem::GetLogicalDriveStrings(DWORD chars, char* buffer)
{
    DWORD mask = GetLogicalDrives();
    std::string all;
    for (int i = 0; i < 26; ++i)
        if (mask & (1u << i)) {
            all += static_cast<char>('A' + i);
            all += ":\\";
            all += '\0';
        }
    // Too small a buffer is left untouched, and the size returned then includes the closing null.
    if (all.size() + 1 > chars) return static_cast<DWORD>(all.size() + 1);
    memcpy(buffer, all.data(), all.size());
    buffer[all.size()] = '\0';
    // No letter at all: 0 as the count, with no error, as the call answers
    // a success of no strings.
    if (all.empty()) SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(all.size());
}

// Points a letter at a kernel volume path such as \Device\HarddiskVolume202, replacing what the
// letter stood for, or removes it. Removing succeeds even if the letter was not assigned, and the
// target is ignored then.
BOOL VirtualDiskSystem::DefineDosDevice(DWORD flags, const char* deviceName, const char* target)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    char letter;
    if (!deviceName || !ParseLetterPath(deviceName, &letter)) return Fail(ERROR_INVALID_PARAMETER);
    if (flags & DDD_REMOVE_DEFINITION) {
        letters_.erase(letter);
        return TRUE;
    }
    VolumeRef v;
    // The prefix turns the bare kernel path into a form that ResolveVolume knows.
    if (!target || !ResolveVolume(std::string("\\\\?\\GLOBALROOT") + target, &v)) return Fail(ERROR_FILE_NOT_FOUND);
    letters_[letter] = {v.disk, v.offset};
    return TRUE;
}

// Unlike DefineDosDevice, takes a volume name and refuses a letter already in use by a disk or a
// fixed drive; it has to be deleted first.
BOOL VirtualDiskSystem::SetVolumeMountPoint(const char* mountPoint, const char* volumeName)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    char letter;
    if (!mountPoint || !ParseLetterPath(mountPoint, &letter)) return Fail(ERROR_INVALID_NAME);
    if (letters_.count(letter) || fixed_.count(letter)) return Fail(ERROR_DIR_NOT_EMPTY);
    VolumeRef v;
    if (!volumeName || !ResolveVolume(volumeName, &v)) return Fail(ERROR_FILE_NOT_FOUND);
    letters_[letter] = {v.disk, v.offset};
    return TRUE;
}

BOOL VirtualDiskSystem::DeleteVolumeMountPoint(const char* mountPoint)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    char letter;
    if (!mountPoint || !ParseLetterPath(mountPoint, &letter)) return Fail(ERROR_INVALID_NAME);
    // Removing a letter twice (after DefineDosDevice removed it) is what
    // Windows reports as a missing mount point.
    if (!letters_.erase(letter)) return Fail(ERROR_FILE_NOT_FOUND);
    return TRUE;
}

// The name is computed from the letter's entry alone, so it is returned even if no partition
// starts at that offset any more.
BOOL VirtualDiskSystem::GetVolumeNameForVolumeMountPoint(const char* mountPoint, char* volumeName, DWORD chars)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    char letter;
    if (!mountPoint || !ParseLetterPath(mountPoint, &letter)) return Fail(ERROR_INVALID_NAME);
    auto it = letters_.find(letter);
    if (it == letters_.end()) return Fail(ERROR_FILE_NOT_FOUND);
    std::string n = VolumeNameLocked(it->second.first, it->second.second);
    if (n.size() + 1 > chars) return Fail(ERROR_FILENAME_EXCED_RANGE);
    memcpy(volumeName, n.c_str(), n.size() + 1);
    return TRUE;
}

// Recognises the file system by the marks in the volume's first sector. The caller holds the lock
// and has made sure the disk exists, since at() would throw otherwise.
BOOL VirtualDiskSystem::VolumeInformation(const VolumeRef& v, wchar_t* label, DWORD labelChars, char* fs, DWORD fsChars)
{
    Disk& d = disks_.at(v.disk);
    std::vector<uint8_t> boot(d.options.sectorSize);
    const char* name = nullptr;
    if (ImageRead(d, v.offset, boot.data(), boot.size()) && boot[510] == 0x55 && boot[511] == 0xAA) {
        if (memcmp(&boot[82], "FAT32   ", 8) == 0)
            name = "FAT32";
        else if (memcmp(&boot[3], "NTFS    ", 8) == 0 || memcmp(&boot[3], "-FVE-FS-", 8) == 0)
            name = "NTFS";  // an unlocked BitLocker volume shows the NTFS inside
        else if (memcmp(&boot[54], "FAT", 3) == 0)
            name = "FAT";
    }
    auto it = labels_.find({v.disk, v.offset});
    // A volume with no known file system still answers if a label was set for it, and its file
    // system is then given as RAW.
    if (!name && it == labels_.end()) return Fail(ERROR_UNRECOGNIZED_VOLUME);
    if (label && labelChars) {
        const std::wstring text = it == labels_.end() ? L"" : it->second;
        if (text.size() + 1 > labelChars) return Fail(ERROR_BAD_LENGTH);
        wcscpy(label, text.c_str());
    }
    if (fs && fsChars) snprintf(fs, fsChars, "%s", name ? name : "RAW");
    return TRUE;
}

// Disk volumes are tried first, then fixed drives, which report their configured file system and
// an empty label. An entry without a file system counts as unrecognised.
BOOL VirtualDiskSystem::GetVolumeInformation(const char* root, wchar_t* label, DWORD labelChars, char* fs, DWORD chars)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    char letter;
    if (!root) return Fail(ERROR_INVALID_NAME);
    VolumeRef v;
    if (ResolveVolume(root, &v)) return VolumeInformation(v, label, labelChars, fs, chars);
    if (!ParseLetterPath(root, &letter)) return Fail(ERROR_INVALID_NAME);
    auto it = fixed_.find(letter);
    if (it == fixed_.end() || it->second.fileSystem.empty()) return Fail(ERROR_UNRECOGNIZED_VOLUME);
    if (label && labelChars) label[0] = L'\0';
    if (fs && chars) snprintf(fs, chars, "%s", it->second.fileSystem.c_str());
    return TRUE;
}

BOOL VirtualDiskSystem::GetVolumeInformationByHandle(HANDLE h, wchar_t* label, DWORD labelChars, char* fs, DWORD chars)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    Token* t = Find(h);
    if (!t) return disk::WindowsDiskSystem().GetVolumeInformationByHandle(h, label, labelChars, fs, chars);
    if (t->kind != Kind::Volume) return Fail(ERROR_INVALID_FUNCTION);
    // Checked before VolumeInformation, which looks the disk up without a test of its own. Offset
    // and length come from the time of opening, not from the present layout.
    if (!Live(*t)) return Fail(kRemovedDeviceError);
    return VolumeInformation({t->disk, t->partOffset, t->partLength, t->partNumber}, label, labelChars, fs, chars);
}

// The label is kept in memory under disk number and offset; the image does not change. Up to 32
// characters are accepted whatever the file system, and null sets an empty label.
BOOL VirtualDiskSystem::SetVolumeLabel(const wchar_t* root, const wchar_t* label)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    VolumeRef v;
    if (!root || !ResolveVolume(Narrow(root), &v)) return Fail(ERROR_FILE_NOT_FOUND);
    std::wstring text = label ? label : L"";
    if (text.size() > 32) return Fail(ERROR_LABEL_TOO_LONG);
    labels_[{v.disk, v.offset}] = text;
    return TRUE;
}

// Both result pointers must be valid, as they are written without a test. For a fixed drive a
// total of 0 means that its space cannot be read.
BOOL VirtualDiskSystem::GetDiskFreeSpaceEx(const char* root, ULARGE_INTEGER* total, ULARGE_INTEGER* totalFree)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    char letter;
    if (!root) return Fail(ERROR_INVALID_NAME);
    VolumeRef v;
    if (ResolveVolume(root, &v)) {
        auto s = space_.find({v.disk, v.offset});
        if (s == space_.end()) return Fail(ERROR_NOT_READY);
        total->QuadPart = s->second.first;
        totalFree->QuadPart = s->second.second;
        return TRUE;
    }
    if (!ParseLetterPath(root, &letter)) return Fail(ERROR_INVALID_NAME);
    auto it = fixed_.find(letter);
    if (it == fixed_.end() || it->second.totalBytes == 0) return Fail(ERROR_NOT_READY);
    total->QuadPart = it->second.totalBytes;
    totalFree->QuadPart = it->second.freeBytes;
    return TRUE;
}

// Only the pointer is stored, so the fake must live as long as loaders may be asked for. Null
// makes CreateVdsLoader answer that the class is not registered.
void VirtualDiskSystem::SetVds(FakeVds* vds)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    vdsService_ = vds;
}

HRESULT VirtualDiskSystem::CreateVdsLoader(IVdsServiceLoader** loader)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    *loader = nullptr;
    if (vdsService_) return vdsService_->CreateLoader(loader);
    return REGDB_E_CLASSNOTREG;
}

// Windows picks a unique name and creates the file; it is then opened again and stretched to the
// wanted size by moving the end of file. The handle closes with the constructor, so its lack of
// sharing does not stand in the way of AddDisk.
TempImage::TempImage(uint64_t size, const wchar_t* tag)
{
    wchar_t dir[MAX_PATH], file[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    GetTempFileNameW(dir, tag, 0, file);
    path_ = file;
    const base::UniqueFileHandle h(
        CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(size);
    SetFilePointerEx(h.get(), at, nullptr, FILE_BEGIN);
    SetEndOfFile(h.get());
}

TempImage::~TempImage()
{
    DeleteFileW(path_.c_str());
}

// Opens the file afresh and shares writing, because a disk may have it open for writing. Past the
// end the result is shorter than asked, or empty.
std::vector<uint8_t> TempImage::Read(uint64_t offset, size_t size) const
{
    std::vector<uint8_t> data(size);
    const base::UniqueFileHandle h(CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    DWORD got = 0;
    SetFilePointerEx(h.get(), at, nullptr, FILE_BEGIN);
    ReadFile(h.get(), data.data(), static_cast<DWORD>(size), &got, nullptr);
    data.resize(got);
    return data;
}

// Uses only the low half of the file size, so the image has to be smaller than 4 GiB.
std::vector<uint8_t> TempImage::ReadAll() const
{
    WIN32_FILE_ATTRIBUTE_DATA a{};
    GetFileAttributesExW(path_.c_str(), GetFileExInfoStandard, &a);
    return Read(0, a.nFileSizeLow);
}

// Changes the image behind the disk's back: no write count, ordered failure or hook is involved,
// and the disk sees the new bytes at its next read. Writing past the end grows the file but not
// the size a disk took when it was added.
void TempImage::Write(uint64_t offset, const void* data, size_t size) const
{
    const base::UniqueFileHandle h(CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    DWORD put = 0;
    SetFilePointerEx(h.get(), at, nullptr, FILE_BEGIN);
    WriteFile(h.get(), data, static_cast<DWORD>(size), &put, nullptr);
}

}  // namespace disktest
