#include "app/OutsideModule.h"

#include "app/ToolLocator.h"

HMODULE LoadOutsideModule(const std::wstring& fullPath)
{
    if (fullPath.empty()) return nullptr;
    return ::LoadLibraryExW(fullPath.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

std::wstring OutsideModuleFolder()
{
    std::wstring folder = tool_locator::CurrentToolFolders().program;
    while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    return folder;
}
