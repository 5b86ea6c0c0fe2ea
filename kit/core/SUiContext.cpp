/*
 * Holds the shared state that windows draw on and makes the newest context the current one.
 * Packages are searched from the last added to the first, and their UI definitions fill the named
 * values, skins, global styles, class defaults and default font. Decoded pictures and fonts are
 * cached against the render factory and dropped when it changes; pictures are also dropped when
 * the package list changes, since the same name may then mean other data.
 */
#include "kit/core/SUiContext.h"

#include "kit/core/SRenderTextMeasurer.h"

#include <algorithm>

namespace SOUI {

namespace {
SUiContext* g_current = nullptr;
}

SUiContext::SUiContext() : m_previous(g_current)
{
    m_defaultFont.face = L"微软雅黑";
    m_defaultFont.size = SLayoutSize(12, LayoutUnit::dp);
    g_current = this;
}

SUiContext::~SUiContext()
{
    // Skins may hold bitmaps of providers: drop them first.
    m_skinPool.RemoveAll();
    m_bitmaps.clear();
    m_fonts.clear();
    for (IResProvider* p : m_providers) p->Release();
    // A context that is not the newest leaves the current pointer alone when it goes.
    if (g_current == this) g_current = m_previous;
}

SUiContext* SUiContext::Current()
{
    return g_current;
}

bool ResolveSizeValue(const SStringW& value, SLayoutSize* out)
{
    SUiContext* ctx = SUiContext::Current();
    return ctx ? ctx->Named().ResolveSize(value, out) : SLayoutSize::Parse(value.view(), out);
}

void SUiContext::AddResProvider(IResProvider* provider, LPCWSTR uidef)
{
    if (!provider) return;
    provider->AddRef();
    m_providers.push_back(provider);
    // The new package is searched first and may replace a picture already decoded under the same
    // name.
    m_bitmaps.clear();
    if (uidef && *uidef) {
        SXmlDoc doc;
        SStringW type, name;
        SplitResId(uidef, &type, &name, L"UIDEF");
        // The definition comes from the package just added.
        std::vector<BYTE> data;
        if (provider->GetRawBuffer(type, name, &data) && doc.LoadBuffer(data.data(), data.size()))
            LoadUiDef(doc.FirstChild());
    }
}

bool SUiContext::RemoveResProvider(IResProvider* provider)
{
    // Removes one entry and its one reference; a provider added twice stays in the list once more.
    auto it = std::find(m_providers.begin(), m_providers.end(), provider);
    if (it == m_providers.end()) return false;
    m_providers.erase(it);
    provider->Release();
    m_bitmaps.clear();
    return true;
}

bool SUiContext::HasResource(LPCWSTR type, LPCWSTR name) const
{
    for (auto it = m_providers.rbegin(); it != m_providers.rend(); ++it)
        if ((*it)->HasResource(type, name)) return true;
    return false;
}

bool SUiContext::GetRawBuffer(LPCWSTR type, LPCWSTR name, std::vector<BYTE>* out) const
{
    for (auto it = m_providers.rbegin(); it != m_providers.rend(); ++it)
        if ((*it)->GetRawBuffer(type, name, out)) return true;
    return false;
}

bool SUiContext::LoadXmlDoc(SXmlDoc& doc, LPCWSTR type, LPCWSTR name) const
{
    std::vector<BYTE> data;
    // Reset comes before the lookup, so a failed load leaves the document empty instead of holding
    // its earlier content.
    doc.Reset();
    if (!GetRawBuffer(type, name, &data)) return false;
    return doc.LoadBuffer(data.data(), data.size()) && !doc.Empty();
}

bool SUiContext::LoadXmlDoc(SXmlDoc& doc, const SStringW& resId) const
{
    SStringW type, name;
    SplitResId(resId, &type, &name);
    return LoadXmlDoc(doc, type, name);
}

HICON SUiContext::LoadIcon(const SStringW& iconId) const
{
    SStringW name(iconId);
    int size = 0;
    int colon = name.ReverseFind(L':');
    // "APP:32" gives the name "APP" and size 32. Without a colon, or with one in first place, the
    // text stays whole and the size is 0.
    if (colon > 0) {
        size = ParseInt(name.Mid(colon + 1).view());
        name = name.Left(colon);
    }
    for (auto it = m_providers.rbegin(); it != m_providers.rend(); ++it)
        if (HICON icon = (*it)->LoadIcon(name, size, size)) return icon;
    return nullptr;
}

// Finds one table of a UI definition, inline or in the document named by src. In the second case
// the node belongs to *holder, which the next such load resets, so the caller must finish with the
// table before asking for another.
bool SUiContext::LoadTable(SXmlNode uidef, const wchar_t* name, SXmlDoc* holder, SXmlNode* table) const
{
    SXmlNode node = uidef.Child(name);
    if (!node) return false;
    SStringW src = node.AttributeValue(L"src");
    if (!src.IsEmpty()) {
        SStringW type, resName;
        SplitResId(src, &type, &resName);
        if (!LoadXmlDoc(*holder, type, resName)) return false;
        *table = holder->TopElement(name);
        return bool(*table);
    }
    *table = node;
    return true;
}

bool SUiContext::LoadUiDef(SXmlNode uidef)
{
    if (!uidef) return false;
    if (SXmlNode font = uidef.Child(L"font")) {
        // Starts from the present default, so attributes the element lacks keep their values. The
        // attributes are joined into ParseFont's form, such as "face:Arial,size:18", and a text it
        // refuses changes nothing.
        FontDesc f = m_defaultFont;
        SStringW fontText;
        for (SXmlAttr a = font.FirstAttribute(); a; a = a.Next()) {
            if (!fontText.IsEmpty()) fontText += L',';
            fontText += a.Name() + L":" + a.Value();
        }
        if (ParseFont(fontText.view(), &f)) m_defaultFont = f;
    }
    SXmlDoc holder;
    SXmlNode table;
    if (LoadTable(uidef, L"string", &holder, &table)) m_named.LoadStrings(table);
    if (LoadTable(uidef, L"color", &holder, &table)) m_named.LoadColors(table);
    if (LoadTable(uidef, L"dim", &holder, &table)) m_named.LoadDims(table);
    if (LoadTable(uidef, L"skin", &holder, &table)) LoadSkins(table);
    if (LoadTable(uidef, L"style", &holder, &table)) m_styles.GetGlobalPool()->Init(table);
    if (LoadTable(uidef, L"objattr", &holder, &table)) {
        // Each class gets a document of its own, because the table may live in the local holder. A
        // class given again by a later definition replaces the earlier entry whole; the attributes
        // are not merged.
        for (SXmlNode c = table.FirstChild(); c; c = c.NextSibling()) {
            auto doc = std::make_shared<SXmlDoc>();
            doc->CopyFrom(c);
            m_classDefaults[c.Name()] = std::move(doc);
        }
    }
    return true;
}

SXmlNode SUiContext::GetClassDefaults(const SStringW& className) const
{
    auto it = m_classDefaults.find(className);
    return it == m_classDefaults.end() ? SXmlNode() : it->second->FirstChild();
}

}  // namespace SOUI

