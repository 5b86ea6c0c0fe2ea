// The per-process state of the UI layer: object factories, resource
// providers, named values, style pools, class defaults and the default
// font. The application object owns one; windows find it through Current().
//
// Tests make their own on the stack: the newest live context is current, and
// destroying it makes the previous one current again.
#pragma once

#include "kit/core/SNamedValues.h"
#include "kit/core/SObjectFactory.h"
#include "kit/core/ITextMeasurer.h"
#include "kit/core/SResProvider.h"
#include "kit/core/SSkinPool.h"
#include "kit/core/SStylePool.h"
#include "kit/core/SValueParser.h"
#include "kit/render/IRenderFactory.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace SOUI {

class SUiContext {
public:
    SUiContext();
    ~SUiContext();
    SUiContext(const SUiContext&) = delete;
    SUiContext& operator=(const SUiContext&) = delete;

    // The newest live context; null when there is none.
    static SUiContext* Current();

    SObjectFactoryMgr& Factories() { return m_factories; }
    SNamedValues& Named() { return m_named; }
    SStylePoolMgr& Styles() { return m_styles; }

    // Resource packages. Later packages are searched first. With `uidef`
    // ("uidef:xml_init") the package's UI definition is loaded as well.
    void AddResProvider(IResProvider* provider, LPCWSTR uidef = nullptr);
    bool RemoveResProvider(IResProvider* provider);
    bool HasResource(LPCWSTR type, LPCWSTR name) const;
    bool GetRawBuffer(LPCWSTR type, LPCWSTR name, std::vector<BYTE>* out) const;
    // Loads an XML resource; a missing or malformed one gives false.
    bool LoadXmlDoc(SXmlDoc& doc, LPCWSTR type, LPCWSTR name) const;
    // "TYPE:NAME"; a bare name (or more than two parts) is a LAYOUT name.
    bool LoadXmlDoc(SXmlDoc& doc, const SStringW& resId) const;
    // "NAME:SIZE" or "NAME"; the caller destroys the icon.
    HICON LoadIcon(const SStringW& iconId) const;

    // The UI definition: <font .../> (the default font), <string>, <color>,
    // <dim>, <skin> and <style> tables, inline or by src="TYPE:NAME" (the
    // loaded document's element of the same name), and <objattr> holding
    // one element of default attributes per class name.
    bool LoadUiDef(SXmlNode uidef);
    // The class defaults of an element name, or an empty node.
    SXmlNode GetClassDefaults(const SStringW& className) const;
    const FontDesc& DefaultFont() const { return m_defaultFont; }
    void SetDefaultFont(const FontDesc& font) { m_defaultFont = font; }

    // The global skin pool; <skin> tables of a UI definition or of the
    // program's global skin document go here.
    SSkinPool& Skins() { return m_skinPool; }
    int LoadSkins(SXmlNode skins) { return m_skinPool.LoadSkins(skins, m_factories); }

    // Measures text for content-sized windows: an installed measurer (not
    // owned; tests use fixed metrics), else the render factory's text path.
    void SetTextMeasurer(ITextMeasurer* m) { m_measurer = m; }
    ITextMeasurer* GetTextMeasurer();

    // The render factory (images of skins, fonts, text measuring).
    void SetRenderFactory(IRenderFactory* factory);
    IRenderFactory* GetRenderFactory() const { return m_renderFactory; }
    // Decodes an image resource ("TYPE:NAME"; a bare name is an IMG
    // resource). The caller owns the reference; null on failure. Skins
    // that name one picture share one decoded bitmap (the kit never draws
    // into a skin's picture); a new package, or a new render factory,
    // decodes again.
    IBitmap* LoadBitmap(const SStringW& src);
    // A font of the description at a scale, shared (the context keeps the
    // reference). Null without a render factory.
    IFont* GetFont(const FontDesc& font, int scale);

private:
    bool LoadTable(SXmlNode uidef, const wchar_t* name, SXmlDoc* holder, SXmlNode* table) const;

    SUiContext* m_previous;
    SObjectFactoryMgr m_factories;
    SNamedValues m_named;
    SStylePoolMgr m_styles;
    SSkinPool m_skinPool;
    std::vector<IResProvider*> m_providers;  // each holds a reference
    std::map<SStringW, std::shared_ptr<SXmlDoc>, NoCaseLess> m_classDefaults;
    FontDesc m_defaultFont;
    ITextMeasurer* m_measurer = nullptr;
    SAutoRefPtr<IRenderFactory> m_renderFactory;
    std::map<SStringW, SAutoRefPtr<IFont>> m_fonts;
    // Pictures decoded by LoadBitmap, by "TYPE:NAME"; one that only this
    // map still holds goes at the next decoding.
    std::map<SStringW, SAutoRefPtr<IBitmap>, NoCaseLess> m_bitmaps;
    std::unique_ptr<ITextMeasurer> m_renderMeasurer;
};

// A length attribute: a named value of the current context or a literal;
// the literal only when there is no context.
bool ResolveSizeValue(const SStringW& value, SLayoutSize* out);

}  // namespace SOUI
