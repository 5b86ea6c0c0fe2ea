// A stand-in for 7z.exe in tests: a small real archiver over ZIP (entries
// stored or deflated, standins/common/ZipArchive.h), which tests make and read with Python.
// Tests copy it as "7z.exe" into a locator folder (usually the program
// folder); archives named ".wim" are ZIP files too, as the fake dism's are.
//
//   x <archive> -o<dir> [paths] [-bsp1] [-y] [-aoa]
//       extracts every entry, or those named by the paths (an entry or a
//       folder, letter case ignored) with their folders, into dir,
//       replacing files that are there.
//   a <archive> [-o<any>] <folder> | <folder>\*  (several)
//       adds the folder under its own name, or with "\*" its children at
//       the archive's root; entries of the same name are replaced, the
//       others kept; a missing archive is made.
//
// Doubled backslashes (as a quoting runner writes them) count as one.
// Drive-letter paths go through the path map of the mode file
// (FakeToolCommon.h). It prints one progress line per entry, such as
// " 42% 3 - pe\winpe.wim", each written on its own after a pause, and
// "Everything is Ok" last.
//
// Beside the exe:
//   7z_calls.txt  (written) see FakeToolCommon.h
//   7z_mode.txt   (read, optional) "key=value" lines:
//                   exit=N        print an error and end with N, nothing done
//                   fail_match=T  the same (code 2) for a command line holding T
//                   stop=N        end with code 2 after N entries (a partial
//                                 extraction stays; an archive is not written)
//                   nook=1        all done, but no "Everything is Ok" line
//                   hang=1        wait to be ended (see HangUntilEnded)
//                   hang_match=T  the same for a command line holding T
//                   pause_ms=N    pause between lines (default 20)
//                   map...        the path map
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/fakes/FakeToolCommon.h"
#include "standins/common/ZipArchive.h"

namespace {

using namespace fake_tool;

constexpr int kWarning = 1;
constexpr int kFatal = 2;
constexpr int kCommandLineError = 7;

DWORD g_pauseMs = 20;

void Line(const std::string& text)
{
    Print(text + "\r\n");
    Sleep(g_pauseMs);
}

int Error(int code, const std::string& text)
{
    Line("");
    Line("ERROR: " + text);
    return code;
}

// One blank-free, lower-case, backslash-separated form for comparing entry
// names with the paths of a command line.
std::wstring Key(std::wstring name)
{
    for (wchar_t& c : name)
        if (c == L'/') c = L'\\';
    while (!name.empty() && name.back() == L'\\') name.pop_back();
    CharLowerBuffW(name.data(), static_cast<DWORD>(name.size()));
    return name;
}

bool Selected(const zip_archive::Entry& entry, const std::vector<std::wstring>& paths)
{
    if (paths.empty()) return true;
    const std::wstring name = Key(FromUtf8(entry.name));
    for (const std::wstring& p : paths) {
        const std::wstring want = Key(p);
        if (name == want || name.compare(0, want.size() + 1, want + L"\\") == 0) return true;
        // The folders above a named entry come along.
        if (entry.IsFolder() && want.compare(0, name.size() + 1, name + L"\\") == 0) return true;
    }
    return false;
}

struct Progress {
    uint64_t total = 0;
    uint64_t done = 0;
    unsigned index = 0;
    size_t stopAfter = 0;  // 0: never

