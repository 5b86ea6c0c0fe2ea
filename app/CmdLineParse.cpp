/*
 * Keeps switches in a sorted map and writes them out as one line of quoted pairs.
 */
#include "app/CmdLineParse.h"

#include "app/Log.h"
#include "app/StringUtil.h"

CCmdLineParse::~CCmdLineParse() = default;

bool CCmdLineParse::Set(const wchar_t* key, const wchar_t* value)
{
    const std::wstring name = key ? key : L"";
    const std::wstring text = value ? value : L"";
    // The trimmed form is only tested; the text is stored with its outer quotes, and ToString
    // strips them. So "a b" with its quotes passes, while a"b is refused.
    if (TrimCharsBothEnds(text, L"\"").find(L'"') != std::wstring::npos ||
        name.find_first_of(L"\" \t") != std::wstring::npos) {
        errorText_.SetFormatted(L"Err:switch %s refused: a quote inside the value", name.c_str());
        OV_LOG_WARN(L"command-line switch {} refused: its value holds a double quote", name);
        return false;
    }
    switches_[name] = text;
    return true;
}

void CCmdLineParse::ToString(std::wstring& text) const
{
    text.clear();
    for (const auto& [key, value] : switches_) {
        if (!text.empty()) text += L' ';
        text += key;
        text += L"=\"";
        text += TrimCharsBothEnds(value, L"\"");
        text += L'"';
    }
}
