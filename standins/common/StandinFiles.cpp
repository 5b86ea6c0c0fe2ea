#include "standins/common/StandinFiles.h"

#include "base/Handles.h"
#include "base/JsonNesting.h"
#include "base/TextConvert.h"

#include <windows.h>

#include <cstdlib>
#include <mutex>
#include <vector>

namespace standin {

namespace {

std::wstring FileOf(const wchar_t* name, const wchar_t* suffix)
{
    const std::wstring folder = Folder();
    if (folder.empty() || name == nullptr) return {};
    return folder + L"\\" + name + suffix;
}

}  // namespace

std::wstring Folder()
{
    // The Win32 environment, not the CRT's copy: tests set the variable with
    // SetEnvironmentVariableW after the runtime has started.
    std::vector<wchar_t> buffer(MAX_PATH);
    DWORD size = ::GetEnvironmentVariableW(L"OV_STANDIN_DIR", buffer.data(), static_cast<DWORD>(buffer.size()));
    // A buffer that is too small makes the call return the needed size with the terminator, a
    // fitting one the length without it. A value of 300 characters gives 301 first, the buffer
    // grows to 302, and the second call gives 300.
    if (size >= buffer.size()) {
        buffer.resize(size + 1);
        size = ::GetEnvironmentVariableW(L"OV_STANDIN_DIR", buffer.data(), static_cast<DWORD>(buffer.size()));
    }
    // Besides an unset variable this covers one that grew again between the two calls: the buffer
    // then holds no usable text.
    if (size == 0 || size >= buffer.size()) return {};
    std::wstring folder(buffer.data(), size);
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    return folder;
}

nlohmann::json ReadKnobs(const wchar_t* name)
{
    return ReadJsonFile(FileOf(name, L".standin.json"));
}

nlohmann::json ReadJsonFile(const std::wstring& path)
{
    if (path.empty()) return nlohmann::json::object();
    std::string text;
    {
        const base::UniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ,
                                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                        OPEN_EXISTING, 0, nullptr));
        if (!file) return nlohmann::json::object();
        char chunk[4096];
        DWORD got = 0;
        while (::ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr) && got > 0) text.append(chunk, got);
    }
    // The depth is checked on the raw text, before the parser builds anything from it. The parse
    // call has exceptions switched off, so broken text gives a discarded value, which is no object
    // and ends as the empty one below.
    if (!JsonNestingWithin(text)) return nlohmann::json::object();
    nlohmann::json knobs = nlohmann::json::parse(text, nullptr, false);
    return knobs.is_object() ? knobs : nlohmann::json::object();
}

std::string KnobText(const wchar_t* name, const char* key, const std::string& fallback)
{
    const nlohmann::json knobs = ReadKnobs(name);
    const auto it = knobs.find(key);
    if (it == knobs.end() || it->is_null()) return fallback;
    return it->is_string() ? it->get<std::string>() : it->dump();
}

int KnobInt(const wchar_t* name, const char* key, int fallback)
{
    const nlohmann::json knobs = ReadKnobs(name);
    const auto it = knobs.find(key);
    if (it == knobs.end()) return fallback;
    if (it->is_number_integer()) return it->get<int>();
    if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
    // Text counts when strtol consumes all of it: "12" gives 12, while "12x" and "true" give the
    // fallback. A JSON null matches no branch and gives the fallback too.
    if (it->is_string()) {
        const std::string text = it->get<std::string>();
        char* end = nullptr;
        const long value = std::strtol(text.c_str(), &end, 10);
        if (!text.empty() && end && *end == '\0') return static_cast<int>(value);
    }
    return fallback;
}

bool KnobBool(const wchar_t* name, const char* key, bool fallback)
{
    return KnobInt(name, key, fallback ? 1 : 0) != 0;
}

void Log(const wchar_t* name, const std::string& line)
{
    AppendLine(FileOf(name, L".standin.log"), line);
}

void AppendLine(const std::wstring& path, const std::string& line)
{
    if (path.empty()) return;
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    // Appending writes of one call each: the system places every write at
    // the end of the file, so lines of other processes stay whole.
    const base::UniqueFileHandle file(::CreateFileW(path.c_str(), FILE_APPEND_DATA,
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    // The line feed joins the text before the write, so that line and ending go out in a single
    // WriteFile call.
    const std::string text = line + "\n";
    DWORD written = 0;
    ::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void LogJson(const wchar_t* name, const nlohmann::json& record)
{
    // With the replace handler, bytes that are not valid UTF-8 become U+FFFD; the default handler
    // would throw out of the logging call.
    Log(name, record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::wstring OwnPathStem()
{
    std::vector<wchar_t> buffer(32768);
    const DWORD size = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    std::wstring path(buffer.data(), size);
    const size_t slash = path.find_last_of(L"\\/");
    const size_t dot = path.find_last_of(L'.');
    // A dot counts when it stands after the last slash: "C:\a.b\tool" stays whole,
    // "C:\a.b\tool.exe" loses ".exe".
    if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash)) path.resize(dot);
    return path;
}

std::string ToUtf8(const std::wstring& text)
{
    return base::Utf8FromWide(text);
}

std::wstring FromUtf8(const std::string& text)
{
    return base::WideFromUtf8(text);
}

}  // namespace standin
