// Per-test scratch space that cannot collide with other tests running at the
// same time in the same Wine prefix, and that is removed again afterwards.
#pragma once

#include <windows.h>

#include "base/Handles.h"

#include <string>
#include <vector>

namespace ov_test {

// A unique text for names: the tag, the process id and a process-wide count.
std::wstring UniqueName(const std::wstring& tag);

// A fresh folder under the temporary folder, deleted with its content on
// destruction.
class ScratchDir {
public:
    explicit ScratchDir(const std::wstring& tag = L"scratch");
    // The folder `name` inside another scratch folder (which must outlive it).
    ScratchDir(const ScratchDir& parent, const std::wstring& name);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // No trailing backslash.
    const std::wstring& Path() const { return path_; }
    std::wstring Join(const std::wstring& name) const { return path_ + L"\\" + name; }

private:
    std::wstring path_;
};

// A fresh key HKCU\Software\OVSysRefitTests\<unique>, opened with full
// access; code under test is handed Handle() as its root. The tree is
// deleted on destruction.
class ScratchRegistryKey {
public:
    explicit ScratchRegistryKey(const std::wstring& tag = L"reg");
    ~ScratchRegistryKey();
    ScratchRegistryKey(const ScratchRegistryKey&) = delete;
    ScratchRegistryKey& operator=(const ScratchRegistryKey&) = delete;

    HKEY Handle() const { return key_.get(); }
    // Below HKEY_CURRENT_USER, no leading backslash.
    const std::wstring& SubKey() const { return subKey_; }

private:
    std::wstring subKey_;
    base::UniqueRegKey key_;
};

// File helpers for assertions.
std::string ReadFileBytes(const std::wstring& path);
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
bool FileExists(const std::wstring& path);
bool DirExists(const std::wstring& path);
// The names of the entries of a folder in the order the file system lists
// them ("." and ".." left out); none when the folder does not exist.
std::vector<std::wstring> FolderNames(const std::wstring& folder);
// Deletes a folder with everything below it; true when it is gone.
bool RemoveTree(const std::wstring& path);
std::string ToUtf8(const std::wstring& text);
// The lines of a text split at LF (a last line without one included).
std::vector<std::wstring> SplitLines(const std::wstring& text);
// A path of the host (Linux) file system as Wine's DOS path of it.
std::wstring HostPathToDos(const std::string& hostPath);
std::wstring FromUtf8(const std::string& text);

// Registry reads for assertions; nullopt-like empty results are told apart
// by the bool.
bool ReadRegString(HKEY root, const std::wstring& subKey, const std::wstring& name, std::wstring& value);
bool ReadRegDword(HKEY root, const std::wstring& subKey, const std::wstring& name, DWORD& value);
bool RegKeyExists(HKEY root, const std::wstring& subKey);

}  // namespace ov_test
