// Our own download engine behind the ten exports of dk.dll: tasks are
// recorded in the configuration folder's index, start only once their task
// token was set, and fetch their file in ranges (DkTransfer). No peers, no
// uploads: the upload switch is accepted and ignored.
//
// The program ends its process right after xl_dl_uninit without running DLL
// detach code, so nothing here relies on it: the index and the ".xltd.cfg"
// files are written as they change.
//
// Notes on the engine's life in a process:
// - xl_dl_init starts a session on the folder it is handed; a second init
//   while started keeps the session's index and tasks (the knobs and the log
//   move to the folder it names).
// - xl_dl_uninit ends the session: the tasks are stopped and forgotten, the
//   index let go and the folder with it, so a later init starts afresh on
//   the folder it is handed then (a process that loads the engine again).
// - Transfer threads that are still winding down after uninit keep what
//   they use (their shared state, the index through its shared owner), and
//   the first init pins the library in the process: freeing it must not pull
//   the code from under such a thread.
// - No exception leaves an export: whatever a call meets (a damaged file, no
//   memory, a thread that cannot start) ends it with its failure code,
//   logged.
#include "standins/dk/DkSupport.h"
#include "standins/dk/DkTaskIndex.h"
#include "standins/dk/DkTransfer.h"

#include "base/WineSchannelGuard.h"
#include "net/XlEngineApi.h"

#include <curl/curl.h>

#include <windows.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace {

struct TaskSlot {
    std::unique_ptr<dk::Transfer> transfer;
    bool tokenSet = false;
};

struct Engine {
    std::mutex lock;
    bool started = false;
    bool processReady = false;  // curl set up and the library pinned, once per process
    std::shared_ptr<dk::TaskIndex> index;
    std::map<int64_t, TaskSlot> tasks;  // tasks this process has touched
};

Engine& TheEngine()
{
    // Never destroyed: the process may end with transfer threads running.
    static Engine* engine = new Engine;
    return *engine;
}

std::string Text(const char* s)
{
    return s == nullptr ? std::string() : std::string(s);
}

// The slot of `id`, taken from the index when an earlier process created it.
// Called with the engine's lock held; null for an unknown id.
TaskSlot* Slot(Engine& engine, int64_t id)
{
    auto it = engine.tasks.find(id);
    if (it != engine.tasks.end()) return &it->second;
    if (!engine.started || id <= 0) return nullptr;
    std::optional<dk::TaskRecord> record = engine.index->Find(id);
    if (!record) return nullptr;
    TaskSlot& slot = engine.tasks[id];
    slot.transfer = std::make_unique<dk::Transfer>(*record, [index = engine.index, id] { index->Remove(id); });
    return &slot;
}

// Runs one export's body; an exception ends the call with `failure`.
template <typename Body> int Guarded(const char* name, int failure, Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::exception& e) {
        try {
            dk::Log(std::string(name) + " failed: " + e.what());
        } catch (...) {
        }
    } catch (...) {
        try {
            dk::Log(std::string(name) + " failed");
        } catch (...) {
        }
    }
    return failure;
}

}  // namespace

extern "C" {

__declspec(dllexport) int xl_dl_init(const XlInitParams* params)
{
    return Guarded("xl_dl_init", 1, [&] {
        if (params == nullptr || params->config_dir == nullptr || params->config_dir[0] == '\0') return 1;
        Engine& engine = TheEngine();
        std::lock_guard<std::mutex> guard(engine.lock);
        std::wstring folder = dk::Widen(params->config_dir);
        while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
        dk::SetConfigFolder(folder);
        dk::Knobs knobs = dk::ReadKnobs();
        const int result = knobs.fail_init ? 7 : 0;
        dk::Log("xl_dl_init app_id=" + Text(params->app_id) + " version=" + Text(params->version) +
                " flag=" + std::to_string(params->flag) + " -> " + std::to_string(result));
        if (result != 0) return result;
        if (!engine.processReady) {
            curl_global_init(CURL_GLOBAL_DEFAULT);
            // Its ranges run on several connections at once.
            base::GuardSchannelHandlesUnderWine();
            HMODULE self = nullptr;
            GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                               reinterpret_cast<LPCWSTR>(&xl_dl_init), &self);
            engine.processReady = true;
        }
        if (!engine.started) {
            engine.index = std::make_shared<dk::TaskIndex>(folder);
            engine.index->Check();
            engine.started = true;
        }
        return 0;
    });
}

