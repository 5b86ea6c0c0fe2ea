#pragma once
// The one way the program loads a DLL and looks up what it exports. A load
// keeps the search away from the current folder and PATH, where a planted
// DLL could be picked up; a failed load, and a missing export that the
// caller needs, are logged with the path, the code and the system's text.

#include "base/Handles.h"
#include "base/SubsystemLog.h"

#include <source_location>
#include <string>
#include <type_traits>

namespace base {

// A DLL by its full path; its own dependencies come from its folder and
// System32 only.
UniqueModule LoadModuleByPath(Subsystem subsystem, const std::wstring& path,
                              std::source_location where = std::source_location::current());

// A DLL of the system ("dwmapi.dll"), from System32 only.
UniqueModule LoadSystemModule(Subsystem subsystem, const wchar_t* name,
                              std::source_location where = std::source_location::current());

enum class ExportNeed {
    required,  // a missing export is a failure and is logged
    optional,  // the caller manages without it (an older Windows, Wine)
};

// The export's address; null for a null module or a missing export.
void* FindExportAddress(Subsystem subsystem, HMODULE module, const char* name, ExportNeed need,
                        std::source_location where);

// The export `name` of `module` as the function pointer type Fn.
template <typename Fn>
Fn FindExport(Subsystem subsystem, HMODULE module, const char* name, ExportNeed need = ExportNeed::required,
              std::source_location where = std::source_location::current())
{
    static_assert(std::is_pointer_v<Fn> && std::is_function_v<std::remove_pointer_t<Fn>>, "a function pointer type");
    return reinterpret_cast<Fn>(FindExportAddress(subsystem, module, name, need, where));
}

// An export of a system DLL that every process has loaded already
// (kernel32.dll, ntdll.dll); nothing is loaded. Optional by nature: null
// when the module or the export is not there.
template <typename Fn> Fn FindLoadedExport(const wchar_t* moduleName, const char* name)
{
    static_assert(std::is_pointer_v<Fn> && std::is_function_v<std::remove_pointer_t<Fn>>, "a function pointer type");
    return reinterpret_cast<Fn>(FindExportAddress(Subsystem::app, GetModuleHandleW(moduleName), name,
                                                  ExportNeed::optional, std::source_location::current()));
}

}  // namespace base
