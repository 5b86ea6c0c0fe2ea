// The success dialog of a first start after a reinstall, as the whole
// program shows it: the start-up function with a scratch environment and
// the command line "/success". No web service is set, so the advert page
// fails and the two recommendations show; once they do, argv[1] gets the
// rectangles (screen coordinates, one "name l t r b" a line) and the dialog
// stays open until the script ends the process.
#include <windows.h>

#include <cstdio>
#include <string>

#include "UI/dialogs/DlgSuccess.h"
#include "app/FileUtil.h"
#include "UI/main/MainDlg.h"
#include "app/PathUtil.h"
#include "UI/startup/ProgramStartup.h"
#include "tests/uikit/shot/ShotProgram.h"
#include "base/Handles.h"
#include "kit/host/ModalDialogHook.h"

namespace {

std::wstring g_readyPath;

class ReadyWriter : public SOUI::IModalDialogObserver {
public:
    bool OnModalDialog(SOUI::ModalDialog& dialog) override
    {
        auto* dlg = dynamic_cast<SOUI::SDlgSuccess*>(dialog.Host());
        if (!dlg) {
            dialog.End(2);
            return false;
        }
        SOUI::SWindow* ad1 = dlg->FindChildByName(L"btn_ad1");
        if (!ad1 || !ad1->IsVisible(true)) return true;
        dlg->UpdateLayout();
        FILE* f = _wfopen(g_readyPath.c_str(), L"w");
        if (!f) return false;
        if (CMainDlg* main = CMainDlg::Existing()) shot::WriteWindowRect(f, "main", main->m_hWnd);
        shot::WriteWindowRect(f, "dialog", dlg->m_hWnd);
        for (const auto& [name, control] : {std::pair{"ad1", L"btn_ad1"}, std::pair{"ad2", L"btn_ad2"},
                                            std::pair{"ok", L"btn_ok"}, std::pair{"title", L"text_title"}})
            shot::WriteRect(f, name, dlg->m_hWnd, dlg->FindChildByName(control));
        fputs("ready\n", f);
        fclose(f);
        return false;
    }
};

bool MakeFolder(const std::wstring& path)
{
    return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) return 2;
    g_readyPath = argv[1];

    // A scratch program folder with the modules beside this program, a data
    // folder with an empty config.ini, a scratch registry root.
    std::wstring bin;
    if (!GetModuleDir(bin)) return 3;
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    // One fixed name: the shot's prefix is its own, one run at a time, and
    // the script ends the process before it could clean up.
    const std::wstring unique = L"ovshot-success";
    const std::wstring root = std::wstring(temp) + unique;
    const std::wstring program = root + L"\\program", data = root + L"\\data";
    for (const std::wstring& dir : {root, program, data, root + L"\\Desktop", root + L"\\Programs"})
        if (!MakeFolder(dir)) return 4;
    for (const wchar_t* dll : {L"adv.dll", L"catchhelper.dll", L"KrHotPlug.dll", L"dk.dll"})
        if (!CopyFileW((bin + dll).c_str(), (program + L"\\" + dll).c_str(), FALSE)) return 5;
    base::UniqueFileHandle config(CreateFileW((data + L"\\config.ini").c_str(), GENERIC_WRITE, 0, nullptr,
                                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!config) return 6;
    config.reset();
    SetEnvironmentVariableW(L"OV_STANDIN_DIR", root.c_str());
    HKEY opened = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, (L"Software\\OVSysRefitTests\\" + unique).c_str(), 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &opened, nullptr) != ERROR_SUCCESS)
        return 7;
    base::UniqueRegKey machine(opened);

    ProgramEnvironment env;
    env.module = GetModuleHandleW(nullptr);
    env.programFolder = program;
    env.dataFolder = data;
    env.localMachine = machine.get();
    env.currentUser = machine.get();
    env.toolFolders = tool_locator::MakeToolFolders(L"", program);
    env.mutexName = L"MUTEX_" + unique;
    env.windowClass = L"MainClsOVSysRefit";
    env.windowTitle = L"Osvin一键系统重装(联运版)";
    env.loading.pipeName = L"\\\\.\\pipe\\" + unique;
    env.loading.jobName = unique + L"Loading";
    FirstStartEnvironment& first = env.firstStart;
    first.programFolder = program;
    first.configIniPath = data + L"\\config.ini";
    first.localMachine = machine.get();
    first.classesRoot = machine.get();
    first.currentUser = machine.get();
    first.buildNumber = 19045;
    first.commonDesktopFolder = root + L"\\Desktop\\";
    first.commonProgramsFolder = root + L"\\Programs\\";
    first.netsh.exePath = root + L"\\netsh.exe";  // none: the firewall rules are skipped
    first.desktop.timeoutMs = 0;
    env.urlOpener = [](HWND, const std::wstring&) { return true; };
    env.enumNetworkAdapters = [](std::vector<NetAdapterInfo>& adapters) {
        NetAdapterInfo adapter;
        adapter.description = L"Loopback Ethernet";
        adapters.push_back(adapter);
        return 0u;
    };

    ReadyWriter writer;
    SOUI::SetModalDialogObserverForTesting(&writer);
    return RunProgram(env, L"/success");
}
