/*
 * Loads DLLs with the search narrowed by flags and looks up their exports, logging what fails
 * under the caller's source line. Both loaders differ only in the flags they hand to one shared
 * helper. An export lookup that fails logs only when the caller called it required, and then
 * spells out the module's path for the line.
 */
#include "base/ModuleLoad.h"

#include "base/TextConvert.h"

namespace base {

namespace {

UniqueModule Load(Subsystem subsystem, const wchar_t* path, DWORD flags, std::source_location where)
{
    UniqueModule module(LoadLibraryExW(path, nullptr, flags));
    if (!module) {
        // The logging keeps the thread's last error, so a caller that gets an empty module can
        // still read it.
        LogFailedCall(CallSite{subsystem, spdlog::level::err, "LoadLibraryExW", ToSourceLoc(where)},
                      std::wstring_view(path), GetLastError());
    }
    return module;
}

// The module's file, for the log.
std::wstring ModulePath(HMODULE module)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD got = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (got == 0) return L"?";
        // A truncated path reports the full buffer size, so 260 of 260 means retry with 520; only
        // a smaller count is the whole path.
        if (got < path.size()) {
            path.resize(got);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace

UniqueModule LoadModuleByPath(Subsystem subsystem, const std::wstring& path, std::source_location where)
{
    return Load(subsystem, path.c_str(), LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32, where);
}

UniqueModule LoadSystemModule(Subsystem subsystem, const wchar_t* name, std::source_location where)
{
    return Load(subsystem, name, LOAD_LIBRARY_SEARCH_SYSTEM32, where);
}

void* FindExportAddress(Subsystem subsystem, HMODULE module, const char* name, ExportNeed need,
                        std::source_location where)
{
    if (!module || !name) return nullptr;
    const FARPROC address = GetProcAddress(module, name);
    if (!address && need == ExportNeed::required) {
        const DWORD code = GetLastError();
        const std::wstring entry = ModulePath(module) + L"!" + WideFromUtf8(name);
        LogFailedCall(CallSite{subsystem, spdlog::level::err, "GetProcAddress", ToSourceLoc(where)},
                      std::wstring_view(entry), code);
        SetLastError(code);  // the path lookup may have changed it
    }
    return reinterpret_cast<void*>(address);
}

}  // namespace base
