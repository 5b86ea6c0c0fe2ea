/*
 * Runs the program from start-up to shutdown on one call stack, with nearly every dependency taken
 * from the environment it is handed. A scope object first swaps the process-wide seams (disks,
 * clock, firmware, tool folders) for the environment's and puts the former ones back when the
 * run's function returns. Between those two points, services start in a fixed order, the
 * single-instance check and the installation check decide whether a main window is made, and one
 * shared shutdown path serves every outcome past registration. The animation of the current run is
 * shared through a file-level pointer that is valid only while that run holds the object.
 */
#include "UI/startup/ProgramStartup.h"

#include "UI/modules/AccountModule.h"
#include "UI/modules/AccountPageServices.h"
#include "UI/modules/CatchHelperDll.h"
#include "UI/modules/DumpCatchUpload.h"
#include "app/GlobalParamsMgr.h"
#include "app/Log.h"
#include "UI/main/MainDlg.h"
#include "app/ProductConstants.h"
#include "app/ProductSettings.h"
#include "UI/common/ProductSite.h"
#include "UI/startup/SetupLoading.h"
#include "app/SingleExe.h"
#include "app/StartupTrace.h"
#include "BLL/StaleWimMounts.h"
#include "app/StringUtil.h"
#include "app/startup/UiKitBootstrap.h"
#include "app/probes/SystemProbes.h"
#include "base/Com.h"
#include "base/Handles.h"
#include "disk/DiskSystem.h"
#include "disk/boot/Firmware.h"
#include "uikit/dialog/SDlgTipChina.h"
#include "kit/host/SApplication.h"
#include "app/FileUtil.h"
#include "disk/DeviceTree.h"
#include "disk/Formatting.h"
#include "net/CurlGlobalInit.h"

#include <ole2.h>

#include <memory>
#include <optional>
#include <string>

namespace {

// Borrowed, not owned: RunProgram's unique_ptr holds the object. It is null before a run's
// animation is made and again from shutdown on.
CSetupLoading* g_animation = nullptr;

// Returns null when the resource is missing or cannot be loaded, and the run goes on without the
// font. A non-null handle belongs to the caller, which must remove the font; RunProgram hands it
// to a UniqueMemoryFont for that.
HANDLE AddEmbeddedFont(HINSTANCE module)
{
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(200), L"RESDATA");
    if (!resource) return nullptr;
    HGLOBAL loaded = LoadResource(module, resource);
    void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) return nullptr;
    DWORD fonts = 0;
    const DWORD size = SizeofResource(module, resource);
    HANDLE font = AddFontMemResourceEx(data, size, nullptr, &fonts);
    // The system keeps a copy of the font's bytes while it is added.
    if (font) startup_trace::NoteHeld("embedded font", size);
    return font;
}

// Puts the environment's seams in place for the run and takes them away
// again afterwards.
class EnvironmentSeams {
public:
    explicit EnvironmentSeams(const ProgramEnvironment& env)
    {
        SetCurrentProgramEnvironment(env);
        SetServiceSettings(env.services);
        // The optional records that a swap took place, apart from what was there before: an empty
        // one means nothing to restore, while one holding a null pointer still makes the
        // destructor put that null back.
        if (env.diskSystem) previousDisk_ = disk::SetDiskSystem(env.diskSystem);
        // So that a test's disks answer the free space too.
        previousFreeBytes_ = SetDriveFreeBytesSource(DiskSystemFreeBytes);
        if (env.deviceTree) previousTree_ = disk::SetDeviceTree(env.deviceTree);
        if (env.localTime) {
            // No former clock is kept here, only the fact that one was set; the destructor
            // therefore goes back to nullptr, not to an earlier clock.
            disk::SetFormatClock(env.localTime);
            localTime_ = true;
        }
        if (env.firmware) previousFirmware_ = uefi::SetFirmware(env.firmware);
        previousFacts_ = SetMachineFacts(env.machine);
        previousClock_ = SetProgramClock(env.clock);
        if (env.urlOpener) previousOpener_ = SOUI::SetUrlOpener(env.urlOpener);
        const tool_locator::ToolFolders machine = tool_locator::MachineToolFolders();
        const tool_locator::ToolFolders& wanted = env.toolFolders;
        // The override is made only when at least one of the four folders differs from the
        // machine's own, so an environment that names the real folders runs without it.
        if (wanted.program != machine.program || wanted.system32 != machine.system32 ||
            wanted.sysWow64 != machine.sysWow64 || wanted.windows != machine.windows)
            tools_.emplace(wanted);
        if (!env.driveFolders.empty()) driveFolders_.emplace(WithProgramFoldersKept(env));
    }
    ~EnvironmentSeams()
    {
        // The two scoped overrides were made last and are ended first, before the seams beneath
        // them are put back.
        driveFolders_.reset();
        tools_.reset();
        SetProgramClock(previousClock_);
        SetMachineFacts(previousFacts_);
        SetDriveFreeBytesSource(std::move(previousFreeBytes_));
        if (previousOpener_) SOUI::SetUrlOpener(*previousOpener_);
        if (previousFirmware_) uefi::SetFirmware(*previousFirmware_);
        if (previousDisk_) disk::SetDiskSystem(*previousDisk_);
        if (previousTree_) disk::SetDeviceTree(*previousTree_);
        if (localTime_) disk::SetFormatClock(nullptr);
    }
    EnvironmentSeams(const EnvironmentSeams&) = delete;
    EnvironmentSeams& operator=(const EnvironmentSeams&) = delete;

private:
    std::optional<disk::IDiskSystem*> previousDisk_;
    DriveFreeBytesSource previousFreeBytes_;
    std::optional<disk::IDeviceTree*> previousTree_;
    bool localTime_ = false;
    std::optional<uefi::IFirmware*> previousFirmware_;
    MachineFacts previousFacts_;
    ProgramClock previousClock_;
    std::optional<SOUI::UrlOpener> previousOpener_;
    std::optional<tool_locator::ScopedToolFoldersForTesting> tools_;
    std::optional<path_seam::ScopedDriveFolders> driveFolders_;