__declspec(dllexport) int xl_dl_set_upload_switch(int on)
{
    return Guarded("xl_dl_set_upload_switch", 1, [&] {
        dk::Log("xl_dl_set_upload_switch " + std::to_string(on));
        return 0;
    });
}

__declspec(dllexport) int xl_dl_login(const char* login_token, char* reply)
{
    return Guarded("xl_dl_login", 4, [&] {
        Engine& engine = TheEngine();
        std::lock_guard<std::mutex> guard(engine.lock);
        const std::string token = Text(login_token);
        dk::Knobs knobs = dk::ReadKnobs();
        int result = 0;
        if (!engine.started)
            result = -1;
        else if (token.empty() || knobs.fail_login ||
                 std::find(knobs.refuse_login_tokens.begin(), knobs.refuse_login_tokens.end(), token) !=
                     knobs.refuse_login_tokens.end())
            result = 4;
        // The token is a secret: only its length is logged.
        dk::Log("xl_dl_login token of " + std::to_string(token.size()) + " bytes -> " + std::to_string(result));
        if (result != 0 || reply == nullptr) return result;
        // The reply names the session; it stays well inside the caller's 4096 bytes.
        uint64_t hash = 1469598103934665603ull;
        for (unsigned char c : token) {
            hash ^= c;
            hash *= 1099511628211ull;
        }
        char text[64];
        snprintf(text, sizeof text, "dk-session-%lu-%016llx", GetCurrentProcessId(),
                 static_cast<unsigned long long>(hash));
        std::string session(text);
        session.resize(std::min(session.size(), kXlLoginReplySize - 1));
        memcpy(reply, session.c_str(), session.size() + 1);
        return 0;
    });
}

__declspec(dllexport) int xl_dl_create_p2sp_task(const XlCreateTaskParams* params, int64_t* task_id)
{
    return Guarded("xl_dl_create_p2sp_task", 6, [&] {
        Engine& engine = TheEngine();
        std::lock_guard<std::mutex> guard(engine.lock);
        if (!engine.started || params == nullptr || task_id == nullptr || params->save_dir == nullptr ||
            params->file_name == nullptr || params->url == nullptr || params->url[0] == '\0' ||
            params->file_name[0] == '\0') {
            dk::Log("xl_dl_create_p2sp_task refused");
            return 2;
        }
        if (dk::ReadKnobs().fail_create) {
            dk::Log("xl_dl_create_p2sp_task file=" + Text(params->file_name) + " -> 5");
            return 5;
        }
        std::string folder = params->save_dir;
        while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
        const int64_t id = engine.index->Add(folder, params->file_name, params->url);
        if (id == 0) {
            dk::Log("xl_dl_create_p2sp_task: task index not writable");
            return 6;
        }
        dk::TaskRecord record{id, folder, params->file_name, params->url};
        TaskSlot& slot = engine.tasks[id];
        slot.transfer = std::make_unique<dk::Transfer>(record, [index = engine.index, id] { index->Remove(id); });
        *task_id = id;
        dk::Log("xl_dl_create_p2sp_task file=" + record.file_name + " -> 0 id=" + std::to_string(id));
        return 0;
    });
}

