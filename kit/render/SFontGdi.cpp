/*
 * Creates the GDI font from a private copy of the LOGFONTW, whose quality is overridden before
 * creation.
 */
#include "kit/render/SFontGdi.h"

#include <cstdlib>

namespace SOUI {

SFontGdi::SFontGdi(const LOGFONTW& lf) : m_lf(lf)
{
    m_lf.lfQuality = ANTIALIASED_QUALITY;
    m_font.reset(::CreateFontIndirectW(&m_lf));
}

SFontGdi::~SFontGdi() = default;

int SFontGdi::TextSize() const
{
    return std::abs(int(m_lf.lfHeight));
}

}  // namespace SOUI
