/*
 * Turns attribute text into typed style fields and hands them out as pixels, colours and DrawText
 * flags. SetAttribute parses into locals and stores them once they are accepted, so a rejected
 * value leaves the old look in place. The getters resolve the fallback from a state to the normal
 * look at the time of the call, so the order in which colours are set does not matter.
 */
#include "kit/core/SwndStyle.h"

#include "kit/core/SNamedValues.h"

namespace SOUI {

namespace {

// With a table, names defined there resolve too; without one the text must be a colour by itself.
bool Color(const SStringW& v, const SNamedValues* named, COLORREF* out)
{
    return named ? named->ResolveColor(v, out) : ParseColor(v.view(), out);
}

}  // namespace

HRESULT SwndStyle::SetAttribute(const SStringW& name, const SStringW& value, const SNamedValues* named)
{
    static const wchar_t* kColorText[4] = {L"colorText", L"colorTextHover", L"colorTextPush", L"colorTextDisable"};
    static const wchar_t* kFont[4] = {L"font", L"fontHover", L"fontPush", L"fontDisable"};
    for (int i = 0; i < 4; ++i) {
        if (name.EqualsNoCase(kColorText[i])) {
            COLORREF cr;
            if (!Color(value, named, &cr)) return E_INVALIDARG;
            m_crText[i] = cr;
            return S_FALSE;
        }
        if (name.EqualsNoCase(kFont[i])) {
            // A state's font starts from the normal font.
            FontDesc f = i == 0 ? m_font[0] : (m_hasFont[i] ? m_font[i] : m_font[0]);
            // The result is a full copy, so order matters: a "font" set after "fontHover" no
            // longer reaches the hover font. A second "fontHover" builds on the first.
            if (!ParseFont(value.view(), &f)) return E_INVALIDARG;
            m_font[i] = f;
            m_hasFont[i] = true;
            return S_OK;
        }
    }
    if (name.EqualsNoCase(L"colorBkgnd")) {
        COLORREF cr;
        if (!Color(value, named, &cr)) return E_INVALIDARG;
        m_crBkgnd = cr;
        return S_FALSE;
    }
    if (name.EqualsNoCase(L"colorBorder")) {
        COLORREF cr;
        if (!Color(value, named, &cr)) return E_INVALIDARG;
        m_crBorder = cr;
        return S_FALSE;
    }
    if (name.EqualsNoCase(L"align")) {
        SStringW v(value);
        v.Trim().MakeLower();
        // An unknown word is not an error here: it means left, and for valign below it means
        // centre.
        m_alignH = v == L"center" ? DT_CENTER : (v == L"right" ? DT_RIGHT : DT_LEFT);
        return S_FALSE;
    }
    if (name.EqualsNoCase(L"valign")) {
        SStringW v(value);
        v.Trim().MakeLower();
        m_alignV = v == L"top" ? DT_TOP : (v == L"bottom" ? DT_BOTTOM : DT_VCENTER);
        return S_FALSE;
    }
    if (name.EqualsNoCase(L"multiLines")) {
        m_multiLines = ParseBool(value.view());
        return S_OK;
    }
    if (name.EqualsNoCase(L"dotted")) {
        m_dotted = ParseBool(value.view());
        return S_FALSE;
    }
    if (name.EqualsNoCase(L"interHeight")) {
        SLayoutSize sz;
        if (!(named ? named->ResolveSize(value, &sz) : SLayoutSize::Parse(value.view(), &sz))) return E_INVALIDARG;
        m_interHeight = sz;
        return S_OK;
    }
    // Both names write the same four fields, so the one applied last wins.
    if (name.EqualsNoCase(L"padding") || name.EqualsNoCase(L"inset")) {
        SLayoutSize r[4];
        if (!ParseLayoutRect(value.view(), r)) return E_INVALIDARG;
        for (int i = 0; i < 4; ++i) m_padding[i] = r[i];
        return S_OK;
    }
    if (name.EqualsNoCase(L"margin")) {
        SLayoutSize r[4];
        if (!ParseLayoutRect(value.view(), r)) return E_INVALIDARG;
        for (int i = 0; i < 4; ++i) m_margin[i] = r[i];
        return S_OK;
    }
    if (name.EqualsNoCase(L"round")) {
        auto parts = SplitString(value, L',');
        SLayoutSize rx, ry;
        // One number serves both radii: "8" gives 8 and 8, "8,4" gives 8 and 4, and three parts
        // are refused.
        if (parts.empty() || parts.size() > 2 || !SLayoutSize::Parse(parts[0].view(), &rx)) return E_INVALIDARG;
        ry = rx;
        if (parts.size() == 2 && !SLayoutSize::Parse(parts[1].view(), &ry)) return E_INVALIDARG;
        m_round[0] = rx, m_round[1] = ry;
        return S_FALSE;
    }
    if (name.EqualsNoCase(L"alpha")) {
        int a = ParseInt(value.view());
        // Clamped before the cast, which would otherwise wrap: 300 becomes 255 here, not 44.
        m_byAlpha = BYTE(a < 0 ? 0 : (a > 255 ? 255 : a));
        return S_FALSE;
    }
    if (name.EqualsNoCase(L"cursor")) {
        m_strCursor = value;
        return S_FALSE;
    }
    return E_FAIL;
}

UINT SwndStyle::GetTextAlign() const
{
    // DT_LEFT and DT_TOP are zero bits. The defaults give DT_VCENTER | DT_SINGLELINE, and DrawText
    // applies DT_VCENTER and DT_BOTTOM only to single lines.
    UINT f = m_alignH | m_alignV;
    if (m_multiLines)
        f |= DT_WORDBREAK;
    else
        f |= DT_SINGLELINE;
    if (m_dotted) f |= m_multiLines ? DT_WORD_ELLIPSIS | DT_END_ELLIPSIS : DT_END_ELLIPSIS;
    return f;
}

COLORREF SwndStyle::GetTextColor(int state) const
{
    // The mask keeps the index inside the four entries. The result is still CR_INVALID when the
    // normal colour was never set, so callers must be ready for that.
    COLORREF cr = m_crText[state & 3];
    return cr == CR_INVALID ? m_crText[0] : cr;
}

// The reference points into this style, so a later font attribute can change what it shows.
const FontDesc& SwndStyle::GetFont(int state) const
{
    return m_hasFont[state & 3] ? m_font[state & 3] : m_font[0];
}

CRect SwndStyle::GetPadding(int scale) const
{
    // Four separate insets in the order left, top, right, bottom, not a rectangle with a width and
    // a height.
    return CRect(m_padding[0].ToPixelsRaw(scale), m_padding[1].ToPixelsRaw(scale), m_padding[2].ToPixelsRaw(scale),
                 m_padding[3].ToPixelsRaw(scale));
}

}  // namespace SOUI