__declspec(dllexport) int xl_dl_set_task_token(int64_t task_id, const char* task_token)
{
    return Guarded("xl_dl_set_task_token", 1, [&] {
        Engine& engine = TheEngine();
        std::lock_guard<std::mutex> guard(engine.lock);
        TaskSlot* slot = Slot(engine, task_id);
        const bool ok = slot != nullptr && task_token != nullptr && task_token[0] != '\0';
        if (ok) slot->tokenSet = true;
        dk::Log("xl_dl_set_task_token id=" + std::to_string(task_id) + " -> " + (ok ? "0" : "1"));
        return ok ? 0 : 1;
    });
}

__declspec(dllexport) int xl_dl_start_task(int64_t task_id)
{
    return Guarded("xl_dl_start_task", 1, [&] {
        Engine& engine = TheEngine();
        std::lock_guard<std::mutex> guard(engine.lock);
        TaskSlot* slot = Slot(engine, task_id);
        dk::Knobs knobs = dk::ReadKnobs();
        int result = 0;
        if (slot == nullptr)
            result = 1;
        else if (!slot->tokenSet)
            result = 2;
        else if (knobs.refuse_start)
            result = 3;
        dk::Log("xl_dl_start_task id=" + std::to_string(task_id) + " -> " + std::to_string(result));
        if (result == 0 && slot->transfer->state() != kXlStateDone) slot->transfer->Start(knobs);
        return result;
    });
}

__declspec(dllexport) int xl_dl_get_task_state(int64_t task_id, XlTaskState* state)
{
    return Guarded("xl_dl_get_task_state", 1, [&] {
        if (state == nullptr) return 1;
        Engine& engine = TheEngine();
        std::lock_guard<std::mutex> guard(engine.lock);
        TaskSlot* slot = Slot(engine, task_id);
        if (slot == nullptr) return 1;
        XlStateWrite(*state, slot->transfer->total(), slot->transfer->downloaded(), slot->transfer->state());
        return 0;
    });
}

__declspec(dllexport) int xl_dl_stop_task(int64_t task_id)
{
    return Guarded("xl_dl_stop_task", 1, [&] {
        Engine& engine = TheEngine();
        std::lock_guard<std::mutex> guard(engine.lock);
        TaskSlot* slot = Slot(engine, task_id);
        dk::Log("xl_dl_stop_task id=" + std::to_string(task_id) + (slot ? "" : " (unknown)"));
        if (slot == nullptr) return 1;
        slot->transfer->Stop();
        return 0;
    });
}

__declspec(dllexport) int xl_dl_get_unfinished_tasks(int64_t* ids, uint32_t* count)
{
    return Guarded("xl_dl_get_unfinished_tasks", 1, [&] {
        if (ids == nullptr || count == nullptr) return 1;
        Engine& engine = TheEngine();
        std::lock_guard<std::mutex> guard(engine.lock);
        const bool stayListed = dk::ReadKnobs().stay_listed;
        uint32_t n = 0;
        for (auto& [id, slot] : engine.tasks) {
            const uint8_t s = slot.transfer->state();
            const bool listed = s == kXlStateCreated || s == kXlStateRunning || (s == kXlStateStopped && stayListed);
            if (listed && n < kXlMaxUnfinishedTasks) ids[n++] = id;
        }
        *count = n;
        return 0;
    });
}

__declspec(dllexport) int xl_dl_uninit()
{
    return Guarded("xl_dl_uninit", 3, [&] {
        Engine& engine = TheEngine();
        std::lock_guard<std::mutex> guard(engine.lock);
        for (auto& [id, slot] : engine.tasks) slot.transfer->Stop();
        // Give the connections a moment to end; threads still busy after that
        // are left to the process's end.
        for (auto& [id, slot] : engine.tasks) slot.transfer->WaitEnded(2000);
        const int result = dk::ReadKnobs().fail_uninit ? 3 : 0;
        dk::Log("xl_dl_uninit -> " + std::to_string(result));
        engine.tasks.clear();
        engine.index.reset();
        engine.started = false;
        dk::SetConfigFolder(std::wstring());
        return result;
    });
}

}  // extern "C"
