// Loads the advert module as the bottom bar does, from the folder given.
//   ui_adv_child.exe <program folder>
// The box it shows goes to box.txt there ("title|system|texts...").
#include "UI/modules/BLLAdvertiseUI.h"
#include "tests/UI/children/BoxToFile.h"
#include "app/ToolLocator.h"

#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) return 2;
    const std::wstring folder = argv[1];
    tool_locator::ScopedToolFoldersForTesting folders({folder, L"", L"", L""});
    ov_test::DialogAnswers answers(30000);
    child_support::AnswerBoxIntoFile(answers, L"提示", folder + L"\\box.txt");
    CBLLAdvertiseUI advertise;
    return 7;
}
