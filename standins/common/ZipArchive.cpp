/*
 * Reads and writes ZIP archives held in memory and moves their entries to and from folders on
 * disk. ReadArchive works from the back: it finds the end record, follows it to the central
 * directory and from there to each entry's data, checking every range before it reads.
 * WriteArchive lays out the same three parts in file order. CollectFolder produces the entries
 * that WriteArchive packs, and ExtractEntry puts one entry below a folder. Names use "/" and are
 * UTF-8, a trailing "/" marks a folder, and IsSafeName decides which names reading and extracting
 * accept.
 */
#include "standins/common/ZipArchive.h"

#include "base/Handles.h"
#include "base/TextConvert.h"

#include <windows.h>

#include <zlib.h>

namespace zip_archive {

namespace {

// Signatures are stored with the low byte first, so this one appears in the archive as the bytes
// 50 4B 03 04.
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint16_t kUtf8Flag = 0x0800;
constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;
// 2024-01-01 00:00: every entry gets the same time, so an archive's bytes
// depend on its content alone.
constexpr uint16_t kDosDate = ((2024 - 1980) << 9) | (1 << 5) | 1;
// The sizes of the fixed parts alone; names, extra fields and comments of varying length follow
// them.
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kEndSize = 22;
// Far above any image the stand-ins and tests handle; a size field beyond it is
// a broken archive, not a reason to allocate.
constexpr uint32_t kMaxEntrySize = 512u << 20;

// Reads two bytes, low byte first; the caller must have checked that at + 1 lies inside. The casts
// to uint8_t matter because char is signed here: a byte FF would otherwise widen to -1 and
// overwrite the other half.
uint16_t Get16(const std::string& b, size_t at)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

uint32_t Get32(const std::string& b, size_t at)
{
    return Get16(b, at) | static_cast<uint32_t>(Get16(b, at + 2)) << 16;
}

void Put16(std::string& b, uint16_t v)
{
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>(v >> 8));
}

void Put32(std::string& b, uint32_t v)
{
    Put16(b, static_cast<uint16_t>(v & 0xFFFF));
    Put16(b, static_cast<uint16_t>(v >> 16));
}

uint32_t Crc(const std::string& data)
{
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Unpacks one entry and succeeds if the stream ends properly after exactly size bytes. With size
// 10 the buffer holds 11, so a stream of 11 bytes can end but fails the comparison with total_out,
// and a longer one never reaches its end.
bool Inflate(const std::string& in, uint32_t size, std::string& out)
{
    z_stream s{};
    // Negative window bits select raw deflate data: ZIP entries carry no zlib header or checksum.
    if (inflateInit2(&s, -MAX_WBITS) != Z_OK) return false;
    // One byte to spare: inflate may need room to see the stream's end.
    out.assign(static_cast<size_t>(size) + 1, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    s.avail_in = static_cast<uInt>(in.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    const bool ended = inflate(&s, Z_FINISH) == Z_STREAM_END;
    const bool whole = s.total_out == size;
    inflateEnd(&s);
    out.resize(size);
    return ended && whole;
}

bool Deflate(const std::string& in, std::string& out)
{
    z_stream s{};
    if (deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    // deflateBound gives the largest size the packed data can take, so the single Z_FINISH call
    // has room to complete. The string is cut to the real size afterwards.
    out.assign(deflateBound(&s, static_cast<uLong>(in.size())), '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    s.avail_in = static_cast<uInt>(in.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return rc == Z_STREAM_END;
}

}  // namespace

// Accepts relative names whose parts cannot lead out of the target folder. "a/b" and "a/b/" pass;
// "/a" and "a//b" fail on an empty part, "../a" on its first part, and "C:/a" on the colon.
bool IsSafeName(const std::string& name)
{
    if (name.empty()) return false;
    // One trailing slash is taken off as the folder mark. A second one remains and leaves an empty
    // last part, so "a//" is refused.
    const std::string body = name.back() == '/' ? name.substr(0, name.size() - 1) : name;
    if (body.empty()) return false;
    size_t pos = 0;
    for (;;) {
        const size_t slash = body.find('/', pos);
        const std::string part = body.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        if (part.empty() || part == "." || part == "..") return false;
        // Unsigned, so that UTF-8 bytes from 0x80 up pass; as signed characters they would be
        // negative and count as below 0x20.
        for (unsigned char c : part)
            if (c < 0x20 || c == '\\' || c == ':') return false;
        if (slash == std::string::npos) return true;
        pos = slash + 1;
    }
}

// Stops at the first defect and names it in error. The entries read before it remain in the
// vector, so callers must go by the return value.
bool ReadArchive(const std::string& bytes, std::vector<Entry>& entries, std::string& error)
{
    entries.clear();
    if (bytes.size() < kEndSize) {
        error = "too short for an archive";
        return false;
    }
    size_t end = std::string::npos;
    // The end record may be followed by a comment of up to 65535 bytes, so its start can lie that
    // much further forward. For 70000 bytes the search runs from 69978 down to 4443, both
    // included; the last match in the file wins.
    const size_t lowest = bytes.size() > kEndSize + 0xFFFF ? bytes.size() - kEndSize - 0xFFFF : 0;
    for (size_t at = bytes.size() - kEndSize + 1; at-- > lowest;)
        if (Get32(bytes, at) == kEndSignature) {
            end = at;
            break;
        }
    if (end == std::string::npos) {
        error = "no end of central directory";
        return false;
    }
    const uint16_t count = Get16(bytes, end + 10);
    const uint32_t directorySize = Get32(bytes, end + 12);
    const uint32_t directoryOffset = Get32(bytes, end + 16);
    // Both disk numbers must be zero and the entry count of this disk must equal the total.
    if (Get16(bytes, end + 4) != 0 || Get16(bytes, end + 6) != 0 || count != Get16(bytes, end + 8)) {
        error = "archive spans several disks";
        return false;
    }
    // Added in 64 bits: two large 32-bit fields could wrap around to a small sum and pass.
    if (static_cast<uint64_t>(directoryOffset) + directorySize > end) {
        error = "central directory out of range";
        return false;
    }
    size_t at = directoryOffset;
    for (uint16_t i = 0; i < count; ++i) {
        // The range test stands first, so the signature and the fields below are read inside the
        // buffer.
        if (at + kCentralHeaderSize > end || Get32(bytes, at) != kCentralSignature) {
            error = "broken central directory";
            return false;
        }
        const uint16_t flags = Get16(bytes, at + 8);
        const uint16_t method = Get16(bytes, at + 10);
        const uint32_t crc = Get32(bytes, at + 16);
        const uint32_t packed = Get32(bytes, at + 20);
        const uint32_t size = Get32(bytes, at + 24);
        const uint16_t nameLength = Get16(bytes, at + 28);
        // Name, extra field and comment follow the fixed part: a 5-byte name with neither of the
        // others puts the next header at + 51.
        const size_t next = at + kCentralHeaderSize + nameLength + Get16(bytes, at + 30) + Get16(bytes, at + 32);
        const uint32_t local = Get32(bytes, at + 42);
        if (next > end) {
            error = "broken central directory";
            return false;
        }
        Entry entry;
        entry.name = bytes.substr(at + kCentralHeaderSize, nameLength);
        if (flags & 1) {
            error = "encrypted entry " + entry.name;
            return false;
        }
        if (!IsSafeName(entry.name)) {
            error = "unsafe entry name " + entry.name;
            return false;
        }
        // Must come before unpacking, since Inflate allocates the stated size up front.
        if (packed > kMaxEntrySize || size > kMaxEntrySize) {
            error = "entry too large " + entry.name;
            return false;
        }
        if (static_cast<uint64_t>(local) + kLocalHeaderSize > directoryOffset ||
            Get32(bytes, local) != kLocalSignature) {
            error = "broken local header of " + entry.name;
            return false;
        }
        // The lengths come from the local header, whose extra field may differ from the central
        // one. Sizes and CRC are taken from the central directory, so an archive that leaves them
        // zero in the local header still reads.
        const size_t data = local + kLocalHeaderSize + Get16(bytes, local + 26) + Get16(bytes, local + 28);
        if (static_cast<uint64_t>(data) + packed > directoryOffset) {
            error = "data of " + entry.name + " out of range";
            return false;
        }
        const std::string raw = bytes.substr(data, packed);
        if (method == kStored) {
            if (packed != size) {
                error = "stored entry with two sizes " + entry.name;
                return false;
            }
            entry.data = raw;
        } else if (method == kDeflated) {
            if (!Inflate(raw, size, entry.data)) {
                error = "cannot inflate " + entry.name;
                return false;
            }
        } else {
            error = "unknown method " + std::to_string(method) + " of " + entry.name;
            return false;
        }
        // The checksum covers the unpacked bytes, so it also catches data that inflated to the
        // right length with wrong content.
        if (Crc(entry.data) != crc) {
            error = "CRC mismatch of " + entry.name;
            return false;
        }
        if (entry.IsFolder() && !entry.data.empty()) {
            error = "folder entry with data " + entry.name;
            return false;
        }
        entries.push_back(std::move(entry));
        at = next;
    }
    return true;
}

// Builds the entries and the central directory side by side in one pass, then joins them and adds
// the end record. It does not check names; ReadArchive would refuse an archive holding one that
// IsSafeName rejects.
std::string WriteArchive(const std::vector<Entry>& entries)
{
    std::string out;
    std::string directory;
    for (const Entry& e : entries) {
        std::string packed;
        uint16_t method = kStored;
        // Deflated data is kept if it is smaller than the original. Otherwise packed, which
        // Deflate may already have filled, is overwritten with the plain bytes.
        if (!e.IsFolder() && !e.data.empty() && Deflate(e.data, packed) && packed.size() < e.data.size())
            method = kDeflated;
        else
            packed = e.data;
        const uint32_t crc = Crc(e.data);
        // Taken before the local header is appended, because the directory must point at that
        // header's first byte.
        const uint32_t offset = static_cast<uint32_t>(out.size());
        // The 26 bytes both headers share, in the same order. With the signature they make the 30
        // of a local header; the directory header adds 2 before and 14 after them to reach 46.
        auto common = [&](std::string& b) {
            Put16(b, 20);  // version needed: 2.0, deflate
            Put16(b, kUtf8Flag);
            Put16(b, method);
            Put16(b, 0);  // time
            Put16(b, kDosDate);
            Put32(b, crc);
            Put32(b, static_cast<uint32_t>(packed.size()));
            Put32(b, static_cast<uint32_t>(e.data.size()));
            Put16(b, static_cast<uint16_t>(e.name.size()));
            Put16(b, 0);  // extra field
        };
        Put32(out, kLocalSignature);
        common(out);
        out += e.name;
        out += packed;

        Put32(directory, kCentralSignature);
        Put16(directory, 20);  // made by: MS-DOS attributes, 2.0
        common(directory);
        Put16(directory, 0);                           // comment
        Put16(directory, 0);                           // disk
        Put16(directory, 0);                           // internal attributes
        Put32(directory, e.IsFolder() ? 0x10 : 0x20);  // directory / archive
        Put32(directory, offset);
        directory += e.name;
    }
    const uint32_t directoryOffset = static_cast<uint32_t>(out.size());
    out += directory;
    Put32(out, kEndSignature);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<uint16_t>(entries.size()));
    Put16(out, static_cast<uint16_t>(entries.size()));
    Put32(out, static_cast<uint32_t>(directory.size()));
    Put32(out, directoryOffset);
    Put16(out, 0);
    return out;
}

// Succeeds once a read returns zero bytes, the end of the file. After a failed read the bytes
// gathered so far stay in the string.
bool ReadFile(const std::wstring& path, std::string& bytes)
{
    bytes.clear();
    const base::UniqueFileHandle f(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f) return false;
    char buf[65536];
    DWORD got = 0;
    for (;;) {
        if (!::ReadFile(f.get(), buf, sizeof(buf), &got, nullptr)) return false;
        if (got == 0) return true;
        bytes.append(buf, got);
    }
}

// Replaces an existing file. A write that stores fewer bytes than asked counts as a failure.
bool WriteFile(const std::wstring& path, const std::string& bytes)
{
    const base::UniqueFileHandle f(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                               FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f) return false;
    DWORD written = 0;
    return ::WriteFile(f.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size();
}

bool IsFolder(const std::wstring& path)
{
    const DWORD a = GetFileAttributesW(path.c_str());
    // The value for a failed query has all bits set, so without the first test a missing path
    // would pass as a folder.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFile(const std::wstring& path)
{
    const DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Creates missing parents first, by recursion. For "C:\a\b" it calls itself with "C:\a", where the
// colon before the slash stops it from trying to create the drive. An already-exists error counts
// as success, since another process may have made the folder after the check.
bool MakeFolders(const std::wstring& path)
{
    if (path.empty()) return false;
    if (IsFolder(path)) return true;
    const size_t slash = path.find_last_of(L'\\');
    if (slash != std::wstring::npos && slash > 0 && path[slash - 1] != L':' && !MakeFolders(path.substr(0, slash)))
        return false;
    return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// Appends the folder's content recursively, each subfolder's own entry before what it holds, so
// empty folders are kept. The prefix must be empty or end in "/": prefix "a/" and file "b" give
// "a/b". Reading stops at the first failure and leaves the entries added so far.
bool CollectFolder(const std::wstring& folder, const std::string& prefix, std::vector<Entry>& entries)
{
    WIN32_FIND_DATAW fd;
    const base::UniqueFindHandle h(FindFirstFileW((folder + L"\\*").c_str(), &fd));
    // Nothing found at all is an empty folder and no failure; other errors, such as a missing
    // path, are.
    if (!h) return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        const std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = folder + L"\\" + name;
        const std::string entryName = prefix + base::Utf8FromWide(name);
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            entries.push_back({entryName + "/", {}});
            if (!CollectFolder(path, entryName + "/", entries)) return false;
        } else {
            Entry e{entryName, {}};
            if (!ReadFile(path, e.data)) return false;
            entries.push_back(std::move(e));
        }
    } while (FindNextFileW(h.get(), &fd));
    return true;
}

// Checks the name again, because an entry need not come from ReadArchive. For "a/b.txt" below
// "C:\x" it creates "C:\x\a" and then writes the file there.
bool ExtractEntry(const Entry& entry, const std::wstring& folder)
{
    if (!IsSafeName(entry.name)) return false;
    std::wstring relative =
        base::WideFromUtf8(entry.IsFolder() ? entry.name.substr(0, entry.name.size() - 1) : entry.name);
    for (wchar_t& c : relative)
        if (c == L'/') c = L'\\';
    const std::wstring path = folder + L"\\" + relative;
    if (entry.IsFolder()) return MakeFolders(path);
    // Always found, since the joining above put a backslash into the path.
    const size_t slash = path.find_last_of(L'\\');
    return MakeFolders(path.substr(0, slash)) && WriteFile(path, entry.data);
}

// Deletes what the folder holds and leaves the folder itself. Failures are not reported, so
// something that cannot be deleted simply remains.
void EmptyFolder(const std::wstring& folder)
{
    WIN32_FIND_DATAW fd;
    const base::UniqueFindHandle h(FindFirstFileW((folder + L"\\*").c_str(), &fd));
    if (!h) return;
    do {
        const std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = folder + L"\\" + name;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // The content goes first because RemoveDirectoryW removes empty folders only.
            EmptyFolder(path);
            RemoveDirectoryW(path.c_str());
        } else {
            // DeleteFileW refuses read-only files, so the attribute is cleared beforehand.
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(path.c_str());
        }
    } while (FindNextFileW(h.get(), &fd));
}

}  // namespace zip_archive
