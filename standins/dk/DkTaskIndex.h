// The engine's record of its tasks, one file in the configuration folder
// ("dk.tasks.json"): the next id and, per unfinished task, its folder, file
// and URL. Every process that opens the same folder shares it under a named
// mutex, so ids stay unique across processes and a task created by an
// earlier process can be started again by its id. A damaged index is set
// aside and the engine goes on with an empty one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace dk {

struct TaskRecord {
    int64_t id = 0;
    std::string save_dir;   // UTF-8
    std::string file_name;  // UTF-8
    std::string url;
};

class TaskIndex {
public:
    explicit TaskIndex(std::wstring folder);

    // A new id, recorded with the task; 0 when the index cannot be written.
    int64_t Add(const std::string& save_dir, const std::string& file_name, const std::string& url);
    std::optional<TaskRecord> Find(int64_t id) const;
    void Remove(int64_t id);
    // Sets a damaged index aside (logged), as every other call does on
    // meeting one; the engine calls it when it starts on the folder.
    void Check();

private:
    std::wstring folder_;
    std::wstring mutexName_;
};

}  // namespace dk
