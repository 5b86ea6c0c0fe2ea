// A Windows profile (INI) file by path, section and key.
//
// Files it has to create are made as UTF-16LE text (just the byte-order mark),
// because the profile functions keep a file in the encoding they find it in:
// an ANSI file would lose every character outside the ANSI code page.
//
// Calling order: SetFilePath, SetSection, then reads and writes; the section
// may change between them.
#pragma once

#include <string>

class CFileIni {
public:
    CFileIni() = default;
    virtual ~CFileIni() = default;

    // Stores the path; when no file is there, creates one holding only the
    // UTF-16LE byte-order mark FF FE. An existing file is left as it is; a
    // failed creation is ignored (reads then give their defaults).
    void SetFilePath(const std::wstring& path);
    void SetSection(const std::wstring& section);

    // The value (at most 259 characters), or `defaultValue` when the key, the
    // section or the file is missing or the value is empty.
    std::wstring GetString(const std::wstring& key, const std::wstring& defaultValue) const;
    // False, with the file's old value kept and a log line, for a value
    // that holds a CR or LF.
    bool WriteString(const std::wstring& key, const std::wstring& value) const;

    const std::wstring& FilePath() const { return path_; }
    const std::wstring& Section() const { return section_; }

private:
    std::wstring path_;
    std::wstring section_;
};
