// Loads the advert module as the bottom bar does, from the folder given.
//   ui_adv_child.exe <program folder>
// The box it shows goes to box.txt there ("title|system|texts...").
#include "BLLAdvertiseUI.h"
#include "StringUtil.h"
#include "DialogAnswers.h"
#include "ToolLocator.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

void Write(const std::wstring& path, const std::string& text)
{
    std::ofstream(std::filesystem::path(path), std::ios::binary) << text;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) return 2;
    const std::wstring folder = argv[1];
    tool_locator::ScopedToolFoldersForTesting folders({folder, L"", L"", L""});
    ov_test::DialogAnswers answers(30000);
    answers.Expect(L"提示", [&](SOUI::ModalDialog& box) {
        std::wstring line = box.Info().title + (box.Info().systemBox && !box.Info().owner ? L"|system" : L"|other");
        for (const std::wstring& text : box.Texts()) line += L"|" + text;
        Write(folder + L"\\box.txt", WideToUtf8(line));
        box.End(IDOK);
        return true;
    });
    CBLLAdvertiseUI advertise;
    return 7;
}
