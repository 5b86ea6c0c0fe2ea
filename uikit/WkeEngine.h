// The outside web engine, loaded at start-up, and one process-wide function
// pointer per entry point, named after it. A pointer stays null when the
// engine or the entry point is missing; callers test it before every call.
#pragma once

#include <string>
#include <type_traits>

#include "uikit/WkeTypes.h"

#define WKE_ENTRY(name, ...) extern std::add_pointer_t<__VA_ARGS__> name;
#include "uikit/WkeApiNames.inc"
#undef WKE_ENTRY

// The engine's file, loaded from the program's own folder.
inline constexpr wchar_t kWkeEngineFileName[] = L"node.dll";

// Loads the engine, initialises it with the settings (passed on unchanged)
// and fills the table; 0 when the library does not load, 1 otherwise. Each
// missing entry point is reported in a blocking box, one per name.
int LoadWkeEngine(const wkeSettings* settings);

namespace wke_engine {

// Told of each missing entry point, in table order.
using MissingEntryHandler = void (*)(const char* name);

// LoadWkeEngine from a given full path, reporting missing names to handler.
int LoadFrom(const std::wstring& path, const wkeSettings* settings, MissingEntryHandler handler);

// The number of entry points in the table.
int EntryCount();

// Whether every entry point of the table holds an address.
bool AllResolved();

// Tests only: empties the table, as a fresh process has it (the library
// stays loaded).
void ResetForTests();

}  // namespace wke_engine
