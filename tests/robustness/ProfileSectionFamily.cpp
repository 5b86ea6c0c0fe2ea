// A profile section read in one go (service.ini's reader) against the key by
// key reads it stands in for: for any file, every key gives what
// GetPrivateProfileString gives, and a key it does not have is absent too.
#include <windows.h>

#include "BLL/access/ProfileSection.h"
#include "app/StringUtil.h"
#include "base/Handles.h"
#include "tests/robustness/Robustness.h"

#include <optional>
#include <vector>

namespace {

using robust::Rng;

// Both readers are asked for this one section. FileText spells the name out in its own header
// literals, so a new name here has to be put there too.
constexpr wchar_t kSection[] = L"Service";

// Mostly names that Check looks up, so its lookups often hit. Names that differ only in case make
// duplicates, which show whether both readers choose the same line.
std::wstring Key(Rng& rng)
{
    std::wstring key = rng.Pick(
        {L"WebService", L"webservice", L"WEBSERVICE", L"CaFile", L"ProbeLimitMs", L"x", L"=", L"Token Hosts", L"中文"});
    if (rng.Percent(15)) key = L" " + key;
    if (rng.Percent(15)) key += L"\t";
    return key;
}

std::wstring Value(Rng& rng)
{
    std::wstring value;
    // Zero to 40 characters, so empty values come up too. U+3000 is a blank outside ASCII: it
    // tells apart readers that trim different sets of blanks.
    for (size_t n = rng.Size(40); n > 0; --n)
        value += rng.Pick({L'a', L'Z', L'0', L'/', L':', L'=', L' ', L'\t', L'"', L'\'', L';', L'\u4E2D', L'\u3000'});
    // GetPrivateProfileString strips a matching pair of quotes around a value. About 16% of values
    // get such a pair and 4% an opening quote that ends in x, which must stay.
    if (rng.Percent(20)) {
        const wchar_t quote = rng.Pick({L'"', L'\''});
        value = quote + value + (rng.Percent(80) ? quote : L'x');
    }
    return value;
}

std::wstring FileText(Rng& rng)
{
    std::wstring text;
    // One to four sections, so the wanted header can occur twice or not at all.
    for (size_t s = 1 + rng.Size(3); s > 0; --s) {
        text += rng.Percent(70) ? L"[Service]" : rng.Pick({L"[service]", L"[ Service ]", L"[Other]", L"[Service"});
        text += L"\r\n";
        for (size_t k = rng.Size(8); k > 0; --k) {
            switch (rng.Below(8)) {
            case 0:
                text += L"; " + Value(rng);
                break;
            case 1:
                text += Key(rng);  // no "="
                break;
            default:
                text += Key(rng) + (rng.Percent(20) ? L" = " : L"=") + Value(rng);
            }
            text += rng.Pick({L"\r\n", L"\n", L"\r\n"});
        }
    }
    return text;
}

// Half of the files are UTF-16LE, a quarter UTF-8 with its mark and a quarter ANSI without one.
std::string Generate(Rng& rng)
{
    const std::wstring text = FileText(rng);
    std::string bytes;
    switch (rng.Below(4)) {
    case 0:
        bytes = "\xEF\xBB\xBF" + WideToUtf8(text);
        break;
    case 1:
        bytes = WideToAnsi(text);
        break;
    default:
        bytes = "\xFF\xFE";
        bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    }
    // The damage is done to encoded bytes, so it can break the mark or leave an odd length, which
    // Check has to expect.
    return rng.Percent(30) ? robust::Mutate(rng, bytes, 1 + static_cast<int>(rng.Below(4))) : bytes;
}

std::optional<std::wstring> KeyByKey(const std::wstring& path, const wchar_t* key)
{
    // A value can never hold the default, so getting it back means "absent".
    constexpr wchar_t kAbsent[] = L"\x01";
    // A value that does not fit would come back cut. Generated ones have at most 42 characters,
    // quotes included.
    std::wstring buffer(8192, L'\0');
    const DWORD length = GetPrivateProfileStringW(kSection, key, kAbsent, buffer.data(),
                                                  static_cast<DWORD>(buffer.size()), path.c_str());
    buffer.resize(length);
    if (buffer == kAbsent) return std::nullopt;
    return buffer;
}

std::string Check(const std::string& input)
{
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    // The process id keeps test processes that run side by side off each other's file.
    const std::wstring path =
        std::wstring(folder) + L"ov_robust_section_" + std::to_wstring(GetCurrentProcessId()) + L".ini";
    {
        // The block closes the handle before the readers start: the file is opened without
        // sharing, so they could not open it before that.
        const base::UniqueFileHandle file(
            CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return "cannot write the scratch file";
        DWORD written = 0;
        WriteFile(file.get(), input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
    }
    std::string failure;
    // Built ahead of the early return below, so that the reader also has to get through a file
    // with half a character at its end.
    const CProfileSection section(path, kSection);
    // A UTF-16 file cut inside a character ends in half of one, which the
    // system's two readers make different characters of: read it, compare
    // nothing.
    const bool halfCharacter = input.size() % 2 == 1 && input.compare(0, 2, "\xFF\xFE") == 0;
    if (halfCharacter) {
        DeleteFileW(path.c_str());
        return {};
    }
    for (const wchar_t* key : {L"WebService", L"webservice", L"CaFile", L"ProbeLimitMs", L"x", L"Token Hosts", L"中文",
                               L"", L"=", L"Absent"}) {
        // The optionals keep an empty value apart from an absent key: "x=" must give an empty
        // text, not nothing.
        const std::optional<std::wstring> want = KeyByKey(path, key), got = section.Value(key);
        if (want != got) {
            failure = "key \"" + WideToUtf8(key) + "\": one read gave " +
                (got ? "\"" + WideToUtf8(*got) + "\"" : std::string("nothing")) + ", key by key " +
                (want ? "\"" + WideToUtf8(*want) + "\"" : std::string("nothing"));
            // Leaves the loop instead of returning, so that the scratch file is still deleted.
            break;
        }
    }
    DeleteFileW(path.c_str());
    return failure;
}

}  // namespace

ROBUSTNESS_FAMILY(ProfileSection)
{
    robust::Family f;
    f.name = "profile section read in one go (service.ini)";
    f.seed = 0x50524F4653454301ull;
    f.count = 1000;
    f.generate = Generate;
    f.check = Check;
    // A mark with no text after it: both readers must report the keys as absent.
    f.fixed = {std::string("\xFF\xFE", 2)};
    return f;
}