    // False once the stop point is reached.
    bool Step(const zip_archive::Entry& e)
    {
        done += e.data.size();
        ++index;
        const int percent = total ? static_cast<int>(done * 100 / total) : 100;
        char head[32];
        snprintf(head, sizeof(head), "%3d%% %u - ", percent, index);
        std::wstring shown = FromUtf8(e.name);
        for (wchar_t& c : shown)
            if (c == L'/') c = L'\\';
        Line(head + ToUtf8(shown));
        return stopAfter == 0 || index < stopAfter;
    }
};

int Extract(const std::wstring& archive, const std::wstring& out, const std::vector<std::wstring>& paths,
            Progress& progress)
{
    std::string bytes;
    if (!zip_archive::ReadFile(archive, bytes))
        return Error(kFatal, ToUtf8(archive) + " : The system cannot find the file specified.");
    std::vector<zip_archive::Entry> entries;
    std::string why;
    if (!zip_archive::ReadArchive(bytes, entries, why))
        return Error(kFatal, ToUtf8(archive) + " : Can not open the file as archive (" + why + ")");
    std::vector<const zip_archive::Entry*> chosen;
    for (const zip_archive::Entry& e : entries)
        if (Selected(e, paths)) {
            chosen.push_back(&e);
            progress.total += e.data.size();
        }
    Line("Extracting archive: " + ToUtf8(archive));
    if (!zip_archive::MakeFolders(out)) return Error(kFatal, "Can not create output directory: " + ToUtf8(out));
    for (const zip_archive::Entry* e : chosen) {
        if (!zip_archive::ExtractEntry(*e, out)) return Error(kFatal, "Can not open output file: " + e->name);
        if (!progress.Step(*e)) return Error(kFatal, "Stopped part-way");
    }
    if (chosen.empty()) Line("No files to process");
    return 0;
}

int Add(const std::wstring& archive, const std::vector<std::wstring>& sources, Progress& progress)
{
    std::vector<zip_archive::Entry> entries;
    if (zip_archive::IsFile(archive)) {
        std::string bytes;
        std::string why;
        if (!zip_archive::ReadFile(archive, bytes) || !zip_archive::ReadArchive(bytes, entries, why))
            return Error(kFatal, ToUtf8(archive) + " : Can not open the file as archive (" + why + ")");
    }
    std::vector<zip_archive::Entry> added;
    for (std::wstring source : sources) {
        std::string prefix;
        const bool children = source.size() >= 2 && source.compare(source.size() - 2, 2, L"\\*") == 0;
        if (children) {
            source.resize(source.size() - 2);
        } else {
            while (!source.empty() && source.back() == L'\\') source.pop_back();
            prefix = ToUtf8(source.substr(source.find_last_of(L'\\') + 1)) + "/";
        }
        if (!zip_archive::IsFolder(source)) {
            Line("WARNING: The system cannot find the file specified: " + ToUtf8(source));
            return kWarning;
        }
        if (!prefix.empty()) added.push_back({prefix, {}});
        if (!zip_archive::CollectFolder(source, prefix, added)) return Error(kFatal, "Can not read " + ToUtf8(source));
    }
    for (const zip_archive::Entry& e : added) progress.total += e.data.size();
    Line("Updating archive: " + ToUtf8(archive));
    std::vector<zip_archive::Entry> result;
    for (zip_archive::Entry& old : entries) {
        bool replaced = false;
        for (const zip_archive::Entry& e : added)
            if (Key(FromUtf8(e.name)) == Key(FromUtf8(old.name))) replaced = true;
        if (!replaced) result.push_back(std::move(old));
    }
    for (const zip_archive::Entry& e : added) {
        result.push_back(e);
        if (!progress.Step(e)) return Error(kFatal, "Stopped part-way");
    }
    if (!zip_archive::WriteFile(archive, zip_archive::WriteArchive(result)))
        return Error(kFatal, "Can not write " + ToUtf8(archive));
    return 0;
}

int Run(const std::vector<std::wstring>& args, const std::map<std::string, std::string>& mode, const std::wstring& dir)
{
    if (mode.count("pause_ms")) g_pauseMs = static_cast<DWORD>(atoi(mode.at("pause_ms").c_str()));
    Line("");
    Line("7-Zip stand-in for tests (ZIP only)");
    Line("");
    if (mode.count("hang")) HangUntilEnded();
    if (mode.count("hang_match") && !mode.at("hang_match").empty() &&
        ToUtf8(GetCommandLineW()).find(mode.at("hang_match")) != std::string::npos)
        HangUntilEnded();
    if (mode.count("exit")) return Error(atoi(mode.at("exit").c_str()), "The request failed.");
    if (mode.count("fail_match") && !mode.at("fail_match").empty() &&
        ToUtf8(GetCommandLineW()).find(mode.at("fail_match")) != std::string::npos)
        return Error(kFatal, "The request failed.");
    const PathMap map = ReadPathMap(dir + L"\\7z_mode.txt");

    std::wstring command;
    std::wstring archive;
    std::wstring out;
    std::vector<std::wstring> paths;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::wstring& a = args[i];
        if (a.empty()) continue;
        if (a[0] == L'-') {
            if (a.size() > 2 && a[1] == L'o') out = a.substr(2);
            continue;  // -bsp1, -y, -aoa and the like change nothing here
        }
        if (command.empty())
            command = a;
        else if (archive.empty())
            archive = MapPath(map, a);
        else
            paths.push_back(CollapseBackslashes(a));
    }
    Progress progress;
    if (mode.count("stop")) progress.stopAfter = static_cast<size_t>(atoi(mode.at("stop").c_str()));
    int code = 0;
    if (command == L"x" && !archive.empty() && !out.empty()) {
        code = Extract(archive, MapPath(map, out), paths, progress);
    } else if (command == L"a" && !archive.empty() && !paths.empty()) {
        for (std::wstring& p : paths) p = MapPath(map, p);
        code = Add(archive, paths, progress);
    } else {
        return Error(kCommandLineError, "Incorrect command line");
    }
    if (code == 0) {
        Line("");
        if (!mode.count("nook")) Line("Everything is Ok");
    }
    return code;
}

}  // namespace

int wmain()
{
    return fake_tool::RunFake(L"7z", Run);
}
