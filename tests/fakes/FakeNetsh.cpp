// A stand-in for netsh.exe in tests (Wine's own netsh does nothing and
// exits 0). Tests copy it as "netsh.exe" into a folder of their own and
// point the program at it; the folder also carries the fake's log and its
// instructions, so tests running in parallel never see each other's calls.
//
// Beside the exe:
//   netsh_calls.txt  (written) one line per run: the process id, a tab, and
//                    the whole command line, UTF-8.
//   netsh_mode.txt   (read, optional) lines of "key=value":
//                      exit=N         end every command with exit code N
//                      hang=1         wait to be ended (see HangUntilEnded)
//                      fail_match=T   exit code 1 for command lines holding T
//                      profiles=A|B   profile names "wlan export" writes
//                                     (default: HomeNet|Office 5G)
//                      drive.D=FOLDER the path seam's letter-to-folder map
//                                     (app/PathSeam.h): a folder= or
//                                     filename= on D: is reached in FOLDER
//
// Commands understood: "wlan export profile ... folder=F" writes one
// "Wi-Fi-<name>.xml" per profile into F, key in clear text when key=clear;
// "wlan add profile filename=F" succeeds when F exists;
// "advfirewall firewall add rule ..." succeeds. Anything else exits 1.
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "tests/fakes/FakeToolCommon.h"

namespace {

using namespace fake_tool;

struct Mode {
    int exitCode = 0;
    bool hang = false;
    std::wstring failMatch;
    std::vector<std::wstring> profiles{L"HomeNet", L"Office 5G"};
};

Mode ReadMode(const std::wstring& dir)
{
    Mode mode;
    const std::wstring text = FromUtf8(ReadAll(dir + L"\\netsh_mode.txt"));
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(L'\n', pos);
        if (end == std::wstring::npos) end = text.size();
        std::wstring line = text.substr(pos, end - pos);
        pos = end + 1;
        while (!line.empty() && (line.back() == L'\r' || line.back() == L' ')) line.pop_back();
        const size_t eq = line.find(L'=');
        if (eq == std::wstring::npos) continue;
        const std::wstring key = line.substr(0, eq);
        const std::wstring value = line.substr(eq + 1);
        if (key == L"exit") {
            mode.exitCode = _wtoi(value.c_str());
        } else if (key == L"hang") {
            mode.hang = value == L"1";
        } else if (key == L"fail_match") {
            mode.failMatch = value;
        } else if (key == L"profiles") {
            mode.profiles.clear();
            size_t p = 0;
            while (p <= value.size()) {
                size_t bar = value.find(L'|', p);
                if (bar == std::wstring::npos) bar = value.size();
                if (bar > p) mode.profiles.push_back(value.substr(p, bar - p));
                p = bar + 1;
            }
        }
    }
    return mode;
}

bool Is(const std::vector<std::wstring>& args, size_t i, const wchar_t* word)
{
    return i < args.size() && CompareStringOrdinal(args[i].c_str(), -1, word, -1, TRUE) == CSTR_EQUAL;
}

// The value of "name=value" among the arguments, or empty.
std::wstring Option(const std::vector<std::wstring>& args, const std::wstring& name)
{
    for (const std::wstring& a : args) {
        if (a.size() > name.size() && a[name.size()] == L'=' &&
            CompareStringOrdinal(a.c_str(), static_cast<int>(name.size()), name.c_str(), -1, TRUE) == CSTR_EQUAL)
            return a.substr(name.size() + 1);
    }
    return {};
}

std::string ProfileXml(const std::wstring& name, bool clearKey)
{
    const std::string n = ToUtf8(name);
    std::string xml = "<?xml version=\"1.0\"?>\r\n"
                      "<WLANProfile xmlns=\"http://www.microsoft.com/networking/WLAN/profile/v1\">\r\n"
                      "\t<name>" +
        n +
        "</name>\r\n"
        "\t<SSIDConfig><SSID><name>" +
        n +
        "</name></SSID></SSIDConfig>\r\n"
        "\t<MSM><security><sharedKey>\r\n"
        "\t\t<keyType>passPhrase</keyType>\r\n";
    xml += clearKey ? "\t\t<protected>false</protected>\r\n\t\t<keyMaterial>secret-" + n + "</keyMaterial>\r\n"
                    : "\t\t<protected>true</protected>\r\n\t\t<keyMaterial>01000000D08C9DDF</keyMaterial>\r\n";
    xml += "\t</sharedKey></security></MSM>\r\n</WLANProfile>\r\n";
    return xml;
}

int Run(const std::vector<std::wstring>& args, const Mode& mode, const PathMap& map)
{
    // args[0] is the program itself.
    if (Is(args, 1, L"wlan") && Is(args, 2, L"export") && Is(args, 3, L"profile")) {
        const std::wstring folder = MapPath(map, Option(args, L"folder"));
        const DWORD attrs = GetFileAttributesW(folder.c_str());
        if (folder.empty() || attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_DIRECTORY)) return 1;
        const bool clear = Option(args, L"key") == L"clear";
        for (const std::wstring& name : mode.profiles) {
            if (!WriteAll(folder + L"\\Wi-Fi-" + name + L".xml", ProfileXml(name, clear), false)) return 1;
        }
        return 0;
    }
    if (Is(args, 1, L"wlan") && Is(args, 2, L"add") && Is(args, 3, L"profile")) {
        const std::wstring file = MapPath(map, Option(args, L"filename"));
        return !file.empty() && GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES ? 0 : 1;
    }
    if (Is(args, 1, L"advfirewall") && Is(args, 2, L"firewall") && Is(args, 3, L"add") && Is(args, 4, L"rule"))
        return 0;
    return 1;
}

}  // namespace

int wmain()
{
    const std::wstring dir = ExeDir();
    const std::wstring commandLine = GetCommandLineW();
    WriteAll(dir + L"\\netsh_calls.txt", std::to_string(GetCurrentProcessId()) + "\t" + ToUtf8(commandLine) + "\n",
             true);

    const Mode mode = ReadMode(dir);
    if (mode.hang) fake_tool::HangUntilEnded();

    int argc = 0;
    const base::UniqueLocalMemory<LPWSTR*> argv(CommandLineToArgvW(commandLine.c_str(), &argc));
    const std::vector<std::wstring> args(argv.get(), argv.get() + (argv ? argc : 0));

    if (!mode.failMatch.empty() && commandLine.find(mode.failMatch) != std::wstring::npos) return 1;
    const int rc = Run(args, mode, ReadPathMap(dir + L"\\netsh_mode.txt"));
    return rc != 0 ? rc : mode.exitCode;
}
