// winsock2.h must come before windows.h, and curl's headers pull it in.
#include <winsock2.h>

#include "net/engine/XLDownloaderHelper.h"

#include "app/FileUtil.h"
#include "net/HttpClient.h"
#include "app/Log.h"
#include "app/ProductSettings.h"
#include "BLL/RequestSigning.h"
#include "BLL/ServiceAccount.h"
#include "app/ServiceSettings.h"
#include "app/StringUtil.h"
#include "net/XlTaskTable.h"
#include "base/TextConvert.h"

#include <windows.h>
#include <shlwapi.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

// The one set of data behind all the helper's functions: Init fills the options and loads the
// library, GetTaskID uses both and keeps the login token between calls.
struct HelperState {
    XlDownloaderOptions options;
    XlEngineLibrary library;
    std::string loginToken;  // unguarded: GetTaskID calls do not overlap
};

// Created on first use. The creation is thread-safe, but no lock guards the members afterwards.
HelperState& State()
{
    // Never destroyed: UnInit ends the process without static destructors.
    static HelperState* state = new HelperState;
    return *state;
}

// Strips all trailing separators and adds exactly one, so "D:\data\\" and "D:\data" both become
// "D:\data\" and a name can be appended directly.
std::string WithSlash(std::wstring folder)
{
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    return WideToUtf8(folder) + "\\";
}

// Posts the signed form and reads one string member of the JSON reply. The
// status and the transfer code are not judged: a reply that is no JSON
// object with that string member throws.
std::string RequestToken(const std::string& path, async_http_client::Parameters fields, const char* member)
{
    HelperState& state = State();
    // The right side is evaluated first, so the signature covers the fields without "sign" itself.
    // The map is a by-value copy: the caller's fields stay unsigned and can be extended for the
    // next request.
    fields["sign"] = state.options.sign(fields);
    async_http_client::HttpClient client(state.options.app_service + path);
    async_http_client::HttpResult result = client.PostForm(fields);
    // An empty or truncated body throws here, which is how a failed transfer usually shows;
    // GetTaskID catches it as a std::exception.
    nlohmann::json reply = nlohmann::json::parse(result.response->body);
    // contains() must come before the indexing, because operator[] on a non-const object would
    // insert a missing member as null.
    if (!reply.is_object() || !reply.contains(member) || !reply[member].is_string())
        throw std::runtime_error(std::string("reply without ") + member);
    return reply[member].get<std::string>();
}

}  // namespace

// Creates the last folder of the path only; the parent must exist. A folder already there counts
// as failure, which is why callers ask PathExistsUtf8 first.
bool CreateDirectoryUtf8(const std::string& path)
{
    const std::wstring wide = Utf8ToWide(path);
    const BOOL ok = CreateDirectoryW(wide.c_str(), nullptr);
    const DWORD error = GetLastError();
    SetLastError(error);
    return ok != FALSE;
}

// True for a file as well as for a folder.
bool PathExistsUtf8(const std::string& path)
{
    return PathFileExistsW(Utf8ToWide(path).c_str()) != FALSE;
}

std::string WideViewToAnsi(std::wstring_view text)
{
    return base::CodePageFromWide(CP_ACP, text);
}

// Fills each option left empty with its default, loads the engine if none is loaded, then
// initialises it. The given options replace those of an earlier call, but with an engine already
// loaded a new dll_path has no effect. The cached login token is kept.
bool XLDownloaderHelper::Init(const XlDownloaderOptions& options)
{
    HelperState& state = State();
    state.options = options;
    XlDownloaderOptions& o = state.options;
    if (o.dll_path.empty()) o.dll_path = GetExeDir() + L"\\dk.dll";
    if (o.data_folder.empty()) o.data_folder = GetProgramDataFolder();
    if (o.app_service.empty()) o.app_service = CurrentServiceSettings().appService;
    if (o.app_key.empty()) o.app_key = CurrentServiceSettings().applicationKey;
    if (o.app_id.empty()) o.app_id = AccountServerValue(L"app_id_xl");
    if (!o.device_info)
        o.device_info = [] { return XlDeviceInfo{WideToUtf8(AccountMachineId()), WideToUtf8(AccountVersionInfo())}; };
    // Must follow the app_key default above: the lambda takes its own copy of the key, so a key
    // filled in later would not reach it.
    if (!o.sign)
        o.sign = [key = o.app_key](const async_http_client::Parameters& fields) {
            return SignQueryParamsWithKey(fields, key);
        };
    if (!o.make_nonce) o.make_nonce = [] { return WideToUtf8(MakeNonceString()); };
    // A started engine stays loaded: freeing it would pull the code from
    // under its transfer threads.
    if (state.library.functions() == nullptr && !state.library.Load(state.options.dll_path)) {
        OV_LOG_ERROR("init xl sdk failed, error code: {}", -1);
        return false;
    }
    const std::string appId = WideViewToAnsi(state.options.app_id);
    std::string configDir = WithSlash(state.options.data_folder) + WideToUtf8(kXlConfigFolderName);
    // A folder that cannot be made is only logged; the engine's own init result decides whether
    // Init succeeds.
    if (!PathExistsUtf8(configDir) && !CreateDirectoryUtf8(configDir))
        OV_LOG_LAST_ERROR(net, warn, "CreateDirectoryW", configDir);
    // The block carries bare pointers, so appId and configDir are named locals that stay alive
    // throughout the init call.
    XlInitParams params{appId.c_str(), kXlVersion, configDir.c_str(), 1};
    const int code = state.library.functions()->init(&params);
    if (code != 0) {
        OV_LOG_ERROR("init xl sdk failed, error code: {}", code);
        return false;
    }
    state.library.functions()->set_upload_switch(0);
    return true;
}

