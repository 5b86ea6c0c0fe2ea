/*
 * Gives static text an address that a click opens when no command handler takes the click.
 */
#include "kit/controls/SLink.h"

#include "kit/core/SUiContext.h"
#include "kit/core/SUrlOpener.h"

namespace SOUI {

SLink::SLink()
{
    m_style.m_strCursor = L"hand";
}

HRESULT SLink::SetAttribute(const SStringW& name, const SStringW& value, bool loading)
{
    if (name.EqualsNoCase(L"href")) {
        SUiContext* ctx = Context();
        m_strHref = ctx ? ctx->Named().ResolveString(value) : value;
        m_strHref.Trim();
        return S_FALSE;
    }
    return SStatic::SetAttribute(name, value, loading);
}

bool SLink::IsWebAddress(const SStringW& url)
{
    return SOUI::IsWebAddress(url.c_str());
}

void SLink::OnClick()
{
    if (IsDisabled(true)) return;
    // The address is copied first because a handler may change or destroy the link; after
    // FireCommand only the copy is used.
    const SStringW href = m_strHref;
    if (FireCommand() || href.IsEmpty()) return;
    OpenWebAddress(nullptr, href.c_str());
}

}  // namespace SOUI