    // The program's own folders stay where they are, whatever drive they
    // are on: only the workflows' drive roots move into the map's folders.
    static path_seam::DriveFolders WithProgramFoldersKept(const ProgramEnvironment& env)
    {
        path_seam::DriveFolders folders = env.driveFolders;
        wchar_t temp[MAX_PATH + 1] = {};
        // GetTempPathW returns 0 on failure and the needed size when the buffer is too small. Only
        // a length from 1 to MAX_PATH means that temp holds a path; otherwise the list below gets
        // an empty string, which is skipped.
        const DWORD tempLength = GetTempPathW(MAX_PATH + 1, temp);
        for (const std::wstring& folder :
             {env.programFolder, env.dataFolder, env.tempFolder,
              tempLength > 0 && tempLength <= MAX_PATH ? std::wstring(temp, tempLength) : std::wstring(),
              env.toolFolders.program, env.toolFolders.system32, env.toolFolders.sysWow64, env.toolFolders.windows})
            if (!folder.empty()) folders.kept.push_back(folder);
        return folders;
    }
};

}  // namespace

// When the query fails, the result goes back as constructed, so callers must look at ok before
// they use bytes.
DriveFreeBytes DiskSystemFreeBytes(const std::wstring& root)
{
    DriveFreeBytes result;
    ULARGE_INTEGER total = {}, totalFree = {};
    const std::string narrow = WideToUtf8(root);
    if (disk::DiskSystem().GetDiskFreeSpaceEx(narrow.c_str(), &total, &totalFree)) {
        result.bytes = totalFree.QuadPart;
        result.ok = true;
    }
    return result;
}

// The reference must not be kept past the run, whose animation is destroyed at shutdown. Without a
// run, the first call constructs the default controller, which also creates its pipe.
CSetupLoading& ProgramAnimation()
{
    return g_animation ? *g_animation : *CSetupLoading::Instance();
}

