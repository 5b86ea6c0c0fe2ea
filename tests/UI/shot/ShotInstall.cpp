/*
 * Lays out a scratch installation for the screenshot programs and builds the environment that runs
 * it. The install step fills the program and data folders, the caller then writes service.ini, and
 * only after that can the environment be built, since it loads that file at once. The observer
 * answers start-up boxes while the program runs.
 */
#include "tests/UI/shot/ShotInstall.h"

#include "app/ServiceSettings.h"
#include "tests/fakes/ToolCopy.h"
#include "tests/service/TestService.h"

#include <windows.h>

namespace shot {

void InstallProgram(const ov_test::ScratchDir& program, const ov_test::ScratchDir& data)
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring bin(self);
    // Cuts the file name but keeps the backslash, so a DLL name can be appended directly:
    // "C:\out\shot.exe" becomes "C:\out\".
    bin.resize(bin.find_last_of(L'\\') + 1);
    for (const wchar_t* dll : {L"adv.dll", L"catchhelper.dll", L"KrHotPlug.dll", L"dk.dll"})
        CopyFileW((bin + dll).c_str(), program.Join(dll).c_str(), FALSE);
    for (const wchar_t* exe : {L"KrSetupLoading.exe", L"KrUp.exe"})
        CopyFileW(ov_test::BuiltFakePath(exe).c_str(), program.Join(exe).c_str(), FALSE);
    ov_test::WriteFileBytes(data.Join(L"config.ini"), "");
}

std::string VipServerIniWithFixtureDownloads()
{
    const nlohmann::json fixture = test_service::Fixture();
    // A key absent from the fixture yields an empty value, so both lines are still written.
    return "[Server]\r\nConfigLoaded=0\r\ndownloadUA=" + fixture.value("downloadUA", "") +
        "\r\ndownloadToken=" + fixture.value("downloadToken", "") + "\r\n";
}

ProgramEnvironment InstalledEnvironment(const ov_test::ScratchDir& program, const ov_test::ScratchDir& data,
                                        const ov_test::ScratchDir& temp, const ov_test::ScratchRegistryKey& machine,
                                        const ov_test::ScratchRegistryKey& user, const std::wstring& tag)
{
    ProgramEnvironment env;
    env.module = GetModuleHandleW(nullptr);
    env.programFolder = program.Path();
    env.dataFolder = data.Path();
    env.localMachine = machine.Handle();
    env.currentUser = user.Handle();
    env.services = LoadServiceSettingsFile(program.Join(L"service.ini"));
    // Drawn once, so the mutex, pipe and job names of one run share the same unique part.
    const std::wstring unique = ov_test::UniqueName(tag);
    env.mutexName = L"MUTEX_" + unique;
    env.windowClass = L"MainClsOVSysRefit";
    env.windowTitle = L"Osvin一键系统重装(联运版)";
    env.loading.pipeName = L"\\\\.\\pipe\\" + unique;
    env.loading.jobName = unique + L"Loading";
    env.tempFolder = temp.Path();
    env.urlOpener = [](HWND, const std::wstring&) { return true; };
    env.enumNetworkAdapters = [](std::vector<NetAdapterInfo>&) { return 0u; };
    return env;
}

bool WelcomeAnswer::OnModalDialog(SOUI::ModalDialog& dialog)
{
    // A system box is ended with a result code, while other dialogs get their confirm button
    // pressed by name.
    if (dialog.Info().systemBox)
        dialog.End(IDOK);
    else
        dialog.Press(L"btn_confirm");
    return false;
}

}  // namespace shot
