// Stand-in of the maker's updater: parses its six switches
// (/switch="value", blanks between), records them beside its own copy in
// KrUp.calls.log (one JSON line per start: the raw command line and the
// switches) and exits with the code of KrUp.mode.json's "exit" (0).
#include "standins/common/StandinFiles.h"

#include <windows.h>

#include <string>

namespace {

// /name="value" items; a value without quotes runs to the next blank.
nlohmann::json ParseSwitches(const std::wstring& line)
{
    nlohmann::json switches = nlohmann::json::object();
    size_t pos = 0;
    while ((pos = line.find(L'/', pos)) != std::wstring::npos) {
        if (pos > 0 && line[pos - 1] != L' ') {
            ++pos;
            continue;
        }
        const size_t eq = line.find(L'=', pos);
        if (eq == std::wstring::npos) break;
        const std::wstring name = line.substr(pos, eq - pos);
        std::wstring value;
        size_t end;
        if (eq + 1 < line.size() && line[eq + 1] == L'"') {
            end = line.find(L'"', eq + 2);
            if (end == std::wstring::npos) end = line.size();
            value = line.substr(eq + 2, end - eq - 2);
            ++end;
        } else {
            end = line.find(L' ', eq + 1);
            if (end == std::wstring::npos) end = line.size();
            value = line.substr(eq + 1, end - eq - 1);
        }
        switches[standin::ToUtf8(name)] = standin::ToUtf8(value);
        pos = end;
    }
    return switches;
}

// The command line after the program's own name.
std::wstring Arguments(const std::wstring& line)
{
    size_t pos = 0;
    if (!line.empty() && line[0] == L'"') {
        pos = line.find(L'"', 1);
        pos = pos == std::wstring::npos ? line.size() : pos + 1;
    } else {
        pos = line.find(L' ');
        if (pos == std::wstring::npos) pos = line.size();
    }
    while (pos < line.size() && line[pos] == L' ') ++pos;
    return line.substr(pos);
}

}  // namespace

int wmain()
{
    const std::wstring stem = standin::OwnPathStem();
    const std::wstring line = ::GetCommandLineW();
    const nlohmann::json mode = standin::ReadJsonFile(stem + L".mode.json");
    const int code = mode.value("exit", 0);
    nlohmann::json entry = {
        {"cmd", standin::ToUtf8(line)}, {"switches", ParseSwitches(Arguments(line))}, {"exit", code}};
    standin::AppendLine(stem + L".calls.log", entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    return code;
}
