/*
 * Points the process's OV_STANDIN_DIR at a scratch folder while the object lives, writes knobs
 * there and reads logs back from it. Nested objects must end in reverse order, or the wrong value
 * comes back.
 */
#include "tests/fakes/StandinFolder.h"

#include <windows.h>

namespace ov_test {

StandinFolder::StandinFolder() : dir_(L"standin")
{
    wchar_t buffer[1024] = {};
    const DWORD size = GetEnvironmentVariableW(L"OV_STANDIN_DIR", buffer, 1024);
    // The call returns 0 for an unset variable and the needed size for one that does not fit, so
    // only 1 to 1023 characters are saved.
    hadSaved_ = size > 0 && size < 1024;
    if (hadSaved_) saved_.assign(buffer, size);
    SetEnvironmentVariableW(L"OV_STANDIN_DIR", dir_.Path().c_str());
}

StandinFolder::~StandinFolder()
{
    SetEnvironmentVariableW(L"OV_STANDIN_DIR", hadSaved_ ? saved_.c_str() : nullptr);
}

void StandinFolder::SetKnobs(const std::wstring& name, const std::string& json)
{
    WriteFileBytes(dir_.Join(name + L".standin.json"), json);
}

std::vector<std::string> StandinFolder::LogLines(const std::wstring& name) const
{
    std::vector<std::string> lines;
    const std::string text = ReadFileBytes(dir_.Join(name + L".standin.log"));
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        // Empty lines are dropped: "a\n\nb" gives two entries.
        if (end > pos) lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

std::vector<std::string> StandinFolder::WaitForLines(const std::wstring& name, size_t count, unsigned timeoutMs) const
{
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    std::vector<std::string> lines = LogLines(name);
    // On a timeout the caller gets the lines there are, fewer than count.
    while (lines.size() < count && GetTickCount64() < deadline) {
        Sleep(20);
        lines = LogLines(name);
    }
    return lines;
}

}  // namespace ov_test
