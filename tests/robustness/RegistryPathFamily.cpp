// Registry path texts: a root counts only at the start, and the path is
// exactly the rest, so that what DeleteRegistryTree is handed stays under
// the root the text starts with. Lookups of any text only read.
#include <windows.h>

#include "BLL/access/RegistryPath.h"
#include "tests/robustness/Robustness.h"
#include "app/StringUtil.h"

namespace {

using robust::Rng;

const wchar_t* const kRootNames[] = {L"HKEY_CLASSES_ROOT", L"HKEY_CURRENT_USER", L"HKEY_LOCAL_MACHINE", L"HKEY_USERS",
                                     L"HKEY_CURRENT_CONFIG"};
const HKEY kRoots[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_CURRENT_CONFIG};

std::string Pack(const std::wstring& text)
{
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

std::wstring Unpack(const std::string& bytes)
{
    std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
    if (!text.empty()) memcpy(&text[0], bytes.data(), text.size() * sizeof(wchar_t));
    return text;
}

std::wstring Piece(Rng& rng)
{
    switch (rng.Below(9)) {
    case 0:
    case 1:
        return rng.Pick(kRootNames);
    case 2:
        return rng.Pick({L"hkey_current_user", L"HKLM", L"HKEY_CURRENT_USERX", L"Computer", L" ", L"HKEY_"});
    case 3:
        return rng.Pick({L"\\", L"\\\\", L"/", L""});
    case 4:
        return std::wstring(1, static_cast<wchar_t>(rng.Below(0x10000)));  // NUL and lone surrogates too
    case 5:
        return L"\u8F6F\u4EF6";
    default: {
        std::wstring s;
        for (size_t i = rng.Size(12); i > 0; --i) s += static_cast<wchar_t>(L'A' + rng.Below(58));
        return s;
    }
    }
}

std::string Generate(Rng& rng)
{
    std::wstring text;
    if (rng.Percent(70)) text = std::wstring(rng.Pick(kRootNames)) + (rng.Percent(80) ? L"\\" : L"");
    for (size_t n = rng.Size(8); n > 0; --n) text += Piece(rng) + (rng.Percent(60) ? L"\\" : L"");
    return Pack(text);
}

std::string Check(const std::string& bytes)
{
    const std::wstring text = Unpack(bytes);
    const RegistryPath got = ParseRegistryPath(text);
    // What the text names: the root whose name and a backslash start it (a
    // text without any backslash is read as if it ended in one).
    RegistryPath expected;
    const std::wstring work = text.find(L'\\') == std::wstring::npos && !text.empty() ? text + L"\\" : text;
    for (size_t i = 0; i < 5; ++i) {
        const std::wstring prefix = std::wstring(kRootNames[i]) + L"\\";
        if (work.compare(0, prefix.size(), prefix) == 0) {
            expected = {kRoots[i], work.substr(prefix.size())};
            break;
        }
    }
    if (got.root != expected.root)
        return "parsed into root " + WideToUtf8(RegistryRootName(got.root)) + ", not " +
            WideToUtf8(RegistryRootName(expected.root));
    if (got.path != expected.path) return "path " + robust::Escape(WideToUtf8Exact(got.path), 200);
    RegistryPathExists(text);  // reads only; must simply come back
    return {};
}

std::string Describe(const std::string& bytes)
{
    return robust::Escape(WideToUtf8Exact(Unpack(bytes)));
}

}  // namespace

ROBUSTNESS_FAMILY(RegistryPathTexts)
{
    robust::Family f;
    f.name = "registry path texts (ParseRegistryPath)";
    f.seed = 0x5245475041544801ull;
    f.count = 2000;
    f.fixed = {Pack(L"HKEY_CURRENT_USER\\Software\\HKEY_CLASSES_ROOT\\x"),
               Pack(L"Computer\\HKEY_LOCAL_MACHINE\\SOFTWARE")};
    f.generate = Generate;
    f.check = Check;
    f.describe = Describe;
    return f;
}
