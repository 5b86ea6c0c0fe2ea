/*
 * Escapes text in a single pass, looking each character up in small replacement tables and copying
 * it unchanged when no rule applies. Output is never scanned again, so the "&" of an inserted
 * "&lt;" is not escaped a second time.
 */
#include "base/TextEscape.h"

#include <cwchar>

namespace base {

namespace {

struct Replacement {
    wchar_t c;
    const wchar_t* text;
};

constexpr Replacement kLiteral[] = {
    {L'\\', L"\\\\"}, {L'"', L"\\\""}, {L'\n', L"\\n"}, {L'\r', L"\\r"}, {L'\t', L"\\t"},
};
constexpr Replacement kScriptOnly[] = {{L'\'', L"\\'"}};
constexpr Replacement kMarkup[] = {
    {L'&', L"&amp;"}, {L'<', L"&lt;"}, {L'>', L"&gt;"}, {L'"', L"&quot;"}, {L'\'', L"&apos;"},
};

template <size_t N> const wchar_t* Find(const Replacement (&table)[N], wchar_t c)
{
    for (const Replacement& r : table)
        if (r.c == c) return r.text;
    return nullptr;
}

}  // namespace

std::wstring EscapeStringLiteral(std::wstring_view text, StringLiteral literal)
{
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        const wchar_t* replacement = Find(kLiteral, c);
        // JSON has no \' escape, so the single quote is looked up for scripts alone and passes
        // through unchanged in JSON.
        if (!replacement && literal == StringLiteral::script) replacement = Find(kScriptOnly, c);
        if (replacement) {
            out += replacement;
        } else if (c < 0x20 || c == 0x2028 || c == 0x2029 || c == L'<' || c == L'>') {
            wchar_t escape[8];
            std::swprintf(escape, 8, L"\\u%04x", static_cast<unsigned>(c));
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}

std::wstring EscapeMarkup(std::wstring_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        if (const wchar_t* replacement = Find(kMarkup, c))
            out += replacement;
        else
            out += c;
    }
    return out;
}

}  // namespace base
