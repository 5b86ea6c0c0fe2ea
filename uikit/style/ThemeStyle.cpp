/*
 * Finds the style block for one theme and feeds it to a style pool. LoadThemeStyle may switch
 * documents twice, once for the whole block and once for the chosen style, each time through
 * LoadReferenced.
 */
#include "uikit/style/ThemeStyle.h"

#include "kit/core/SResProvider.h"
#include "kit/core/SUiContext.h"

#include <cwchar>

namespace {

using SOUI::SStringW;
using SOUI::SXmlDoc;
using SOUI::SXmlNode;

// Loads "TYPE:NAME" (exactly two parts) through the application's resource
// packages; false for any other form or a missing document.
bool LoadReferenced(const SStringW& src, SXmlDoc* doc)
{
    SOUI::SUiContext* ctx = SOUI::SUiContext::Current();
    if (!ctx || src.IsEmpty()) return false;
    auto parts = SOUI::SplitString(src, L':');
    if (parts.size() != 2 || parts[0].IsEmpty() || parts[1].IsEmpty()) return false;
    return ctx->LoadXmlDoc(*doc, parts[0].c_str(), parts[1].c_str());
}
}  // namespace

int LoadThemeStyle(SXmlNode node, const wchar_t* theme, SOUI::SStylePool* pool)
{
    if (!node) return -1;
    SXmlDoc blockDoc;  // keeps a referenced block alive while it is walked
    const SStringW blockSrc = node.AttributeValue(L"src");
    // If the reference does not load, the inline block stays in use. If it loads without a
    // themeStyle element, node becomes empty and the loop applies nothing.
    if (!blockSrc.IsEmpty() && LoadReferenced(blockSrc, &blockDoc)) node = blockDoc.TopElement(L"themeStyle");

    if (!pool) {
        SOUI::SUiContext* ctx = SOUI::SUiContext::Current();
        pool = ctx ? ctx->Styles().GetGlobalPool() : nullptr;
    }
    const wchar_t* wanted = theme ? theme : L"";
    for (SXmlNode style = node.FirstChild(); style; style = style.NextSibling()) {
        if (!style.NameIs(L"style")) continue;
        if (std::wcscmp(style.AttributeValue(L"theme").c_str(), wanted) != 0) continue;
        const SStringW src = style.AttributeValue(L"src");
        if (src.IsEmpty()) {
            if (pool) pool->Init(style);
        } else {
            SXmlDoc styleDoc;
            if (LoadReferenced(src, &styleDoc)) {
                SXmlNode loaded = styleDoc.TopElement(L"style");
                if (loaded && pool) pool->Init(loaded);
            }
        }
        // The first match ends the search even when its document failed to load, so a second style
        // with the same theme is not tried.
        break;
    }
    return 0;
}
