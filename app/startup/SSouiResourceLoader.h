// The global theme resources that every window shares: the program's global
// skin, style, colour and theme-style documents, each loaded into the UI
// kit by a loader of its own kind with a resource provider of its own.
#pragma once

#include <windows.h>

#include <memory>

#include "kit/core/SObjRef.h"
#include "kit/core/SResProvider.h"

namespace SOUI {

class SSouiResourceLoader {
public:
    enum Kind { kStyle = 0, kThemeStyle = 1, kSkin = 2, kColor = 3, kString = 4 };

    explicit SSouiResourceLoader(Kind kind) : m_kind(kind) {}
    // Takes the loader's resource provider out of the application's
    // packages again and releases it.
    ~SSouiResourceLoader();
    SSouiResourceLoader(const SSouiResourceLoader&) = delete;
    SSouiResourceLoader& operator=(const SSouiResourceLoader&) = delete;

    // Loads the document "TYPE:NAME" from the module's resources and applies
    // its element of the loader's kind: <style> to the global style pool,
    // <themeStyle> for ThemeName to the global style pool, <skin> to the
    // global skin pool, <color> and <string> to the named tables. False for
    // a reference that is not exactly two parts or a missing document.
    bool Load(HMODULE module, const wchar_t* resource);

    Kind GetKind() const { return m_kind; }

private:
    Kind m_kind;
    SAutoRefPtr<SResProviderPE> m_provider;  // null until the first Load
};

}  // namespace SOUI

// What start-up keeps until shutdown: one loader per global document.
struct GlobalThemeResources {
    std::shared_ptr<SOUI::SSouiResourceLoader> skin;
    std::shared_ptr<SOUI::SSouiResourceLoader> style;
    std::shared_ptr<SOUI::SSouiResourceLoader> themeStyle;
    std::shared_ptr<SOUI::SSouiResourceLoader> color;
};

// Creates the four loaders (skin, style, colour, theme style) and loads
// "UIDEFGLOBAL:global_skin", "global_style", "global_color" and
// "global_theme_style" in that order from the module.
void LoadGlobalThemeResources(GlobalThemeResources* holder, HMODULE module);

// Releases the loaders in the order skin, style, colour, theme style.
void ReleaseGlobalThemeResources(GlobalThemeResources* holder);
