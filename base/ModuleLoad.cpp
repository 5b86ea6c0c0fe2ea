#include "base/ModuleLoad.h"

namespace base {

namespace {

UniqueModule Load(Subsystem subsystem, const wchar_t* path, DWORD flags, std::source_location where)
{
    UniqueModule module(LoadLibraryExW(path, nullptr, flags));
    if (!module) {
        LogFailedCall(CallSite{subsystem, spdlog::level::err, "LoadLibraryExW", ToSourceLoc(where)},
                      std::wstring_view(path), GetLastError());
    }
    return module;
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

}  // namespace base
