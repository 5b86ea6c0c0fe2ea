#include "standins/dk/DkTaskIndex.h"

#include "standins/dk/DkSupport.h"
#include "base/Handles.h"
#include "base/JsonNesting.h"

#include <windows.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace dk {

namespace {

// Held for one read-modify-write of the index. A holder that died leaves
// the mutex abandoned, which still hands it over.
class IndexLock {
public:
    explicit IndexLock(const std::wstring& name)
    {
        mutex_.reset(CreateMutexW(nullptr, FALSE, name.c_str()));
        if (mutex_) {
            DWORD r = WaitForSingleObject(mutex_.get(), 10000);
            held_ = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
        }
    }
    ~IndexLock()
    {
        if (held_) ReleaseMutex(mutex_.get());
    }
    IndexLock(const IndexLock&) = delete;
    IndexLock& operator=(const IndexLock&) = delete;
    bool held() const { return held_; }

private:
    base::UniqueHandle mutex_;
    bool held_ = false;
};

// Whether the text is an index this engine wrote: an object whose
// "next_id" is an integer and whose "tasks" are records of texts.
bool WellFormed(const nlohmann::json& j)
{
    if (!j.is_object()) return false;
    if (auto next = j.find("next_id"); next != j.end() && !next->is_number_integer()) return false;
    auto tasks = j.find("tasks");
    if (tasks == j.end()) return true;
    if (!tasks->is_object()) return false;
    for (const auto& [id, task] : tasks->items()) {
        if (!task.is_object()) return false;
        for (const char* member : {"save_dir", "file_name", "url"})
            if (auto it = task.find(member); it != task.end() && !it->is_string()) return false;
    }
    return true;
}

// The index, or an empty one when there is none yet. A damaged index (not
// JSON, nested beyond the bound, members of other types) is set aside under
// "dk.tasks.json.damaged", so that one bad file costs the recorded tasks
// and not every later call of the engine. Called with the lock held.
nlohmann::json Load(const std::wstring& path)
{
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    if (!in) return nlohmann::json::object();
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    const std::string body = text.str();
    nlohmann::json j = JsonNestingWithin(body) ? nlohmann::json::parse(body, nullptr, false)
                                               : nlohmann::json(nlohmann::json::value_t::discarded);
    if (WellFormed(j)) return j;
    const std::wstring aside = path + L".damaged";
    const bool moved = MoveFileExW(path.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    Log("task index damaged, " + std::string(moved ? "set aside" : "left in place") + "; starting with an empty one");
    return nlohmann::json::object();
}

bool Save(const std::wstring& path, const nlohmann::json& j)
{
    const std::wstring temp = path + L".tmp";
    {
        std::ofstream out(std::filesystem::path(temp), std::ios::binary | std::ios::trunc);
        if (!out) return false;
        // Texts that are no UTF-8 (a caller's file name) must not throw here.
        out << j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        if (!out.flush()) return false;
    }
    return MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace

TaskIndex::TaskIndex(std::wstring folder) : folder_(std::move(folder))
{
    // One mutex per folder: the name carries a hash of the folder's path.
    std::wstring lower = folder_;
    CharLowerBuffW(lower.data(), static_cast<DWORD>(lower.size()));
    uint64_t hash = 1469598103934665603ull;
    for (wchar_t c : lower) {
        hash ^= static_cast<uint16_t>(c);
        hash *= 1099511628211ull;
    }
    wchar_t name[64];
    swprintf(name, 64, L"Local\\ovdk-index-%016llx", static_cast<unsigned long long>(hash));
    mutexName_ = name;
}

int64_t TaskIndex::Add(const std::string& save_dir, const std::string& file_name, const std::string& url)
{
    IndexLock lock(mutexName_);
    if (!lock.held()) return 0;
    const std::wstring path = folder_ + L"\\dk.tasks.json";
    nlohmann::json j = Load(path);
    int64_t id = j.value("next_id", int64_t{1});
    if (id < 1) id = 1;
    j["next_id"] = id + 1;
    j["tasks"][std::to_string(id)] = {{"save_dir", save_dir}, {"file_name", file_name}, {"url", url}};
    return Save(path, j) ? id : 0;
}

std::optional<TaskRecord> TaskIndex::Find(int64_t id) const
{
    IndexLock lock(mutexName_);
    if (!lock.held()) return std::nullopt;
    nlohmann::json j = Load(folder_ + L"\\dk.tasks.json");
    auto tasks = j.find("tasks");
    if (tasks == j.end() || !tasks->is_object()) return std::nullopt;
    auto it = tasks->find(std::to_string(id));
    if (it == tasks->end() || !it->is_object()) return std::nullopt;
    TaskRecord record;
    record.id = id;
    record.save_dir = it->value("save_dir", "");
    record.file_name = it->value("file_name", "");
    record.url = it->value("url", "");
    return record;
}

void TaskIndex::Check()
{
    IndexLock lock(mutexName_);
    if (lock.held()) Load(folder_ + L"\\dk.tasks.json");
}

void TaskIndex::Remove(int64_t id)
{
    IndexLock lock(mutexName_);
    if (!lock.held()) return;
    const std::wstring path = folder_ + L"\\dk.tasks.json";
    nlohmann::json j = Load(path);
    if (j.contains("tasks") && j["tasks"].is_object()) j["tasks"].erase(std::to_string(id));
    Save(path, j);
}

}  // namespace dk
