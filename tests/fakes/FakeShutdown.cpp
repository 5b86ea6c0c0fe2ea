// A stand-in for shutdown.exe in tests (Wine's own does nothing and exits
// 0, and a real one would restart the machine). Tests copy it as
// "shutdown.exe" into the folder they hand to the tool locator.
//
// Beside the exe:
//   shutdown_calls.txt  (written) see FakeToolCommon.h
//   shutdown_mode.txt   (read, optional) "key=value" lines:
//                         exit=N   end with N (default 0)
//                         hang=1   wait to be ended (see HangUntilEnded)
//
// It restarts nothing: it only records how it was asked.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "tests/fakes/FakeToolCommon.h"

int wmain()
{
    return fake_tool::RunFake(
        L"shutdown",
        [](const std::vector<std::wstring>&, const std::map<std::string, std::string>& mode, const std::wstring&) {
            if (mode.count("hang")) fake_tool::HangUntilEnded();
            const auto exit = mode.find("exit");
            return exit == mode.end() ? 0 : std::atoi(exit->second.c_str());
        });
}
