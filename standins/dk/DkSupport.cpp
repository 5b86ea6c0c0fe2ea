/*
 * Finds the folder in use and reads the engine's settings from it and writes its log there. The
 * folder is the only state kept here; ReadKnobs and Log both ask StandinFolder for it on each
 * call. So xl_dl_init has to set it before reading knobs, or they would come from the fallback
 * folder.
 */
#include "standins/dk/DkSupport.h"

#include "base/TextConvert.h"
#include "standins/common/StandinFiles.h"

#include <windows.h>

#include <nlohmann/json.hpp>

#include <mutex>

namespace dk {

namespace {

std::mutex g_folderLock;
std::wstring g_configFolder;

// A missing, null or wrongly typed member keeps the default: for "connections": "8", get throws
// before the assignment and the value stays 4.
template <typename T> void Take(const nlohmann::json& j, const char* name, T& value)
{
    auto it = j.find(name);
    if (it != j.end() && !it->is_null()) {
        try {
            value = it->get<T>();
        } catch (const nlohmann::json::exception&) {
        }
    }
}

}  // namespace

std::wstring Widen(const std::string& utf8)
{
    return base::WideFromUtf8(utf8);
}

std::string Narrow(const std::wstring& wide)
{
    return base::Utf8FromWide(wide);
}

void SetConfigFolder(const std::wstring& folder)
{
    std::lock_guard<std::mutex> lock(g_folderLock);
    g_configFolder = folder;
}

std::wstring ConfigFolder()
{
    std::lock_guard<std::mutex> lock(g_folderLock);
    // The copy is made under the lock, so a caller's path stays intact while another thread sets a
    // new one.
    return g_configFolder;
}

std::wstring StandinFolder()
{
    std::wstring folder = ConfigFolder();
    // Empty again after xl_dl_uninit, which brings the fallback back.
    if (!folder.empty()) return folder;
    return standin::Folder();
}

Knobs ReadKnobs()
{
    Knobs knobs;
    const std::wstring folder = StandinFolder();
    if (folder.empty()) return knobs;
    const nlohmann::json j = standin::ReadJsonFile(folder + L"\\dk.standin.json");
    Take(j, "connections", knobs.connections);
    Take(j, "ca_file", knobs.ca_file);
    Take(j, "fail_init", knobs.fail_init);
    Take(j, "fail_login", knobs.fail_login);
    Take(j, "refuse_login_tokens", knobs.refuse_login_tokens);
    Take(j, "fail_create", knobs.fail_create);
    Take(j, "refuse_start", knobs.refuse_start);
    Take(j, "stall_at", knobs.stall_at);
    Take(j, "stop_at", knobs.stop_at);
    Take(j, "fail_at", knobs.fail_at);
    Take(j, "finish_as", knobs.finish_as);
    Take(j, "corrupt_byte", knobs.corrupt_byte);
    Take(j, "stay_running", knobs.stay_running);
    Take(j, "stay_listed", knobs.stay_listed);
    Take(j, "fail_uninit", knobs.fail_uninit);
    // Bounds the count to 1 through 16: 0 becomes 1, 40 becomes 16.
    if (knobs.connections < 1) knobs.connections = 1;
    if (knobs.connections > 16) knobs.connections = 16;
    return knobs;
}

void Log(const std::string& line)
{
    const std::wstring folder = StandinFolder();
    // Without a folder the line is dropped.
    if (!folder.empty()) standin::AppendLine(folder + L"\\dk.standin.log", line);
}

}  // namespace dk
