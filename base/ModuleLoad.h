#pragma once
// The only ways the program loads a DLL. Both keep the search away from the
// current folder and PATH, where a planted DLL could be picked up, and log a
// failure with the path and the system's text.

#include "base/Handles.h"
#include "base/SubsystemLog.h"

#include <source_location>
#include <string>

namespace base {

// A DLL by its full path; its own dependencies come from its folder and
// System32 only.
UniqueModule LoadModuleByPath(Subsystem subsystem, const std::wstring& path,
                              std::source_location where = std::source_location::current());

// A DLL of the system ("dwmapi.dll"), from System32 only.
UniqueModule LoadSystemModule(Subsystem subsystem, const wchar_t* name,
                              std::source_location where = std::source_location::current());

}  // namespace base
