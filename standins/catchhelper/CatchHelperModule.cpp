// Stand-in of the crash-capture module. Once the manager has an observer, an
// unhandled-exception filter catches a crash on any thread and, on that
// thread, hands the observer SetInfo and then OnCrash, then hands the crash
// on to the filter that was in force before ours (a test's main names the
// faulting module and offset there); with none, the process ends with the
// exception's code. Never while the process exits. The program takes its
// observer back (null) before it deletes it; the filter that was in force
// before the first observer is then put back.
// Knobs (catchhelper.standin.json): "vform", "uid", "mcode" for SetInfo,
// "text" for OnCrash (default "standin dump").
// Log (catchhelper.standin.log): one JSON line per call.
#include "UI/modules/DumpCatchInterfaces.h"
#include "standins/common/StandinFiles.h"

#include <windows.h>

#include <atomic>
#include <type_traits>

namespace {

constexpr wchar_t kName[] = L"catchhelper";

std::atomic<CDumpCatchObserverBase*> g_observer{nullptr};
std::atomic<bool> g_exiting{false};
// The process's filter before ours, while ours is in force.
std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> g_previousFilter{nullptr};
bool g_filterSet = false;

bool ProcessExiting()
{
    if (g_exiting.load()) return true;
    using ShutdownFn = BOOLEAN(NTAPI*)();
    static const auto inProgress = reinterpret_cast<ShutdownFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlDllShutdownInProgress")));
    return inProgress && inProgress();
}

LONG WINAPI OnUnhandled(EXCEPTION_POINTERS* pointers)
{
    CDumpCatchObserverBase* observer = g_observer.load();
    if (!observer || ProcessExiting()) return EXCEPTION_CONTINUE_SEARCH;
    const DWORD code = pointers && pointers->ExceptionRecord ? pointers->ExceptionRecord->ExceptionCode : 0;
    standin::LogJson(kName, {{"call", "crash"}, {"code", code}, {"thread", ::GetCurrentThreadId()}});
    const std::string vform = standin::KnobText(kName, "vform", "standin-vform");
    const std::string uid = standin::KnobText(kName, "uid", "standin-uid");
    const std::string mcode = standin::KnobText(kName, "mcode", "standin-mcode");
    observer->SetInfo(vform.c_str(), uid.c_str(), mcode.c_str());
    standin::LogJson(kName, {{"call", "SetInfo"}, {"args", {vform, uid, mcode}}});
    const std::string text = standin::KnobText(kName, "text", "standin dump");
    const int result = observer->OnCrash(pointers, text.c_str());
    standin::LogJson(kName, {{"call", "OnCrash"}, {"args", {text}}, {"result", result}});
    if (const LPTOP_LEVEL_EXCEPTION_FILTER previous = g_previousFilter) return previous(pointers);
    return EXCEPTION_EXECUTE_HANDLER;
}

class Manager final : public IDumpCatchMgr {
public:
    void SetObserver(CDumpCatchObserverBase* observer) override
    {
        g_observer = observer;
        if (observer && !g_filterSet) {
            g_previousFilter = ::SetUnhandledExceptionFilter(OnUnhandled);
            g_filterSet = true;
        } else if (!observer && g_filterSet) {
            ::SetUnhandledExceptionFilter(g_previousFilter);
            g_filterSet = false;
        }
        standin::LogJson(kName, {{"call", "SetObserver"}, {"set", observer != nullptr}});
    }
};

class Export final : public IDumpCatchExport {
public:
    IDumpCatchMgr* GetManager() override { return &manager_; }

private:
    Manager manager_;
};

Export g_export;

}  // namespace

extern "C" __declspec(dllexport) IDumpCatchExport* getBLLDumpCatchMgrExportInterface()
{
    standin::LogJson(kName, {{"call", "export"}});
    return &g_export;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_DETACH) g_exiting = true;
    return TRUE;
}

static_assert(std::is_same_v<decltype(&getBLLDumpCatchMgrExportInterface), GetDumpCatchExportFn>);
