// Stand-in of Windows' shutdown.exe: it restarts and shuts down nothing.
// The request is its record in shutdown.standin.log (SystemTool.h), which
// the run command reads to say what the program asked for; it ends with 0,
// as shutdown does once it has passed the request on.
#include "standins/systools/SystemTool.h"

int wmain()
{
    return system_tool::RunRecorded(L"shutdown", [](const std::vector<std::wstring>&) { return 0; });
}
