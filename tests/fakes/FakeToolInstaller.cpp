// A toolbox installer as the service hands it out: it starts a child (a copy
// of itself with the argument "child") and ends before the child does, as
// setup programs that hand over to an unpacked installer do. Both record
// their start and end in "tool_installer_calls.txt" beside the file.
//
// Mode file "tool_installer_mode.txt": installer_ms (how long the installer
// runs after starting the child, default 1000), child_ms (how long the child
// runs, default 2500), delay_ms (how long the installer waits before it
// starts the child, default 300: an installer unpacks first).
#include "tests/fakes/FakeToolCommon.h"

#include "base/Handles.h"

#include <cstdlib>

namespace {

DWORD Ms(const std::map<std::string, std::string>& mode, const char* key, DWORD fallback)
{
    const auto it = mode.find(key);
    return it == mode.end() ? fallback : static_cast<DWORD>(strtoul(it->second.c_str(), nullptr, 10));
}

}  // namespace

int wmain()
{
    return fake_tool::RunFake(
        L"tool_installer",
        [](const std::vector<std::wstring>& args, const std::map<std::string, std::string>& mode, const std::wstring&) {
            if (args.size() > 1 && args[1] == L"child") {
                Sleep(Ms(mode, "child_ms", 2500));
                return 0;
            }
            Sleep(Ms(mode, "delay_ms", 300));
            wchar_t self[MAX_PATH] = {};
            GetModuleFileNameW(nullptr, self, MAX_PATH);
            std::wstring line = L"\"" + std::wstring(self) + L"\" child";
            STARTUPINFOW startup{};
            startup.cb = sizeof(startup);
            PROCESS_INFORMATION info{};
            if (!CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
                return 3;
            const base::UniqueHandle process(info.hProcess), thread(info.hThread);
            Sleep(Ms(mode, "installer_ms", 1000));
            return 0;
        });
}
