/*
 * Puts one XML document from a module's resources into effect in the UI kit and ties a resource
 * provider's registration to a loader's lifetime. Load registers the provider with the application
 * singleton, fetches the document through the application's context and hands one element to the
 * table that m_kind selects. The two free functions fill and empty the holder that start-up keeps.
 * Loading needs a living application, and so does taking the provider out again.
 */
#include "app/startup/SSouiResourceLoader.h"

#include "kit/core/SUiContext.h"
#include "kit/core/SXml.h"
#include "kit/host/SApplication.h"
#include "uikit/theme/ThemeName.h"
#include "uikit/style/ThemeStyle.h"

namespace SOUI {

SSouiResourceLoader::~SSouiResourceLoader()
{
    // A loader that never reached Load's Attach has nothing registered. The application is looked
    // up afresh, so a loader that outlives it merely drops its own reference.
    if (!m_provider) return;
    if (SApplication* app = SApplication::getSingletonPtr()) app->RemoveResProvider(m_provider);
}

bool SSouiResourceLoader::Load(HMODULE module, const wchar_t* resource)
{
    SApplication* app = SApplication::getSingletonPtr();
    if (!app) return false;
    // A repeated Load points the same provider at the new module instead of registering a second
    // one, so the single removal in the destructor is enough.
    if (!m_provider) {
        m_provider.Attach(new SResProviderPE);
        app->AddResProvider(m_provider, nullptr);
    }
    m_provider->Init(module);

    auto parts = SplitString(SStringW(resource ? resource : L""), L':');
    // "UIDEFGLOBAL:global_skin" gives the type and the name. On a false return from here on the
    // provider stays registered until the destructor.
    if (parts.size() != 2) return false;
    SXmlDoc doc;
    if (!app->Context().LoadXmlDoc(doc, parts[0].c_str(), parts[1].c_str())) return false;

    SUiContext& ctx = app->Context();
    switch (m_kind) {
    case kStyle:
        // A document without the expected element changes nothing here, yet Load still returns
        // true.
        if (SXmlNode style = doc.TopElement(L"style")) ctx.Styles().GetGlobalPool()->Init(style);
        break;
    case kThemeStyle:
        LoadThemeStyle(doc.TopElement(L"themeStyle"), ThemeName.c_str(), nullptr);
        break;
    case kSkin:
        if (SXmlNode skin = doc.TopElement(L"skin")) ctx.LoadSkins(skin);
        break;
    case kColor:
        if (SXmlNode color = doc.TopElement(L"color")) ctx.Named().LoadColors(color);
        break;
    case kString:
        if (SXmlNode string = doc.TopElement(L"string")) ctx.Named().LoadStrings(string);
        break;
    }
    return true;
}

}  // namespace SOUI

void LoadGlobalThemeResources(GlobalThemeResources* holder, HMODULE module)
{
    using SOUI::SSouiResourceLoader;
    holder->skin = std::make_shared<SSouiResourceLoader>(SSouiResourceLoader::kSkin);
    holder->style = std::make_shared<SSouiResourceLoader>(SSouiResourceLoader::kStyle);
    holder->color = std::make_shared<SSouiResourceLoader>(SSouiResourceLoader::kColor);
    holder->themeStyle = std::make_shared<SSouiResourceLoader>(SSouiResourceLoader::kThemeStyle);
    holder->skin->Load(module, L"UIDEFGLOBAL:global_skin");
    holder->style->Load(module, L"UIDEFGLOBAL:global_style");
    holder->color->Load(module, L"UIDEFGLOBAL:global_color");
    holder->themeStyle->Load(module, L"UIDEFGLOBAL:global_theme_style");
}

void ReleaseGlobalThemeResources(GlobalThemeResources* holder)
{
    holder->skin.reset();
    holder->style.reset();
    holder->color.reset();
    holder->themeStyle.reset();
}