// Null until Init has loaded the library.
const XlEngineFunctions* XLDownloaderHelper::Engine()
{
    return State().library.functions();
}

std::string XLDownloaderHelper::CachedLoginToken()
{
    return State().loginToken;
}

std::wstring XLDownloaderHelper::DataFolder()
{
    return State().options.data_folder;
}

// uninit has to run before Unload, which frees the code and clears the table that `engine` points
// to. Options and token are dropped as well, so the next Init starts from the defaults.
void XLDownloaderHelper::ResetForTests()
{
    HelperState& state = State();
    if (const XlEngineFunctions* engine = state.library.functions()) engine->uninit();
    state.library.Unload();
    state.options = {};
    state.loginToken.clear();
}

// Returns the engine's id for a download, or 0 when there is none. It logs in, gets a token for
// the task, reuses the recorded task if its partial file is still there or else creates one,
// records it and hands over the token. Init must have loaded the engine before; starting the task
// is not done here.
int64_t XLDownloaderHelper::GetTaskID(const std::string& saveDir, const std::string& fileName, const std::string& url)
{
    HelperState& state = State();
    const XlEngineFunctions* engine = state.library.functions();
    if (engine == nullptr) {
        OV_LOG_ERROR("xl sdk not loaded, no task for {}", fileName);
        return 0;
    }
    // An unset service would be a relative address, an unset key a request
    // signed with nothing: neither goes out.
    const bool noService = state.options.app_service.empty();
    const bool noKey = state.options.app_key.empty();
    if (noService || noKey) {
        OV_LOG_ERROR("xl tokens not requested, {} not configured, no task for {}",
                     noService && noKey ? "the application service and its key"
                         : noService    ? "the application service"
                                        : "the application key",
                     fileName);
        return 0;
    }
    if (!PathExistsUtf8(saveDir) && !CreateDirectoryUtf8(saveDir))
        OV_LOG_LAST_ERROR(net, warn, "CreateDirectoryW", saveDir);

    const XlDeviceInfo device = state.options.device_info();
    const std::string nonce = state.options.make_nonce();
    // Sent with both token requests, so one call uses the same nonce for the two.
    async_http_client::Parameters common{
        {"m_id", device.machine_id},
        {"version_information", device.version_information},
        {"nonce_str", nonce},
    };

    // Log in, with the cached token first and a fresh one when the engine
    // refuses it (or none is cached yet).
    auto reply = std::make_unique<char[]>(kXlLoginReplySize);
    std::memset(reply.get(), 0, kXlLoginReplySize);
    // An empty token skips the engine call and goes straight to requesting one.
    bool loggedIn = !state.loginToken.empty() && engine->login(state.loginToken.c_str(), reply.get()) == 0;
    if (!loggedIn) {
        try {
            // If the request throws, the old token stays cached. A fresh token is cached before
            // the engine judges it, so the next call tries it first even if it is refused here.
            state.loginToken = RequestToken(kXlLoginTokenPath, common, "login_token");
        } catch (const std::exception& e) {
            OV_LOG_ERROR("xl登录失败");
            OV_LOG_ERROR("login token not had: {}", e.what());
            return 0;
        }
        // The refused login may have written to the buffer; clearing it keeps such text out of the
        // session.
        std::memset(reply.get(), 0, kXlLoginReplySize);
        if (const int code = engine->login(state.loginToken.c_str(), reply.get()); code != 0) {
            OV_LOG_ERROR("xl登录失败");
            OV_LOG_ERROR("xl_dl_login returned {}", code);
            return 0;
        }
    }
    // A reply that fills all 4096 bytes would have no terminator, and building the string would
    // read past the buffer; the last byte is given up for it.
    reply[kXlLoginReplySize - 1] = '\0';
    const std::string session(reply.get());

    // Declared outside the try block so that the handler can tell how far the work got.
    int64_t taskId = 0;
    std::string taskToken;
    bool tokenSet = false;
    try {
        async_http_client::Parameters fields = common;
        fields["url"] = url;
        fields["session"] = session;
        // Requested before any task is looked up or created, so a failure here leaves no new task
        // in the engine and no new row in the table.
        taskToken = RequestToken(kXlDownloadTokenPath, fields, "task_token");

        SqliteConnection table;
        const bool tableOpen = OpenTaskDatabase(table, state.options.data_folder);
        if (tableOpen) {
            if (std::optional<XlTaskRecord> row = FindTaskRecord(table, fileName, saveDir, url)) {
                // A recorded task is continued only while its partial file exists, for example
                // "D:\dl\a.zip.xltd" for "a.zip" in "D:\dl". Without it the row is stale: it is
                // deleted, and taskId stays 0 so that a new task is made.
                if (PathExistsUtf8(row->save_path + "\\" + row->file_name + kXlPartialSuffix))
                    taskId = row->task_id;
                else
                    DeleteTaskRecord(table, row->task_id);
            }
        }
        // Reached with 0 when the table did not open, no row matched, the row was stale or its id
        // was unreadable.
        if (taskId == 0) {
            XlCreateTaskParams create{saveDir.c_str(), fileName.c_str(), url.c_str()};
            int64_t created = 0;
            if (const int code = engine->create_p2sp_task(&create, &created); code != 0) {
                OV_LOG_ERROR("xl创建任务失败");
                OV_LOG_ERROR("xl_dl_create_p2sp_task returned {} for {}", code, fileName);
                return 0;
            }
            taskId = created;
        }
        // Without an open table there is nothing to record the task in.
        if (tableOpen) InsertTaskRecord(table, XlTaskRecord{fileName, saveDir, url, taskId});
        engine->set_task_token(taskId, taskToken.c_str());
        tokenSet = true;
    } catch (const std::exception& e) {
        OV_LOG_ERROR("xl创建任务失败");
        OV_LOG_ERROR("task for {} not made: {}", fileName, e.what());
        // A task that exists cannot download without its token.
        if (taskId != 0 && !tokenSet && !taskToken.empty()) engine->set_task_token(taskId, taskToken.c_str());
    }
    return taskId;
}

