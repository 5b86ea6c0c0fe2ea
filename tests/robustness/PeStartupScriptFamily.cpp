// The start-up script that a WinPE package brings, in any bytes: the new
// script always starts with its mark and the product line, keeps a UTF-16
// script's bytes as they were, and is whole UTF-16LE otherwise, with every
// line break and blank of the old script (a broken byte takes none with it).
#include "UI/udisk/PeStartupScript.h"
#include "tests/robustness/Robustness.h"

#include <string>

namespace {

using robust::Rng;

std::string Utf16(const std::wstring& text)
{
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

const std::string kHead = "\xFF\xFE" + Utf16(pe_startup_script::kProductLine);

std::string Generate(Rng& rng)
{
    static const std::string starts[] = {"", "\xFF\xFE", "\xEF\xBB\xBF", "\xFE\xFF", "\xFF", "\xEF\xBB"};
    static const std::string lines[] = {"EXEC !%SystemRoot%\\x.exe\r\n",
                                        "\xCF\xB5\xCD\xB3\r\n",
                                        "\xE7\xB3\xBB\xE7\xBB\x9F\r\n",
                                        Utf16(L"LOGO 1\r\n"),
                                        std::string(1, '\0'),
                                        "REM note\x81\n",
                                        "\xFE\r\n",
                                        "EXEC\xA1 x\n"};
    std::string bytes = rng.Pick(starts);
    for (size_t n = rng.Size(8); n > 0; --n) bytes += rng.Pick(lines);
    if (rng.Percent(50)) bytes = robust::Mutate(rng, bytes, 1 + static_cast<int>(rng.Below(6)));
    return bytes;
}

std::string Check(const std::string& old)
{
    const std::string script = pe_startup_script::WithProductLine(old);
    if (script.compare(0, kHead.size(), kHead) != 0) return "the script does not start with the product line";
    if (old.size() >= 2 && old.compare(0, 2, "\xFF\xFE") == 0)
        return script.substr(kHead.size()) == old.substr(2) ? "" : "a UTF-16 script was changed";
    if (script.size() % 2 != 0) return "an odd number of bytes from a script that was converted";
    const bool utf8 = old.size() >= 3 && old.compare(0, 3, "\xEF\xBB\xBF") == 0;
    const bool text = old.size() > (utf8 ? 3u : 0u);
    if (text != (script.size() > kHead.size())) return "text lost or made up";
    // CR, LF and the blank are one byte each in UTF-8 and in every ANSI
    // code page, never part of another character: each stays.
    for (const char c : {'\r', '\n', ' '}) {
        size_t before = 0;
        for (size_t i = utf8 ? 3 : 0; i < old.size(); ++i) before += old[i] == c;
        size_t after = 0;
        for (size_t i = kHead.size(); i + 1 < script.size(); i += 2) after += script[i] == c && script[i + 1] == '\0';
        if (before != after) return "a line break or blank was lost or made up";
    }
    return "";
}

}  // namespace

ROBUSTNESS_FAMILY(PeStartupScript)
{
    robust::Family f;
    f.name = "WinPE start-up script (WithProductLine)";
    f.seed = 0x5045434D44494E01ull;
    f.count = 2000;
    f.fixed = {"",
               "\xFF\xFE",
               "\xEF\xBB\xBF",
               "\xFF",
               std::string("\0\0\0", 3),
               "REM note\x81\nEXEC run.exe\n",
               "REM \xFE\r\nEXEC\x81 run.exe\r\n"};
    f.generate = Generate;
    f.check = Check;
    return f;
}
