/*
 * Turns the attributes of a layout's root element into stored settings, and those settings into
 * window styles and a minimum size. Init hands each attribute to SetAttribute, which matches names
 * without regard to case and stores the parsed value. Style, ExStyle and MinSize compute from the
 * fields on each call, so they reflect whatever was set last.
 */
#include "kit/host/SHostWndAttr.h"

#include "kit/core/SValueParser.h"

namespace SOUI {

namespace {

bool ParseSize(const SStringW& value, SLayoutSize* out)
{
    SLayoutSize s;
    if (!SLayoutSize::Parse(value.view(), &s)) return false;
    *out = s;
    return true;
}

// Splits at the first comma, so "1020,670" gives 1020 and 670. Both halves must parse before
// either output is written, so a bad pair cannot leave one new value beside an old one.
bool ParseSizePair(const SStringW& value, SLayoutSize* a, SLayoutSize* b)
{
    const int comma = value.Find(L',');
    if (comma < 0) return false;
    SStringW first = value.Left(comma), second = value.Mid(comma + 1);
    first.Trim();
    second.Trim();
    SLayoutSize x, y;
    if (!SLayoutSize::Parse(first.view(), &x) || !SLayoutSize::Parse(second.view(), &y)) return false;
    *a = x;
    *b = y;
    return true;
}

}  // namespace

HRESULT SHostWndAttr::SetAttribute(const SStringW& name, const SStringW& value)
{
    if (name.EqualsNoCase(L"title")) {
        title = value;
    } else if (name.EqualsNoCase(L"width")) {
        // S_FALSE means the name is known but the value was rejected; the old width and hasWidth
        // stay. SUCCEEDED() is true for it, so only a comparison with S_OK detects the rejection.
        if (!ParseSize(value, &width)) return S_FALSE;
        hasWidth = true;
    } else if (name.EqualsNoCase(L"height")) {
        if (!ParseSize(value, &height)) return S_FALSE;
        hasHeight = true;
    } else if (name.EqualsNoCase(L"size")) {
        if (!ParseSizePair(value, &width, &height)) return S_FALSE;
        hasWidth = hasHeight = true;
    } else if (name.EqualsNoCase(L"minsize")) {
        if (!ParseSizePair(value, &minWidth, &minHeight)) return S_FALSE;
    } else if (name.EqualsNoCase(L"margin")) {
        CRect rc;
        if (!ParseRect(value.view(), &rc)) return S_FALSE;
        margin = rc;
    } else if (name.EqualsNoCase(L"translucent")) {
        translucent = ParseBool(value.view());
    } else if (name.EqualsNoCase(L"resizable") || name.EqualsNoCase(L"resize")) {
        resizable = ParseBool(value.view());
    } else if (name.EqualsNoCase(L"appWnd")) {
        appWnd = ParseBool(value.view());
    } else if (name.EqualsNoCase(L"toolWindow")) {
        toolWindow = ParseBool(value.view());
    } else if (name.EqualsNoCase(L"wndType")) {
        appMain = value.EqualsNoCase(L"appMain");
    } else if (name.EqualsNoCase(L"alpha")) {
        const int a = ParseInt(value.view());
        // Clamped before narrowing: 300 becomes 255, where a bare cast to BYTE would wrap to 44.
        alpha = static_cast<BYTE>(a < 0 ? 0 : (a > 255 ? 255 : a));
    } else if (name.EqualsNoCase(L"bigIcon")) {
        bigIcon = value;
    } else if (name.EqualsNoCase(L"smallIcon")) {
        smallIcon = value;
    } else {
        return E_FAIL;
    }
    return S_OK;
}

void SHostWndAttr::Init(SXmlNode root)
{
    // Results are ignored, so an unknown or malformed attribute does not stop the rest. Later
    // attributes overwrite earlier ones: a width after size replaces the width from the pair.
    for (SXmlAttr a = root.FirstAttribute(); a; a = a.Next()) SetAttribute(a.Name(), a.Value());
}

DWORD SHostWndAttr::Style() const
{
    DWORD style = WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX;
    if (resizable) style |= WS_MAXIMIZEBOX | WS_THICKFRAME;
    return style;
}

DWORD SHostWndAttr::ExStyle() const
{
    DWORD ex = 0;
    // Only translucent asks for a layered window here; an alpha below 255 does not add the style.
    if (translucent) ex |= WS_EX_LAYERED;
    if (appWnd) ex |= WS_EX_APPWINDOW;
    if (toolWindow) ex |= WS_EX_TOOLWINDOW;
    return ex;
}

SIZE SHostWndAttr::MinSize(int scale) const
{
    // A special size has no fixed pixel value, so it counts as no minimum.
    const int cx = minWidth.IsSpecial() ? 0 : minWidth.ToPixels(scale);
    const int cy = minHeight.IsSpecial() ? 0 : minHeight.ToPixels(scale);
    return SIZE{cx > 0 ? cx : 0, cy > 0 ? cy : 0};
}

}  // namespace SOUI
