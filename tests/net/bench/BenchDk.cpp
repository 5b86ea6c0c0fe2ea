// The engine benchmark's Windows side, for scripts/bench-dk.sh.
//
//   net_bench_dk download URL FOLDER FILE CONNECTIONS
//       fetches URL into FOLDER\FILE through dk.dll beside this program with
//       that many connections and prints
//       "bytes=N seconds=S peak_working_set=B state=X"
//   net_bench_dk md5 FILE
//       hashes FILE with Md5FileWithProgress and prints "bytes=N seconds=S md5=H"
//
// Exit code 0 when the download ended in state 8 (or the hash was made).
#include "app/FileUtil.h"
#include "app/StringUtil.h"
#include "net/XlEngineLibrary.h"
#include "base/Handles.h"

#include <windows.h>
#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

// The peak is that of the whole process since it started, engine included. The structure starts
// zeroed, so a query that fails gives 0.
size_t PeakWorkingSet()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PeakWorkingSetSize;
}

// Makes the engine's calls in the order they depend on each other: knobs, load, init, create,
// token, start, poll, uninit. The return code tells the step that failed: 3 load, 4 init, 5
// create, 6 start, and 1 for a download that ended as failed.
int Download(wchar_t** argv)
{
    const std::string url = WideToUtf8(argv[2]);
    const std::wstring folder = argv[3];
    const std::string file = WideToUtf8(argv[4]);
    const std::wstring config = folder + L"\\bench_conf";
    // Only the last folder of a path is created by this call, so FOLDER itself must exist already.
    // A bench_conf left by an earlier run is used again.
    CreateDirectoryW(config.c_str(), nullptr);
    const std::string knobs = "{\"connections\":" + std::to_string(_wtoi(argv[5])) + "}";
    {
        // The inner block closes the file before the engine is loaded. It is opened with no
        // sharing, so nobody else could read the knobs while the handle is open.
        const base::UniqueFileHandle k(CreateFileW((config + L"\\dk.standin.json").c_str(), GENERIC_WRITE, 0, nullptr,
                                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD written = 0;
        WriteFile(k.get(), knobs.data(), static_cast<DWORD>(knobs.size()), &written, nullptr);
    }

    XlEngineLibrary library;
    if (!library.Load(GetExeDir() + L"\\dk.dll")) return 3;
    const XlEngineFunctions& dk = *library.functions();
    const std::string configUtf8 = WideToUtf8(config);
    XlInitParams init{"bench", "1.2.3", configUtf8.c_str(), 1};
    if (dk.init(&init) != 0) return 4;
    const std::string save = WideToUtf8(folder);
    XlCreateTaskParams create{save.c_str(), file.c_str(), url.c_str()};
    int64_t id = 0;
    if (dk.create_p2sp_task(&create, &id) != 0) return 5;
    dk.set_task_token(id, "bench");
    // The clock starts after load, init and create, so the time covers the transfer alone, plus at
    // most about one 20 ms pause of the poll.
    const auto began = std::chrono::steady_clock::now();
    if (dk.start_task(id) != 0) return 6;
    XlTaskState state = {};
    for (;;) {
        state = {};
        dk.get_task_state(id, &state);
        if (XlStateCode(state) == kXlStateDone || XlStateCode(state) == kXlStateFailed) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("bytes=%llu seconds=%.3f peak_working_set=%llu state=%u\n",
                static_cast<unsigned long long>(XlStateDownloaded(state)), seconds,
                static_cast<unsigned long long>(PeakWorkingSet()), XlStateCode(state));
    dk.uninit();
    return XlStateCode(state) == kXlStateDone ? 0 : 1;
}

// The byte count printed is the last progress value the callback was given; if it is never called,
// the line says bytes=0.
int Md5(wchar_t** argv)
{
    const auto began = std::chrono::steady_clock::now();
    std::string hex;
    int64_t bytes = 0;
    if (!Md5FileWithProgress(argv[2], hex, [&bytes](int64_t done, int64_t) {
            bytes = done;
            return true;
        }))
        return 1;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("bytes=%lld seconds=%.3f md5=%s\n", static_cast<long long>(bytes), seconds, hex.c_str());
    return 0;
}

}  // namespace

// The argument count includes the program's name and the mode, hence 6 for download and 3 for md5.
// Any other count or mode prints the usage and returns 2.
int wmain(int argc, wchar_t** argv)
{
    if (argc == 6 && std::wstring(argv[1]) == L"download") return Download(argv);
    if (argc == 3 && std::wstring(argv[1]) == L"md5") return Md5(argv);
    std::fprintf(stderr, "usage: net_bench_dk download URL FOLDER FILE CONNECTIONS | md5 FILE\n");
    return 2;
}