int RunProgram(const ProgramEnvironment& env, const std::wstring& commandLine)
{
    // Declared first so that it is destroyed last: the shutdown steps below, and the early return
    // after registration, still see the environment's seams.
    EnvironmentSeams seams(env);

    SetLogDirectory(JoinSettingsPath(env.programFolder, L"logs"));
    InitFileLogger(L"OVLog.log");
    startup_trace::Step("file log");
    ParseStartupAction(commandLine);
    startup_trace::Step("start-up action");

    if (GlobalParamsMgr::Instance().IsSuccessStart()) {
        // A copy, because env is const. The names and the wait are overwritten with the same
        // values that g_singleExe gets later, so both look for the same running instance.
        FirstStartEnvironment first = env.firstStart;
        first.mutexName = env.mutexName;
        first.mainWindowClass = env.windowClass;
        first.mainWindowTitle = env.windowTitle;
        first.singleInstanceWaitMs = env.singleInstanceWaitMs;
        // Returning here needs no teardown: apart from the seams, no object with a shutdown step
        // of its own has been made yet.
        if (!RunFirstStartRegistration(first)) return 0;
        startup_trace::Step("first-start registration");
    }

    RemoveStaleWimMounts(env.localMachine);
    startup_trace::Step("stale WIM mounts");
    base::UniqueMemoryFont font(AddEmbeddedFont(env.module));
    startup_trace::Step("embedded font");
    // On a thread of its own: the first request waits for it (libcurl's
    // own lock), the window does not.
    std::optional<net::CurlGlobalInit> curl;
    // Held in an optional, like OLE below, so that shutdown can end it at a chosen point and not
    // at the closing brace.
    curl.emplace();
    startup_trace::Step("libcurl");

    CAccountModule* account = CAccountModule::Instance();
    account->InitFromSettings(EnvironmentConfigIniPath(env), env.services);
    account->SetFeedbackSite(env.services);
    // The web-page dialogs (login, user centre, about, feedback) take their
    // addresses and services from the account module.
    CAccountPageServices pageServices;
    // The services object lives on this stack frame, so the registered pointer must be cleared
    // before the function returns.
    SetWkePageServices(&pageServices);
    startup_trace::Step("account module");

    SetDefaultLayoutUnitDp();
    startup_trace::Step("layout unit");

    auto* catchHelper = new CCatchHelperDll(env.programFolder);
    catchHelper->Release();
    CBLLDumpCatchUpload* uploader = nullptr;
    // If the helper does not load or offers no interface, uploader stays null and the run
    // continues without crash upload; the shutdown code tests for that.
    if (catchHelper->Load() && catchHelper->Interface()) {
        uploader = new CBLLDumpCatchUpload;
        if (IDumpCatchMgr* manager = catchHelper->Interface()->GetManager()) manager->SetObserver(uploader);
    }
    startup_trace::Step("crash capture");

    std::optional<base::OleInitialization> ole;
    ole.emplace();
    startup_trace::Step("OLE");
    // A folder deeper than MAX_PATH by its short form: the current directory
    // cannot be longer, and a child process started under one that is fails.
    SetCurrentDirectoryW((ToFittingPath(env.programFolder + L"\\")).c_str());
    startup_trace::Step("current directory");

    UiKitSession session;
    BootstrapUiKit(env.module, &session,
                   [](const char* step) { startup_trace::Step((std::string("UI kit: ") + step).c_str()); });

    // The names and the wait time have to be set before Init, which works with them.
    g_singleExe.SetMutexName(env.mutexName);
    g_singleExe.SetWindowClass(env.windowClass);
    g_singleExe.SetTitle(env.windowTitle);
    g_singleExe.SetWaitTime(env.singleInstanceWaitMs);

    int exitCode = 0;
    std::unique_ptr<CSetupLoading> animation;
    // When Init returns false, the whole block is skipped and control falls through to the shared
    // shutdown with exit code 0.
    if (g_singleExe.Init()) {
        startup_trace::Step("single instance");
        if (IsInstallComplete(env.dataFolder)) {
            startup_trace::Step("installation check");
            // While the main window is made, for its online page.
            OsCaptionPrefetch osCaption;
            animation = std::make_unique<CSetupLoading>(env.loading);
            // Published before Start, so that ProgramAnimation already gives this run's object,
            // not the default one, while the main window is made.
            g_animation = animation.get();
            // Blocks until the animation greets, ends or uses up its budget (5000 ms by default).
            // The result is ignored: a missing or failed animation does not stop the program from
            // starting.
            animation->Start();
            startup_trace::Step("start-up animation");
            CMainDlg* main = CMainDlg::GetInstance();
            startup_trace::Step("main window created");
            // Without an application object there is no message loop to run, and the exit code is
            // 0.
            exitCode = session.application ? session.application->Run(main->m_hWnd) : 0;
            CMainDlg::DestroyInstance();
        } else {
            SOUI::SDlgTipChina box(kProductTitle, L"检测到程序不完整，请重新下载安装！", L"", L"", L"下载软件",
                                   L"取消");
            // Only the result 1 opens the product site; any other answer just closes the program.
            // The exit code stays 0 either way.
            if (box.DoModal(nullptr) == 1) OpenProductSite(GetDesktopWindow());
        }
    }

    // Cleared before the account module is destroyed, because the page services draw on it.
    SetWkePageServices(nullptr);
    CAccountModule::DestroyInstance();
    TeardownUiKit(&session);
    // The font goes only after the UI kit is torn down, so that no window still draws with it; OLE
    // and libcurl follow, in reverse order of their start.
    font.reset();
    ole.reset();
    curl.reset();
    // The module is never unloaded and keeps the observer it was handed: it
    // is taken back first, or a crash in the last steps would be handed to a
    // deleted object.
    if (uploader && catchHelper->Interface())
        if (IDumpCatchMgr* manager = catchHelper->Interface()->GetManager()) manager->SetObserver(nullptr);
    delete catchHelper;
    delete uploader;
    // Cleared before the object is destroyed, so that ProgramAnimation cannot hand out a dangling
    // reference. The reset then closes the job, terminates an animation that is still running and
    // closes the pipe.
    g_animation = nullptr;
    animation.reset();
    // This call may not return, so any cleanup that must happen in every run belongs above it.
    if (env.stopDownloadEngine) env.stopDownloadEngine();
    g_singleExe.UnInit();
    return exitCode;
}
