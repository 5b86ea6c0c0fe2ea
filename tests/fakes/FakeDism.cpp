// A stand-in for dism.exe in tests (Wine's own dism does nothing and exits
// 0). Tests copy it as "dism.exe" into a scratch folder that they hand to
// the tool locator as System32 or SysWOW64.
//
// It prints what the real tool prints, one piece at a time with a short pause,
// so that a reader sees the chunks one by one: the banner, a heading, the
// progress bar redrawn after a carriage return, the closing line.
//
// An image is a ZIP archive (standins/common/ZipArchive.h), as the fake 7z.exe's are: mounting
// extracts it into the mount folder, committing writes the folder back into
// it. Drive-letter paths go through the path map of the mode file
// (FakeToolCommon.h).
//
// Beside the exe:
//   dism_calls.txt   (written) see FakeToolCommon.h
//   dism_mounts.txt  (read and written) the mounts made and not yet
//                    unmounted, one "mount folder <tab> image" line each
//   dism_commit.txt  (written) per "/unmount-image ... /commit": a line
//                    "commit <tab> mount folder", then one line per file in
//                    it, "relative path <tab> size"
//   dism_mode.txt    (read, optional) "key=value" lines:
//                      exit=N          print an error and end with N, nothing done
//                      fail_match=T    the same (code 50) for a command line holding T
//                      nopercent=1     no progress bars at all
//                      first_phase=P   the unmount's first phase (saving)
//                                      stops at P percent, below 100
//                      hang=1          wait to be ended (see HangUntilEnded)
//                      pause_ms=N      pause between pieces (default 30)
//                      map...          the path map
//
// "/mount-image /imagefile:W /index:1 /mountdir:D" needs W to be a file
// (else exit 2) that is an archive (else 11), D an empty folder (else 3 or
// 145) not mounted already (else 183); it fills D with W's entries.
// "/unmount-image /mountdir:D" needs a mount at D (else 87); with
// "/commit" it records D's files, writes them into the image as its whole
// new content and empties D; with "/discard" it only empties D.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/fakes/FakeToolCommon.h"
#include "standins/common/ZipArchive.h"

namespace {

using namespace fake_tool;

DWORD g_pauseMs = 30;

void Piece(const std::string& text)
{
    Print(text);
    Sleep(g_pauseMs);
}

// The bar as the tool draws it: 58 cells filled with "=" up to the
// percentage, the number right-aligned in the middle.
std::string Bar(double percent)
{
    std::string cells(58, ' ');
    const int filled = static_cast<int>(58 * percent / 100.0 + 0.5);
    for (int i = 0; i < filled && i < 58; ++i) cells[i] = '=';
    char number[16];
    snprintf(number, sizeof(number), "%.1f%%", percent);
    const std::string text = number;
    const size_t end = 32;  // one past the "%"
    cells.replace(end - text.size(), text.size(), text);
    return "[" + cells + "]";
}

void Progress(const std::vector<double>& steps)
{
    for (double p : steps) Piece("\r" + Bar(p));
    Piece("\r\n");
}

std::wstring Value(const std::vector<std::wstring>& args, const std::wstring& prefix)
{
    for (const std::wstring& a : args)
        if (a.size() >= prefix.size() &&
            CompareStringOrdinal(a.c_str(), static_cast<int>(prefix.size()), prefix.c_str(), -1, TRUE) == CSTR_EQUAL)
            return a.substr(prefix.size());
    return {};
}

bool Has(const std::vector<std::wstring>& args, const wchar_t* word)
{
    for (const std::wstring& a : args)
        if (CompareStringOrdinal(a.c_str(), -1, word, -1, TRUE) == CSTR_EQUAL) return true;
    return false;
}

// Calls fn(path, relative path, find data) for every entry below `dir`,
// children before their folder.
template <typename Fn> void Walk(const std::wstring& dir, const std::wstring& relative, const Fn& fn)
{
    WIN32_FIND_DATAW fd;
    const base::UniqueFindHandle h(FindFirstFileW((dir + L"\\*").c_str(), &fd));
    if (!h) return;
    do {
        const std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring rel = relative.empty() ? name : relative + L"\\" + name;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) Walk(dir + L"\\" + name, rel, fn);
        fn(dir + L"\\" + name, rel, fd);
    } while (FindNextFileW(h.get(), &fd));
}

