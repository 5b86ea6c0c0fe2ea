// Entry point of OVSysRefitTeluroLy.exe: the program's run in the
// environment of this Windows machine.
#include "UI/startup/ProgramStartup.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int)
{
    return RunProgram(WindowsProgramEnvironment(instance), commandLine ? commandLine : L"");
}
