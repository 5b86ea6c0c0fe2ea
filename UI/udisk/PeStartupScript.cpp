#include "UI/udisk/PeStartupScript.h"

#include "base/TextConvert.h"

#include <windows.h>

namespace pe_startup_script {

namespace {

constexpr char kUtf16Bom[] = "\xFF\xFE";
constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

bool StartsWith(const std::string& bytes, const char* prefix, size_t length)
{
    return bytes.size() >= length && bytes.compare(0, length, prefix, length) == 0;
}

std::string Utf16Bytes(const std::wstring& text)
{
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

}  // namespace

std::wstring ReadScriptText(const std::string& bytes)
{
    if (StartsWith(bytes, kUtf16Bom, 2)) {
        std::wstring text((bytes.size() - 2) / 2, L'\0');
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                           static_cast<unsigned char>(bytes[3 + 2 * i]) << 8);
        return text;
    }
    if (StartsWith(bytes, kUtf8Bom, 3)) return base::WideFromUtf8(std::string_view(bytes).substr(3));
    // Character by character: a stray lead byte before a line break would
    // otherwise take the break with it and join the next command to a
    // comment.
    return base::WideFromCodePageByCharacter(CP_ACP, bytes);
}

std::string WithProductLine(const std::string& oldBytes)
{
    std::string script = std::string(kUtf16Bom, 2) + Utf16Bytes(kProductLine);
    // A UTF-16LE script keeps its bytes as they were, an odd last one too.
    if (StartsWith(oldBytes, kUtf16Bom, 2)) return script + oldBytes.substr(2);
    return script + Utf16Bytes(ReadScriptText(oldBytes));
}

}  // namespace pe_startup_script
