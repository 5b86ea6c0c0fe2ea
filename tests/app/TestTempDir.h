// A fresh folder under the temporary folder, removed with its contents.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

class TestTempDir {
public:
    TestTempDir()
    {
        wchar_t base[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, base);
        GUID guid = {};
        // The random name keeps tests that run at the same time out of each other's folders.
        CoCreateGuid(&guid);
        wchar_t name[64] = {};
        swprintf(name, 64, L"ovrt_%08lX%04X%04X", guid.Data1, guid.Data2, guid.Data3);
        path_ = std::filesystem::path(base) / name;
        std::filesystem::create_directories(path_);
    }
    ~TestTempDir()
    {
        // The error_code overload reports failure without throwing, which matters in a destructor;
        // a file still open can leave the folder behind.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would delete the same folder while the other object still uses it.
    TestTempDir(const TestTempDir&) = delete;
    TestTempDir& operator=(const TestTempDir&) = delete;

    // No trailing backslash.
    std::wstring str() const { return path_.wstring(); }
    std::wstring operator/(const std::wstring& name) const { return (path_ / name).wstring(); }

private:
    std::filesystem::path path_;
};
