/*
 * Builds the adStatus calls for the advert pages; id 7 with the text waiting gives
 * adStatus('7;waiting').
 */
#include "UI/modules/AdScriptText.h"

#include "base/TextEscape.h"

std::wstring AdStatusScript(const std::wstring& text)
{
    return L"adStatus('" + base::EscapeStringLiteral(text, base::StringLiteral::script) + L"')";
}

std::wstring AdTaskStatusScript(int id, const std::wstring& text)
{
    return L"adStatus('" + std::to_wstring(id) + L";" + base::EscapeStringLiteral(text, base::StringLiteral::script) +
        L"')";
}
