// File names and MD5 texts that the services hand the downloads: a name the
// check accepts is one file directly inside the folder it is joined to, and
// names no device; an MD5 text it accepts is 32 hexadecimal digits.
#include <windows.h>

#include "UI/renew/DownloadValueCheck.h"
#include "base/TextConvert.h"
#include "tests/robustness/Robustness.h"

#include <cctype>
#include <cwctype>

namespace {

using robust::Rng;

// Below(10) leaves several of its values to the default branch, so runs of plain lowercase letters
// come up more often than any one odd kind. A joined name is then often nearly good, with one bad
// piece inside it.
std::string Piece(Rng& rng)
{
    switch (rng.Below(10)) {
    case 0:
        return std::string(rng.Pick({"..", ".", "\\", "/", ":", "\"", "*", "?", "<", ">", "|"}));
    case 1:
        return std::string(rng.Pick({"CON", "con", "PRN", "AUX", "NUL", "COM1", "LPT9", "COM0", "CONIN$", "CLOCK$"}));
    case 2:
        // The NUL is built by count, since a string literal would end at it and give an empty
        // piece.
        return rng.Percent(15) ? std::string(1, '\0')
                               : std::string(rng.Pick({" ", "\t", "\r\n", "\x7f", "\xE3\x80\x80", "\xC2\xA0"}));
    case 3:
        return std::string(
            rng.Pick({"\xE5\x90\xAF\xE5\x8A\xA8", "\xF0\x9F\x98\x80", "\xED\xA0\x80", "\xC0\xAF", "\xFF"}));
    case 4:
        return std::string(1, static_cast<char>(rng.Byte()));
    case 5:
        return std::string(rng.Pick({".sdi", ".wim", ".iso", "~1", "$$", "%TEMP%"}));
    default: {
        std::string s;
        for (size_t i = rng.Size(16); i > 0; --i) s += static_cast<char>('a' + rng.Below(26));
        return s;
    }
    }
}

std::string Generate(Rng& rng)
{
    std::string name;
    for (size_t n = 1 + rng.Size(6); n > 0; --n) name += Piece(rng);
    // 250 to 269 more letters can bring the name to either side of the 255 characters that NTFS
    // allows one entry.
    if (rng.Percent(3)) name += std::string(250 + rng.Below(20), 'n');
    return name;
}

// Works on its own copy, cutting it down to what Windows compares with its device names: the text
// before the first dot, without trailing blanks, in upper case. "con .txt" becomes "con ", then
// "con", then "CON", and is a device.
bool IsDevice(std::wstring stem)
{
    const size_t dot = stem.find(L'.');
    if (dot != std::wstring::npos) stem.resize(dot);
    while (!stem.empty() && stem.back() == L' ') stem.pop_back();
    for (wchar_t& c : stem) c = static_cast<wchar_t>(std::towupper(c));
    for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"})
        if (stem == device) return true;
    // The length test comes first, so stem[3] exists. COM1 and LPT9 match; COM0 and COM10 do not.
    return stem.size() == 4 && (stem.rfind(L"COM", 0) == 0 || stem.rfind(L"LPT", 0) == 0) && stem[3] >= L'1' &&
        stem[3] <= L'9';
}

// An empty answer means no problem: either the name was refused, or it was accepted and every test
// below held.
std::string CheckName(const std::string& name, bool refuseBlank)
{
    if (!IsPlainServiceName(name, refuseBlank)) return {};
    const std::wstring wide = base::WideFromUtf8(name);
    if (wide.find_first_of(L"\\/:\"*?<>|") != std::wstring::npos) return "a separator or wildcard passed";
    for (wchar_t c : wide)
        if (c < 0x20) return "a control character passed";
    if (refuseBlank && wide.find(L' ') != std::wstring::npos) return "a blank passed";
    if (IsDevice(wide)) return "a device name passed";
    // Joined to a folder, the name is one entry of that folder, unchanged.
    const std::wstring folder = L"C:\\work\\pe";
    // GetFullPathNameW resolves ".." and drops trailing dots and blanks without touching the disk.
    // Had "x." been accepted, it would come back as "C:\work\pe\x" and differ from the joined
    // text.
    const std::wstring joined = folder + L"\\" + wide;
    wchar_t full[4096] = {};
    wchar_t* part = nullptr;
    const DWORD n = GetFullPathNameW(joined.c_str(), 4096, full, &part);
    // 0 is a failure; a result of 4096 or more is the size the buffer would have needed, with no
    // usable path in it.
    if (n == 0 || n >= 4096) return "no full path";
    if (std::wstring(full) != joined) return "the full path moved: " + base::Utf8FromWide(full);
    // The part pointer is null when the path ends in a backslash, which is how an accepted empty
    // name would show.
    if (part == nullptr || std::wstring(part) != wide) return "not one entry of its folder";
    return {};
}

}  // namespace

ROBUSTNESS_FAMILY(ServiceFileNames)
{
    robust::Family f;
    f.name = "service file names";
    f.seed = 0x5e71ce0a3e5ull;
    f.count = 3000;
    f.generate = Generate;
    f.check = [](const std::string& name) {
        std::string problem = CheckName(name, false);
        if (problem.empty()) problem = CheckName(name, true);
        // The MD5 check gets the same texts as the name check, whether or not they were accepted
        // as names.
        if (problem.empty() && IsMd5Text(name)) {
            for (char c : name)
                if (!std::isxdigit(static_cast<unsigned char>(c))) return std::string("an MD5 with a non-digit");
            if (name.size() != 32) return std::string("an MD5 of another length");
        }
        return problem;
    };
    f.fixed = {"..\\..\\x", "a/b", "c:d", "x\"y", "CON", "x.", "a b", "../x", "con .txt", "x \xE3\x80\x80", "CONIN$"};
    return f;
}
