// Loads the advert module as the bottom bar does, from the folder given.
//   ui_adv_child.exe <program folder>
// The box it shows goes to box.txt there ("caption|text|system").
#include "BLLAdvertiseUI.h"
#include "OutsideModule.h"
#include "StringUtil.h"
#include "SystemBox.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) return 2;
    const std::wstring folder = argv[1];
    SetOutsideModuleFolder(folder);
    SetSystemBoxHook([folder](HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) {
        std::ofstream(std::filesystem::path(folder + L"\\box.txt"), std::ios::binary)
            << WideToUtf8(caption + L"|" + text + (owner == nullptr && type == MB_SYSTEMMODAL ? L"|system" : L"|other"));
        return IDOK;
    });
    CBLLAdvertiseUI advertise;
    return 7;
}