// Stops the listed tasks, shuts the engine down and ends the process; it does not return to its
// caller. Without a loaded engine only the log flush and the process end remain.
void XLDownloaderHelper::UnInit()
{
    HelperState& state = State();
    if (const XlEngineFunctions* engine = state.library.functions()) {
        // Stopped tasks leave the unfinished list; one that stays listed
        // must not keep the program from ending.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(state.options.stop_bound_ms);
        for (;;) {
            int64_t ids[kXlMaxUnfinishedTasks] = {};
            uint32_t count = 0;
            engine->get_unfinished_tasks(ids, &count);
            if (count == 0) break;
            // The array holds 24 ids, so a larger count must not drive the loop past its end. With
            // 30 reported, 24 are stopped now and the rest can appear in a later round.
            if (count > kXlMaxUnfinishedTasks) count = kXlMaxUnfinishedTasks;
            for (uint32_t i = 0; i < count; ++i) engine->stop_task(ids[i]);
            // Tested after the stops, so even a bound of 0 gives one full round. With a bound of
            // 250 ms, and quick engine calls, rounds run at about 0, 100, 200 and 300 ms, and the
            // last one gives up.
            if (std::chrono::steady_clock::now() >= deadline) {
                OV_LOG_WARN("{} download tasks still listed after stopping", count);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        const int code = engine->uninit();
        if (code != 0) OV_LOG_ERROR("uninit xl sdk failed, error code: {}", code);
    }
    OV_LOG_TRACE("download engine stopped, ending the process");
    // Must precede TerminateProcess, which runs no destructors or exit handlers: log lines still
    // buffered would be lost.
    FlushDefaultLogger();
    TerminateProcess(GetCurrentProcess(), 0);
    ExitProcess(0);
}
