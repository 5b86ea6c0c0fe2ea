// One section of a profile (INI) file, read with one call.
//
// GetPrivateProfileString opens and checks the file again for every key it
// is asked for; a reader of many keys of one section (service.ini's two
// dozen at start-up) takes the whole section at once and looks its keys up
// here, with the answers GetPrivateProfileString would have given.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

class CProfileSection {
public:
    // Reads `section` of the file at `path`; a missing file or section
    // leaves it empty.
    CProfileSection(const std::wstring& path, const wchar_t* section);

    // The key's value as GetPrivateProfileString gives it (blanks around it
    // and one pair of enclosing quotes taken off, at most 8191 characters),
    // or nothing when the section has no such key or only names it without
    // "=". Keys compare without case; of a repeated key the first counts.
    std::optional<std::wstring> Value(const wchar_t* key) const;

private:
    // Each line's key and value (none for a line without "=").
    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> entries_;
};
