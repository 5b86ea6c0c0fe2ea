// INI files as a user's drive or an old installation leaves them: any bytes,
// any encoding. Reading never fails the caller; a well-made file gives back
// each value it holds (cut to the reader's 259 characters).
#include <windows.h>

#include "BLL/access/FileIni.h"
#include "app/ProductSettings.h"
#include "tests/robustness/Robustness.h"
#include "app/StringUtil.h"
#include "base/Handles.h"

#include <map>

namespace {

using robust::Rng;

// Input: one flag byte (1: a well-made UTF-16LE file whose values the check
// expects back), then the file's bytes.
constexpr char kWellMade = 1;

// A name has at least one character, and the alphabets passed in hold no bracket or equals sign.
// Model can therefore split each line without any quoting rules.
std::wstring Name(Rng& rng, const wchar_t* alphabet)
{
    std::wstring s;
    const size_t letters = wcslen(alphabet);
    for (size_t n = 1 + rng.Size(10); n > 0; --n) s += alphabet[rng.Below(static_cast<uint32_t>(letters))];
    return s;
}

std::wstring Value(Rng& rng)
{
    std::wstring s;
    // One value in ten has 250 to 309 characters, which puts its length on both sides of the
    // reader's limit of 259.
    const size_t n = rng.Percent(10) ? 250 + rng.Below(60) : rng.Size(20);
    for (size_t i = 0; i < n; ++i) {
        if (rng.Percent(15))
            s += rng.Pick({L'\u4E2D', L'\u6587', L'\u00E9'});
        else if (rng.Percent(10) && i > 0 && i + 1 < n)
            s += L' ';
        else
            s += rng.Pick({L'a', L'Z', L'0', L'9', L'-', L'.', L'_'});
    }
    return s;
}

// The byte order mark FF FE comes first, then the text as it lies in memory: wchar_t has two bytes
// on Windows, low byte first.
std::string Utf16File(const std::wstring& text)
{
    std::string bytes = "\xFF\xFE";
    bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    return bytes;
}

std::wstring WellMadeText(Rng& rng)
{
    std::wstring text;
    std::map<std::wstring, bool> sections;
    for (size_t s = 1 + rng.Size(4); s > 0; --s) {
        // Only the first section can take the fixed name App. The random alphabet has no P, so no
        // later name equals it in another case, which matters to readers that ignore case.
        const std::wstring section = sections.empty() && rng.Percent(70) ? L"App" : Name(rng, L"ABCXYZ019");
        // A repeated section or key is skipped and not written twice: a reader may take the first
        // one while Model keeps the last. The skipped draw still counts, so a file can hold fewer
        // sections than drawn.
        if (sections[section]) continue;
        sections[section] = true;
        text += L"[" + section + L"]\r\n";
        std::map<std::wstring, bool> keys;
        for (size_t k = rng.Size(6); k > 0; --k) {
            const std::wstring key = rng.Percent(20) ? L"sid" : Name(rng, L"abcdkrmid_019");
            if (keys[key]) continue;
            keys[key] = true;
            text += key + L"=" + Value(rng) + L"\r\n";
        }
    }
    return text;
}

std::string Generate(Rng& rng)
{
    const std::wstring text = WellMadeText(rng);
    // Two of the six cases give a flagged file with its values intact. The others carry flag 0,
    // since after a mutation or a change of encoding no particular value can be expected.
    switch (rng.Below(6)) {
    case 0:
    case 1:
        return kWellMade + Utf16File(text);
    case 2:
        return '\0' + robust::Mutate(rng, Utf16File(text), 1 + static_cast<int>(rng.Below(6)));
    case 3:
        return '\0' + robust::Mutate(rng, "\xEF\xBB\xBF" + WideToUtf8(text), 1 + static_cast<int>(rng.Below(6)));
    case 4:
        return '\0' + robust::Mutate(rng, WideToAnsi(text), 1 + static_cast<int>(rng.Below(6)));
    default: {
        // Line shapes the reader must survive: no newline at the end, bare
        // CR or LF, a line far longer than any buffer, odd byte counts.
        std::string s = rng.Pick({"[App]\r\nsid=", "[App", "sid=1\n[App]\nsid=2", "\xFF\xFE[\0", "=\r\n=\r\n",
                                  "[App]\rsid=x\r", "\xFE\xFF\0[\0A\0p\0p\0]"});
        // 70000 characters go past 64 KiB as well as past the reader's limit, all on the last line
        // and with no newline after it.
        if (rng.Percent(30)) s += std::string(70000, 'x');
        return '\0' + robust::Mutate(rng, s, static_cast<int>(rng.Below(3)));
    }
    }
}

// The values the well-made text holds, by section and key.
std::map<std::wstring, std::map<std::wstring, std::wstring>> Model(const std::wstring& text)
{
    // Each line must end in CRLF, as WellMadeText writes it. If find gave npos, end + 2 would wrap
    // round to 1 and the loop would start over, so damaged text must not come here.
    std::map<std::wstring, std::map<std::wstring, std::wstring>> model;
    std::wstring section;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find(L"\r\n", at);
        const std::wstring line = text.substr(at, end - at);
        at = end + 2;
        // A key cannot start with a bracket, so the first character tells a section line from a
        // value line. [App] has five characters, and substr(1, 3) leaves App.
        if (line.size() > 1 && line[0] == L'[')
            section = line.substr(1, line.size() - 2);
        else if (const size_t eq = line.find(L'='); eq != std::wstring::npos)
            model[section][line.substr(0, eq)] = line.substr(eq + 1);
    }
    return model;
}

