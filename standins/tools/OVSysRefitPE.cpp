// Stand-in of the maker's WinPE-side installer, OVSysRefitPE.exe, which the
// installation keeps in its "x64" and "x86" folders and the online reinstall
// copies into the WinPE image. In WinPE the real one installs the chosen
// system; this one only says that it is a stand-in, records its start in
// OVSysRefitPE.standin.log (the stand-ins' folder) and ends with 0. Both
// folders hold this 64-bit build: 32-bit programs do not run here.
#include "standins/common/StandinFiles.h"

#include "base/TextConvert.h"

#include <windows.h>

int wmain()
{
    standin::LogJson(L"OVSysRefitPE", {{"cmd", standin::ToUtf8(::GetCommandLineW())}});
    const std::string text = base::CodePageFromWide(
        ::GetOEMCP(), L"OVSysRefitPE（替身）：这里没有 WinPE 中的安装程序，不安装任何系统。\r\n");
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return 0;
}
