// Stand-in of a toolbox tool, which the service emulator's demo fixture
// serves for each of its tools: started, it records its start in
// OVDemoTool.standin.log (the stand-ins' folder) and shows a message box
// saying that it is a stand-in that changes nothing; it ends with 0 when
// the box is closed. The toolbox waits for it as for an installer.
#include "standins/common/StandinFiles.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    standin::LogJson(L"OVDemoTool", {{"cmd", standin::ToUtf8(::GetCommandLineW())}});
    ::MessageBoxW(nullptr, L"这是演示用的替身工具：它不安装也不改动任何东西。\r\n点“确定”结束。", L"装机应用（演示）",
                  MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
    return 0;
}
