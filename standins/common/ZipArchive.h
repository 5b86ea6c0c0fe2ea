// The archive format of the small WinPE images that the service emulator
// serves and that the dism stand-in mounts and commits, and of the tests'
// fake 7z.exe and fake dism: plain ZIP (one disk, no ZIP64, no encryption),
// entries stored or deflated, names in UTF-8 with "/" between folders, a
// folder entry ending in "/". Python's zipfile reads and writes it, so host
// tests can make and check archives.
//
// Names are checked before anything lands on disk: an empty part, "." or
// "..", a drive or a leading slash, a backslash or a control character makes
// the whole archive unreadable, so no entry can lead out of the folder it is
// extracted into.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zip_archive {

struct Entry {
    std::string name;  // UTF-8, "/" separated; a folder ends in "/"
    std::string data;  // empty for a folder
    bool IsFolder() const { return !name.empty() && name.back() == '/'; }
};

// The entries in archive order; false with `error` set for anything that
// is not such an archive (bad signature, truncation, CRC mismatch, an
// unsafe name, a method other than stored or deflated).
bool ReadArchive(const std::string& bytes, std::vector<Entry>& entries, std::string& error);
// Files are deflated when that makes them smaller, else stored.
std::string WriteArchive(const std::vector<Entry>& entries);

// Whether a name may be extracted (see above).
bool IsSafeName(const std::string& name);

// File-system side, wide paths without a trailing backslash.
bool ReadFile(const std::wstring& path, std::string& bytes);
bool WriteFile(const std::wstring& path, const std::string& bytes);
bool IsFolder(const std::wstring& path);
bool IsFile(const std::wstring& path);
// Creates the folder and its missing parents.
bool MakeFolders(const std::wstring& path);

// Every file and folder below `folder` as entries named `prefix` + their
// relative path (prefix empty or ending in "/"); folders before their
// children, names in the order the folder lists them.
bool CollectFolder(const std::wstring& folder, const std::string& prefix, std::vector<Entry>& entries);
// Writes `entry` below `folder`, creating its parent folders.
bool ExtractEntry(const Entry& entry, const std::wstring& folder);
// Deletes everything inside `folder`, keeping the folder itself.
void EmptyFolder(const std::wstring& folder);

}  // namespace zip_archive
