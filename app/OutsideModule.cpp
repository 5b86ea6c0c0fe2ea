/*
 * Strips every trailing backslash from the program folder; an empty folder stays empty.
 */
#include "app/OutsideModule.h"

#include "app/ToolLocator.h"

std::wstring OutsideModuleFolder()
{
    std::wstring folder = tool_locator::CurrentToolFolders().program;
    while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    return folder;
}
