// The path seam: drive letters whose files live in ordinary folders.
//
// The reinstall workflows write to the roots of drive letters (the work
// folder on an NTFS partition, the PE folder on the system drive, the
// partitions of a USB stick). A test cannot make drive letters (under Wine
// they belong to the whole prefix), so it hands the program a folder per
// letter instead: while a map is installed, the file functions of
// app/FileUtil.h and app/PathUtil.h, and every caller of ResolvePath, reach
// "E:\x\y" as "<folder of E>\x\y". Without a map every path is itself.
//
// Paths below a kept folder stay as they are although their letter is
// mapped: the program's own folders, its data and temporary folders, and the
// per-letter folders themselves (so resolving twice changes nothing).
//
// Tool command lines keep the drive paths the program would use on a real
// machine; the fake tools read the same map from their mode files ("map:"
// keys, tests/fakes/FakeToolCommon.h) and resolve what they are given. The
// text form, UTF-8, one entry per line; other lines are ignored, so it can
// share a "key=value" file:
//
//     map:E:=C:\users\me\Temp\letters\E
//     map:C:\users\me\Temp\program=C:\users\me\Temp\program
//
// A letter with a colon maps that drive; a folder mapped onto itself stays
// where it is (the kept folders, and each letter's folder, so that a reader
// who takes the longest matching prefix sees what MapPath does). Other
// prefixes (volume names) are left to the tools that use them.
//
// The pure parts (the map, its text form, MapPath) are inline, for the fake
// tools, which link only the base library.
#pragma once

#include "base/TextConvert.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace path_seam {

struct DriveFolders {
    // Upper-case drive letter -> the folder standing for that drive's root
    // (no trailing backslash).
    std::map<wchar_t, std::wstring> letters;
    std::vector<std::wstring> kept;

    bool empty() const { return letters.empty(); }
};

namespace detail {

inline wchar_t UpperLetter(wchar_t c)
{
    return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

inline bool IsLetter(wchar_t c)
{
    const wchar_t u = UpperLetter(c);
    return u >= L'A' && u <= L'Z';
}

inline std::wstring Normal(std::wstring path)
{
    for (wchar_t& c : path) {
        if (c == L'/') c = L'\\';
        c = UpperLetter(c);
    }
    while (path.size() > 3 && path.back() == L'\\') path.pop_back();
    return path;
}

// Whether `path` is `folder` or lies below it (letter case ignored).
inline bool IsBelow(const std::wstring& path, const std::wstring& folder)
{
    const std::wstring p = Normal(path);
    const std::wstring f = Normal(folder);
    if (f.empty() || p.compare(0, f.size(), f) != 0) return false;
    return p.size() == f.size() || f.back() == L'\\' || p[f.size()] == L'\\';
}

inline std::string TrimLineEnd(std::string line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    return line;
}

}  // namespace detail

inline std::string FormatDriveFolders(const DriveFolders& folders)
{
    std::string text;
    for (const auto& [letter, folder] : folders.letters)
        text += "map:" + base::Utf8FromWide(std::wstring(1, letter)) + ":=" + base::Utf8FromWide(folder) + "\n";
    std::vector<std::wstring> kept;
    for (const auto& entry : folders.letters) kept.push_back(entry.second);
    kept.insert(kept.end(), folders.kept.begin(), folders.kept.end());
    for (const std::wstring& folder : kept) {
        const std::string utf8 = base::Utf8FromWide(folder);
        text += "map:" + utf8 + "=" + utf8 + "\n";
    }
    return text;
}

inline DriveFolders ParseDriveFolders(const std::string& text)
{
    DriveFolders folders;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = detail::TrimLineEnd(text.substr(pos, end - pos));
        pos = end + 1;
        const size_t eq = line.find('=');
        if (line.compare(0, 4, "map:") != 0 || eq == std::string::npos || eq + 1 == line.size()) continue;
        std::wstring prefix = base::WideFromUtf8(line.substr(4, eq - 4));
        std::wstring value = base::WideFromUtf8(line.substr(eq + 1));
        while (value.size() > 3 && (value.back() == L'\\' || value.back() == L'/')) value.pop_back();
        while (prefix.size() > 2 && (prefix.back() == L'\\' || prefix.back() == L'/')) prefix.pop_back();
        if (prefix.size() == 2 && detail::IsLetter(prefix[0]) && prefix[1] == L':')
            folders.letters[detail::UpperLetter(prefix[0])] = value;
        else if (detail::Normal(prefix) == detail::Normal(value))
            folders.kept.push_back(value);
    }
    return folders;
}

// Where `path` is under the map: "X:", "X:\rest" and "X:/rest", also after a
// "\\?\" prefix (which is kept), of a mapped letter become the letter's
// folder (with "\rest"), unless the path lies below a kept or a mapped
// folder. Anything else (relative and drive-relative paths, UNC and device
// paths, letters without a folder) comes back unchanged.
inline std::wstring MapPath(const DriveFolders& folders, const std::wstring& path)
{
    if (folders.letters.empty()) return path;
    size_t at = 0;
    std::wstring prefix;
    if (path.rfind(L"\\\\?\\", 0) == 0) {
        at = 4;
        prefix = L"\\\\?\\";
    }
    if (path.size() < at + 2 || !detail::IsLetter(path[at]) || path[at + 1] != L':') return path;
    const bool bare = path.size() == at + 2;
    if (!bare && path[at + 2] != L'\\' && path[at + 2] != L'/') return path;
    const auto found = folders.letters.find(detail::UpperLetter(path[at]));
    if (found == folders.letters.end()) return path;
    const std::wstring plain = path.substr(at);
    for (const std::wstring& kept : folders.kept)
        if (detail::IsBelow(plain, kept)) return path;
    for (const auto& entry : folders.letters)
        if (detail::IsBelow(plain, entry.second)) return path;
    std::wstring mapped = prefix + found->second;
    if (!bare) {
        std::wstring rest = path.substr(at + 2);
        for (wchar_t& c : rest)
            if (c == L'/') c = L'\\';
        mapped += rest;
    }
    return mapped;
}

// --- the map of the process ---------------------------------------------------

// The path the file system is asked for: MapPath with the installed map, the
// path itself without one. Safe on any thread.
std::wstring ResolvePath(const std::wstring& path);
// The installed map (empty without one), e.g. for a fake tool's mode file.
DriveFolders CurrentDriveFolders();

// Installs a map for the process while the guard lives (start-up installs the
// environment's; tests their own). Guards nest; the previous map comes back
// on destruction.
class ScopedDriveFolders {
public:
    explicit ScopedDriveFolders(DriveFolders folders);
    ~ScopedDriveFolders();
    ScopedDriveFolders(const ScopedDriveFolders&) = delete;
    ScopedDriveFolders& operator=(const ScopedDriveFolders&) = delete;

private:
    std::shared_ptr<const DriveFolders> previous_;
};

}  // namespace path_seam
