// Entry point of OVSysRefitTeluroLy.exe: the program's run in the
// environment of this Windows machine.
#include "UI/startup/ProgramStartup.h"
#include "app/StartupTrace.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int)
{
    // What the process took before its own code ran: the loader, the
    // imported DLLs and the static constructors.
    startup_trace::Step("program entry");
    return RunProgram(WindowsProgramEnvironment(instance), commandLine ? commandLine : L"");
}
