#include "render/SFontGdi.h"

#include <cstdlib>

namespace SOUI {

SFontGdi::SFontGdi(const LOGFONTW& lf) : m_lf(lf) {
    m_lf.lfQuality = ANTIALIASED_QUALITY;
    m_font = ::CreateFontIndirectW(&m_lf);
}

SFontGdi::~SFontGdi() {
    if (m_font) ::DeleteObject(m_font);
}

int SFontGdi::TextSize() const { return std::abs(int(m_lf.lfHeight)); }

}  // namespace SOUI