// The process id keeps parallel test processes apart. Within one process the path stays the same,
// so the checks must run one after another.
std::wstring TempIniPath()
{
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + L"ov_robust_" + std::to_wstring(GetCurrentProcessId()) + L".ini";
}

std::string Check(const std::string& input)
{
    const std::wstring path = TempIniPath();
    {
        // The file is opened with share mode 0, so nobody else can open it while this handle
        // lives. The inner scope closes it before the readers below start.
        const base::UniqueFileHandle file(
            CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return "cannot write the scratch file";
        DWORD written = 0;
        // Skips the flag byte, which is not part of the file.
        WriteFile(file.get(), input.data() + 1, static_cast<DWORD>(input.size() - 1), &written, nullptr);
    }

    // From here on a failure is stored and not returned at once, so that the scratch file is
    // deleted on each path.
    std::string failure;
    // The prefix has to be there for any bytes in the file, damaged or not, so this is checked
    // before the flag is looked at.
    const std::wstring channel = GetChannelIdFromIni(path);
    if (channel.compare(0, wcslen(kChannelPrefix), kChannelPrefix) != 0) failure = "channel id lost its prefix";
    CFileIni ini;
    ini.SetFilePath(path);
    if (input[0] == kWellMade && failure.empty()) {
        // Three bytes come before the text: the flag and the two of the byte order mark. A text of
        // 7 characters makes 17 bytes of input, and (17 - 3) / 2 gives 7 again.
        std::wstring text((input.size() - 3) / 2, L'\0');
        memcpy(&text[0], input.data() + 3, text.size() * 2);
        for (const auto& [section, keys] : Model(text)) {
            ini.SetSection(section);
            for (const auto& [key, value] : keys) {
                // A key with nothing after the equals sign must yield the caller's default, as a
                // missing key does. A value of 300 characters must come back as its first 259.
                const std::wstring want = value.empty() ? L"(default)" : value.substr(0, 259);
                const std::wstring got = ini.GetString(key, L"(default)");
                if (got != want) {
                    failure = "[" + WideToUtf8(section) + "] " + WideToUtf8(key) + " gave \"" + WideToUtf8(got) +
                        "\", the file holds \"" + WideToUtf8(want) + "\"";
                    break;
                }
            }
            if (!failure.empty()) break;
        }
    } else {
        // With no values to expect, only the length limit is checked. The empty and the unlikely
        // names go through the reader as well as those a file may hold.
        for (const wchar_t* section : {L"App", L"", L"x"}) {
            ini.SetSection(section);
            for (const wchar_t* key : {L"sid", L"krmid", L"", L"x"})
                if (ini.GetString(key, L"").size() > 259) failure = "a value longer than the reader's buffer";
        }
    }
    DeleteFileW(path.c_str());
    return failure;
}

}  // namespace

ROBUSTNESS_FAMILY(IniFiles)
{
    robust::Family f;
    f.name = "INI files (CFileIni, channel id)";
    f.seed = 0x494E4946494C4501ull;
    f.count = 1000;
    f.generate = Generate;
    f.check = Check;
    return f;
}
