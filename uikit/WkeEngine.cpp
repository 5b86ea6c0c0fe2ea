/*
 * Loads the engine's library, initialises it and fills one global function pointer per entry
 * point. The list in WkeApiNames.inc is included repeatedly, with WKE_ENTRY redefined each time,
 * so that one list defines, resolves, counts, clears and checks the pointers. LoadWkeEngine does
 * the loading for the file in the program's folder and shows a box for each name the lookup
 * misses.
 */
#include "uikit/WkeEngine.h"

#include "app/PathUtil.h"
#include "base/ModuleLoad.h"

// The type is the variadic part, so a comma inside it does not split it into separate macro
// arguments.
#define WKE_ENTRY(name, ...) std::add_pointer_t<__VA_ARGS__> name = nullptr;
#include "uikit/WkeApiNames.inc"
#undef WKE_ENTRY

namespace {

using InitializeFn = void (*)(const wkeSettings*);

void ShowMissingEntry(const char* name)
{
    ::MessageBoxA(nullptr, "wke api not found", name, MB_OK);
}

}  // namespace

namespace wke_engine {

int LoadFrom(const std::wstring& path, const wkeSettings* settings, MissingEntryHandler handler)
{
    // By full path, and the engine's own dependencies only from its folder
    // and the system: a DLL planted in the current folder is never loaded.
    base::UniqueModule loaded = base::LoadModuleByPath(base::Subsystem::ui, path);
    if (!loaded) {
        return 0;
    }
    // The library stays loaded for the life of the process.
    const HMODULE module = loaded.release();
    const auto initialize = base::FindExport<InitializeFn>(base::Subsystem::ui, module, "wkeInitializeEx");
    if (initialize == nullptr) {
        // The result 1 means that the library is loaded, not that the table is filled: here no
        // pointer is set and the handler is not called.
        return 1;
    }
    initialize(settings);

// A name that is not found sets its pointer to null, even if an earlier load had filled it. A null
// handler skips the report.
#define WKE_ENTRY(name, ...)                                                                                           \
    name = base::FindExport<std::add_pointer_t<__VA_ARGS__>>(base::Subsystem::ui, module, #name,                       \
                                                             base::ExportNeed::optional);                              \
    if (name == nullptr && handler != nullptr) {                                                                       \
        handler(#name);                                                                                                \
    }
#include "uikit/WkeApiNames.inc"
#undef WKE_ENTRY
    return 1;
}

int EntryCount()
{
    int count = 0;
#define WKE_ENTRY(name, ...) ++count;
#include "uikit/WkeApiNames.inc"
#undef WKE_ENTRY
    return count;
}

void ResetForTests()
{
#define WKE_ENTRY(name, ...) name = nullptr;
#include "uikit/WkeApiNames.inc"
#undef WKE_ENTRY
}

bool AllResolved()
{
    bool all = true;
#define WKE_ENTRY(name, ...) all = all && name != nullptr;
#include "uikit/WkeApiNames.inc"
#undef WKE_ENTRY
    return all;
}

}  // namespace wke_engine

int LoadWkeEngine(const wkeSettings* settings)
{
    std::wstring folder;
    GetModuleDir(folder);
    return wke_engine::LoadFrom(JoinPath(folder, kWkeEngineFileName), settings, ShowMissingEntry);
}