namespace SOUI {

ITextMeasurer* SUiContext::GetTextMeasurer()
{
    // An installed measurer wins. Otherwise one is made on first use and kept until the factory
    // changes; with neither a measurer nor a factory the result is null.
    if (m_measurer) return m_measurer;
    if (!m_renderMeasurer && m_renderFactory) m_renderMeasurer = std::make_unique<SRenderTextMeasurer>(this);
    return m_renderMeasurer.get();
}

void SUiContext::SetRenderFactory(IRenderFactory* factory)
{
    m_renderFactory = factory;
    // Pictures, fonts and the measurer came from the former factory, so they are made afresh on
    // demand.
    m_bitmaps.clear();
    m_fonts.clear();
    m_renderMeasurer.reset();
}

IBitmap* SUiContext::LoadBitmap(const SStringW& src)
{
    if (!m_renderFactory || src.IsEmpty()) return nullptr;
    SStringW type, name;
    SplitResId(src, &type, &name, L"IMG");
    // The key is built from the split parts, so "logo" and "IMG:logo" share one entry.
    const SStringW key = type + L":" + name;
    if (const auto found = m_bitmaps.find(key); found != m_bitmaps.end()) {
        found->second->AddRef();
        return found->second;
    }
    // Before decoding something new, drops pictures nobody else uses. AddRef returns the new
    // count, so 2 means the map's reference plus this probe; a skin still holding the picture
    // makes it at least 3.
    for (auto it = m_bitmaps.begin(); it != m_bitmaps.end();) {
        const long holders = it->second->AddRef();
        it->second->Release();
        it = holders == 2 ? m_bitmaps.erase(it) : std::next(it);
    }
    std::vector<BYTE> data;
    if (!GetRawBuffer(type, name, &data) || data.empty()) return nullptr;
    IBitmap* bmp = nullptr;
    if (FAILED(m_renderFactory->LoadBitmapFromMemory(&bmp, data.data(), data.size()))) return nullptr;
    // The map takes its own reference; the one from decoding passes to the caller.
    m_bitmaps[key] = bmp;
    return bmp;
}

IFont* SUiContext::GetFont(const FontDesc& font, int scale)
{
    if (!m_renderFactory) return nullptr;
    SStringW key;
    // The key uses the height in pixels, not the size and unit, so descriptions that come to the
    // same height at their scales share a font.
    key.Format(L"%s|%d|%d|%d%d%d", font.face.c_str(), font.PixelHeight(scale), font.weight, int(font.italic),
               int(font.underline), int(font.strike));
    auto it = m_fonts.find(key);
    if (it != m_fonts.end()) return it->second;
    LOGFONTW lf = {};
    // A negative lfHeight asks GDI for character height rather than cell height. Zero would mean a
    // default size, hence the minimum of 1.
    lf.lfHeight = -std::max(1, font.PixelHeight(scale));
    lf.lfWeight = font.weight;
    lf.lfItalic = font.italic;
    lf.lfUnderline = font.underline;
    lf.lfStrikeOut = font.strike;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = ANTIALIASED_QUALITY;
    // The structure was zeroed and at most LF_FACESIZE - 1 characters are copied, so a long face
    // name is cut but still ends in a null.
    wcsncpy(lf.lfFaceName, font.face.c_str(), LF_FACESIZE - 1);
    SAutoRefPtr<IFont> f;
    if (FAILED(m_renderFactory->CreateFont(&f, lf)) || !f) return nullptr;
    m_fonts[key] = f;
    return f;
}

}  // namespace SOUI