void ListFiles(const std::wstring& root, std::string& out)
{
    Walk(root, L"", [&](const std::wstring&, const std::wstring& rel, const WIN32_FIND_DATAW& fd) {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            out += ToUtf8(rel) + "\t" +
                std::to_string((static_cast<ULONGLONG>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow) + "\n";
    });
}

struct Mount {
    std::wstring folder;
    std::wstring image;
};

std::vector<Mount> LoadMounts(const std::wstring& file)
{
    std::vector<Mount> mounts;
    const std::wstring text = FromUtf8(ReadAll(file));
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(L'\n', pos);
        if (end == std::wstring::npos) end = text.size();
        const std::wstring line = text.substr(pos, end - pos);
        pos = end + 1;
        const size_t tab = line.find(L'\t');
        if (tab != std::wstring::npos) mounts.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return mounts;
}

void SaveMounts(const std::wstring& file, const std::vector<Mount>& mounts)
{
    std::string text;
    for (const Mount& m : mounts) text += ToUtf8(m.folder) + "\t" + ToUtf8(m.image) + "\n";
    WriteAll(file, text, false);
}

bool SamePath(const std::wstring& a, const std::wstring& b)
{
    std::wstring x = a, y = b;
    while (!x.empty() && x.back() == L'\\') x.pop_back();
    while (!y.empty() && y.back() == L'\\') y.pop_back();
    return CompareStringOrdinal(x.c_str(), -1, y.c_str(), -1, TRUE) == CSTR_EQUAL;
}

bool IsEmptyFolder(const std::wstring& dir)
{
    bool empty = true;
    Walk(dir, L"", [&](const std::wstring&, const std::wstring&, const WIN32_FIND_DATAW&) { empty = false; });
    return empty;
}

int Error(int code, const char* text)
{
    Piece(std::string("\r\nError: ") + std::to_string(code) + "\r\n\r\n" + text + "\r\n");
    return code;
}

int Run(const std::vector<std::wstring>& args, const std::map<std::string, std::string>& mode, const std::wstring& dir)
{
    if (mode.count("pause_ms")) g_pauseMs = static_cast<DWORD>(atoi(mode.at("pause_ms").c_str()));
    Piece("\r\nDeployment Image Servicing and Management tool\r\n");
    Piece("Version: 10.0.19041.3636\r\n\r\n");
    if (mode.count("hang")) fake_tool::HangUntilEnded();
    if (mode.count("exit")) return Error(atoi(mode.at("exit").c_str()), "The request is not supported.");
    if (mode.count("fail_match") && !mode.at("fail_match").empty() &&
        ToUtf8(GetCommandLineW()).find(mode.at("fail_match")) != std::string::npos)
        return Error(50, "The request is not supported.");
    const bool bars = !mode.count("nopercent");
    const PathMap map = ReadPathMap(dir + L"\\dism_mode.txt");
    const std::wstring mountDir = MapPath(map, Value(args, L"/mountdir:"));
    const std::wstring mountsFile = dir + L"\\dism_mounts.txt";
    std::vector<Mount> mounts = LoadMounts(mountsFile);

    if (Has(args, L"/mount-image")) {
        const std::wstring image = MapPath(map, Value(args, L"/imagefile:"));
        if (!zip_archive::IsFile(image)) return Error(2, "The system cannot find the file specified.");
        std::string bytes;
        std::vector<zip_archive::Entry> entries;
        std::string why;
        if (!zip_archive::ReadFile(image, bytes) || !zip_archive::ReadArchive(bytes, entries, why))
            return Error(11, "An attempt was made to load a program with an incorrect format.");
        if (!zip_archive::IsFolder(mountDir)) return Error(3, "The system cannot find the path specified.");
        if (!IsEmptyFolder(mountDir)) return Error(145, "The directory is not empty.");
        for (const Mount& m : mounts)
            if (SamePath(m.folder, mountDir)) return Error(183, "The mount folder is in use already.");
        Piece("Mounting image\r\n");
        if (bars) Progress({5.0, 27.4, 61.7, 100.0});
        for (const zip_archive::Entry& e : entries)
            if (!zip_archive::ExtractEntry(e, mountDir)) return Error(5, "Access is denied.");
        mounts.push_back({mountDir, image});
        SaveMounts(mountsFile, mounts);
        Piece("The operation completed successfully.\r\n");
        return 0;
    }
    if (Has(args, L"/unmount-image")) {
        if (!zip_archive::IsFolder(mountDir)) return Error(3, "The system cannot find the path specified.");
        auto mount = mounts.end();
        for (auto it = mounts.begin(); it != mounts.end(); ++it)
            if (SamePath(it->folder, mountDir)) mount = it;
        if (mount == mounts.end()) return Error(87, "No image is mounted at the specified folder.");
        const bool commit = Has(args, L"/commit");
        if (commit) {
            Piece("Saving image\r\n");
            if (bars) {
                if (mode.count("first_phase"))
                    Progress({12.3, atof(mode.at("first_phase").c_str())});
                else
                    Progress({12.3, 38.9, 100.0});
            }
            std::string listing = "commit\t" + ToUtf8(mountDir) + "\n";
            ListFiles(mountDir, listing);
            WriteAll(dir + L"\\dism_commit.txt", listing, true);
            std::vector<zip_archive::Entry> entries;
            if (!zip_archive::CollectFolder(mountDir, "", entries) ||
                !zip_archive::WriteFile(mount->image, zip_archive::WriteArchive(entries)))
                return Error(5, "Access is denied.");
        }
        Piece("Unmounting image\r\n");
        if (bars) Progress({25.0, 73.1, 100.0});
        zip_archive::EmptyFolder(mountDir);
        mounts.erase(mount);
        SaveMounts(mountsFile, mounts);
        Piece("The operation completed successfully.\r\n");
        return 0;
    }
    return Error(87, "The option is unknown.");
}

}  // namespace

int wmain()
{
    return fake_tool::RunFake(L"dism", Run);
}
