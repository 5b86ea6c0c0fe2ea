// The render layer's font over a GDI HFONT.
#pragma once

#include "base/Handles.h"
#include "kit/render/IFont.h"

namespace SOUI {

class SFontGdi : public TObjRefImpl<IFont> {
public:
    // Text is always drawn with grey-scale anti-aliasing: the text path reads
    // coverage from the glyphs, which sub-pixel (ClearType) output would tint.
    explicit SFontGdi(const LOGFONTW& lf);
    ~SFontGdi() override;
    SFontGdi(const SFontGdi&) = delete;
    SFontGdi& operator=(const SFontGdi&) = delete;

    bool IsValid() const { return m_font.is_valid(); }

    const LOGFONTW* LogFont() const override { return &m_lf; }
    LPCWSTR FamilyName() const override { return m_lf.lfFaceName; }
    int TextSize() const override;
    bool IsBold() const override { return m_lf.lfWeight >= FW_BOLD; }
    bool IsItalic() const override { return m_lf.lfItalic != 0; }
    bool IsUnderline() const override { return m_lf.lfUnderline != 0; }
    bool IsStrikeOut() const override { return m_lf.lfStrikeOut != 0; }
    HFONT GetFont() const override { return m_font.get(); }

private:
    LOGFONTW m_lf;
    base::UniqueFont m_font;
};

}  // namespace SOUI
