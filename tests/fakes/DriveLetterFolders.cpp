/*
 * Creates one scratch folder per letter and keeps the pairs in map_, which both lookups and
 * Install use, with letters stored in upper case.
 */
#include "tests/fakes/DriveLetterFolders.h"

#include <cwctype>
#include <stdexcept>

namespace ov_test {

DriveLetterFolders::DriveLetterFolders(const std::wstring& letters)
{
    for (wchar_t letter : letters) {
        const wchar_t upper = static_cast<wchar_t>(towupper(letter));
        const std::wstring folder = root_.Join(std::wstring(1, upper));
        // A repeated letter, even as "eE", throws too, because its folder already exists.
        if (!CreateDirectoryW(folder.c_str(), nullptr)) throw std::runtime_error("cannot create a letter folder");
        map_.letters[upper] = folder;
    }
}

std::wstring DriveLetterFolders::Root(wchar_t letter) const
{
    const auto it = map_.letters.find(static_cast<wchar_t>(towupper(letter)));
    // A letter without a folder gives an empty string.
    return it == map_.letters.end() ? std::wstring() : it->second;
}

void DriveLetterFolders::Install()
{
    scoped_ = std::make_unique<path_seam::ScopedDriveFolders>(map_);
}

}  // namespace ov_test
