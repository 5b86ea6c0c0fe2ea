/*
 * Reads and writes single INI values through the Windows profile functions, with the path and
 * section kept between calls. Both must be set before GetString or WriteString. SetFilePath starts
 * a missing file with a UTF-16LE byte order mark, because WritePrivateProfileStringW keeps Unicode
 * text only in a file that is already Unicode.
 */
#include "BLL/access/FileIni.h"

#include <windows.h>
#include <shlwapi.h>

#include <iterator>

#include "base/Handles.h"
#include "base/SubsystemLog.h"
#include "base/TextConvert.h"

void CFileIni::SetFilePath(const std::wstring& path)
{
    // The path is kept even if creating the file fails below.
    path_ = path;
    if (path_.empty() || PathFileExistsW(path_.c_str())) return;
    // CREATE_NEW: a file that appeared since the check is not truncated.
    base::UniqueFileHandle file(
        CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        OV_LOG_LAST_ERROR(bll, warn, "CreateFileW", path_);
        return;
    }
    static const unsigned char kBom[] = {0xFF, 0xFE};
    DWORD written = 0;
    OV_WIN32_BOOL(bll, warn, path_, WriteFile(file.get(), kBom, sizeof(kBom), &written, nullptr));
}

void CFileIni::SetSection(const std::wstring& section)
{
    section_ = section;
}

std::wstring CFileIni::GetString(const std::wstring& key, const std::wstring& defaultValue) const
{
    // Room for 259 characters and the terminator; a longer value comes back cut.
    wchar_t buffer[260] = {};
    const DWORD count = GetPrivateProfileStringW(section_.c_str(), key.c_str(), L"", buffer,
                                                 static_cast<DWORD>(std::size(buffer)), path_.c_str());
    // A count of 0 means a missing key or an empty value, so both give defaultValue.
    if (count == 0) return defaultValue;
    return std::wstring(buffer, count);
}

bool CFileIni::WriteString(const std::wstring& key, const std::wstring& value) const
{
    // A line break would end the value and start lines of its own: keys,
    // or a section, that nobody wrote.
    if (value.find_first_of(L"\r\n") != std::wstring::npos) {
        ::base::LogText(::base::Subsystem::bll, ::spdlog::level::err, OV_SOURCE_LOC,
                        "INI value of " + ::base::Utf8FromWide(key) + " in [" + ::base::Utf8FromWide(section_) +
                            "] of '" + ::base::Utf8FromWide(path_) + "' refused: it holds a line break");
        return false;
    }
    // An empty value is written as "key=" and does not remove the key; only a null pointer would.
    return OV_WIN32_BOOL(bll, warn, path_,
                         WritePrivateProfileStringW(section_.c_str(), key.c_str(), value.c_str(), path_.c_str()));
}
