#include "OutsideModule.h"

#include "FileUtil.h"

#include <mutex>

namespace {

std::mutex g_lock;
std::wstring g_folder;

}  // namespace

HMODULE LoadOutsideModule(const std::wstring& fullPath)
{
    if (fullPath.empty()) return nullptr;
    return ::LoadLibraryExW(fullPath.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

std::wstring OutsideModuleFolder()
{
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (!g_folder.empty()) return g_folder;
    }
    std::wstring folder = GetExeDir();
    while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    return folder;
}

void SetOutsideModuleFolder(const std::wstring& folder)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_folder = folder;
    while (!g_folder.empty() && g_folder.back() == L'\\') g_folder.pop_back();
}
