// A program that sets a crash filter of its own, as a test's main does,
// registers the crash uploader with the crash-capture stand-in beside it and
// then crashes on a worker thread.
//   ui_crash_child.exe <config.ini> <log service base> <account site>
// Beside config.ini it writes expected.txt (the account module's values),
// box.txt (title|system|texts of the box the uploader showed) and, from its
// own filter, filter.txt (the name of the module that faulted).
#include "UI/modules/AccountModule.h"
#include "tests/UI/children/BoxToFile.h"
#include "UI/modules/DumpCatchInterfaces.h"
#include "UI/modules/DumpCatchUpload.h"
#include "app/ServiceSettings.h"
#include "app/StringUtil.h"
#include "base/ModuleLoad.h"

#include <windows.h>

#include <string>

namespace {

std::wstring Folder(const std::wstring& path)
{
    return path.substr(0, path.find_last_of(L'\\'));
}

std::wstring g_filterFile;

LONG WINAPI OwnFilter(EXCEPTION_POINTERS* pointers)
{
    wchar_t module[MAX_PATH] = L"?";
    HMODULE base = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCWSTR>(pointers->ExceptionRecord->ExceptionAddress), &base))
        GetModuleFileNameW(base, module, MAX_PATH);
    child_support::WriteFileText(g_filterFile, WideToUtf8(module));
    return EXCEPTION_EXECUTE_HANDLER;
}

DWORD WINAPI Crash(void*)
{
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 4) return 2;
    const std::wstring config = argv[1];
    const std::wstring folder = Folder(config);
    g_filterFile = folder + L"\\filter.txt";
    SetUnhandledExceptionFilter(OwnFilter);
    CAccountModule* account = CAccountModule::Instance();
    if (!account->Init(L"OVSysRefitTeluroLy", config, L"350", L"098", L"198", L"AbCdEfGhIj0123456789", argv[3],
                       L"http://127.0.0.1:9/mgmt/", L"http://127.0.0.1:9/page/", L"198350000", L"AbCdEfGhIj0123456789",
                       L"", L"", L"", L""))
        return 3;
    IAccountDeviceInfo* device = account->GetDeviceInfo();
    child_support::WriteFileText(folder + L"\\expected.txt",
                                 "mcode=" + WideToUtf8(device->GetMachineId()) +
                                     "\nuid=" + WideToUtf8(account->GetUser()->GetUserId()) +
                                     "\nvform=" + WideToUtf8(device->GetVersionInfo()) + "\n");
    ov_test::DialogAnswers answers(30000);
    child_support::AnswerBoxIntoFile(answers, L"提示", folder + L"\\box.txt");

    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring module = Folder(self) + L"\\catchhelper.dll";
    // Loaded for the rest of the child's life.
    HMODULE catchHelper = base::LoadModuleByPath(base::Subsystem::ui, module).release();
    if (!catchHelper) return 4;
    const auto getExport =
        base::FindExport<GetDumpCatchExportFn>(base::Subsystem::ui, catchHelper, kDumpCatchExportName);
    IDumpCatchExport* iface = getExport ? getExport() : nullptr;
    if (!iface) return 5;
    ServiceSettings settings = CurrentServiceSettings();
    settings.logService = WideToUtf8(argv[2]);
    SetServiceSettings(settings);
    static CBLLDumpCatchUpload upload;
    iface->GetManager()->SetObserver(&upload);

    HANDLE thread = CreateThread(nullptr, 0, Crash, nullptr, 0, nullptr);
    WaitForSingleObject(thread, 30000);
    return 6;
}
