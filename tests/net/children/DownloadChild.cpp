// winsock2.h must come before windows.h, and curl's headers pull it in.
#include <winsock2.h>

// A helper program that the download tests start, for what ends or kills a
// process. Arguments are UTF-16 on the command line; lines go to OUT.
//
//   drive CONFIG SAVE FILE URL ID OUT
//       loads dk.dll beside itself, starts it with the configuration folder
//       CONFIG, creates the task (ID 0) or takes over ID, writes "id N",
//       sets a token, starts it, polls until state 8, 9 or 6 (at most
//       120 s), writes "state S total T downloaded D" and exits with S.
//   uninit DATA APPURL SAVE URL COUNT DLL
//       the wrapper with its file log in DATA: starts the engine DLL,
//       creates COUNT tasks of URL under SAVE, starts them, waits until each
//       runs, then stops the engine (UnInit ends the process).
#include "app/FileUtil.h"
#include "net/HttpClient.h"
#include "app/Log.h"
#include "app/StringUtil.h"
#include "net/engine/XLDownloaderHelper.h"
#include "base/Handles.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

void Line(const std::wstring& out, const std::string& text)
{
    const base::UniqueFileHandle file(CreateFileW(out.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    std::string line = text + "\n";
    DWORD written = 0;
    WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

int Drive(wchar_t** argv)
{
    const std::string config = WideToUtf8(argv[2]);
    const std::string save = WideToUtf8(argv[3]);
    const std::string file = WideToUtf8(argv[4]);
    const std::string url = WideToUtf8(argv[5]);
    int64_t id = _wtoi64(argv[6]);
    const std::wstring out = argv[7];

    XlEngineLibrary library;
    if (!library.Load(GetExeDir() + L"\\dk.dll")) return 40;
    const XlEngineFunctions& dk = *library.functions();
    XlInitParams init{"app", kXlVersion, config.c_str(), 1};
    if (dk.init(&init) != 0) return 41;
    if (id == 0) {
        XlCreateTaskParams create{save.c_str(), file.c_str(), url.c_str()};
        if (dk.create_p2sp_task(&create, &id) != 0) return 42;
    }
    Line(out, "id " + std::to_string(id));
    dk.set_task_token(id, "tt-child");
    if (dk.start_task(id) != 0) return 43;
    XlTaskState state = {};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        state = {};
        if (dk.get_task_state(id, &state) != 0) return 44;
        const uint8_t code = XlStateCode(state);
        if (code == kXlStateDone || code == kXlStateFailed || code == kXlStateStopped) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Line(out,
         "state " + std::to_string(XlStateCode(state)) + " total " + std::to_string(XlStateTotal(state)) +
             " downloaded " + std::to_string(XlStateDownloaded(state)));
    return XlStateCode(state);
}

int Uninit(wchar_t** argv)
{
    const std::wstring data = argv[2];
    SetLogDirectory(data);
    InitFileLogger(L"OVLog.log");

    XlDownloaderOptions options;
    options.dll_path = argv[7];
    options.data_folder = data;
    options.app_service = WideToUtf8(argv[3]);
    // Not the fixture's key: the test serves the child's requests unchecked.
    options.app_key = "child0key0of0its0own";
    options.app_id = L"app";
    options.device_info = [] { return XlDeviceInfo{"m", "v"}; };
    options.stop_bound_ms = 3000;
    XLDownloaderHelper::Init(options);
    if (const XlEngineFunctions* dk = XLDownloaderHelper::Engine()) {
        const std::string save = WideToUtf8(argv[4]);
        const std::string url = WideToUtf8(argv[5]);
        const int count = _wtoi(argv[6]);
        for (int i = 0; i < count; ++i) {
            const int64_t id = XLDownloaderHelper::GetTaskID(save, "file" + std::to_string(i) + ".bin", url);
            if (id == 0 || dk->start_task(id) != 0) return 50;
            XlTaskState state = {};
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            do {
                state = {};
                dk->get_task_state(id, &state);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            } while (XlStateDownloaded(state) == 0 && std::chrono::steady_clock::now() < deadline);
            if (XlStateCode(state) != kXlStateRunning) return 51;
        }
    }
    XLDownloaderHelper::UnInit();
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc >= 8 && std::wstring(argv[1]) == L"drive") return Drive(argv);
    if (argc >= 8 && std::wstring(argv[1]) == L"uninit") return Uninit(argv);
    return 2;
}
