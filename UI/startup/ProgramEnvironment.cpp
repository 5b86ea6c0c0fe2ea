/*
 * Builds the Windows environment of a run and holds the one environment the process works with.
 * CurrentProgramEnvironment makes the Windows one on first use unless SetCurrentProgramEnvironment
 * has stored another. The lock covers the lookup and the replacement, not the use of the returned
 * reference: storing a new environment destroys the old one, so no reference to it may be in use
 * by then.
 */
#include "UI/startup/ProgramEnvironment.h"

#include "app/FileUtil.h"
#include "app/ProductConstants.h"
#include "app/ProductSettings.h"
#include "app/StringUtil.h"
#include "app/startup/UiKitBootstrap.h"
#include "net/engine/XLDownloaderHelper.h"

#include <memory>
#include <mutex>

namespace {

std::mutex g_envLock;
std::unique_ptr<ProgramEnvironment> g_current;

}  // namespace

ProgramEnvironment WindowsProgramEnvironment(HINSTANCE module)
{
    ProgramEnvironment env;
    env.module = module;
    env.programFolder = GetExeDir();
    env.dataFolder = GetProgramDataFolder();
    env.services = LoadServiceSettings(env.programFolder);
    env.toolFolders = tool_locator::MachineToolFolders();
    env.mutexName = kSingleInstanceMutex;
    env.windowClass = kHostWindowClass;
    env.windowTitle = kProductTitle;
    env.firstStart = DefaultFirstStartEnvironment();
    // Has to follow both the loading of the services and the assignment to firstStart, which would
    // overwrite it.
    env.firstStart.productPage = Utf8ToWide(env.services.productPage);
    env.enumNetworkAdapters = [](std::vector<NetAdapterInfo>& adapters) { return EnumNetworkAdapters(adapters); };
    env.stopDownloadEngine = [] { XLDownloaderHelper::UnInit(); };
    return env;
}

const ProgramEnvironment& CurrentProgramEnvironment()
{
    std::lock_guard<std::mutex> lock(g_envLock);
    // Built while the lock is held, so nothing that runs here may ask for the current environment:
    // std::mutex is not recursive.
    if (!g_current)
        g_current = std::make_unique<ProgramEnvironment>(WindowsProgramEnvironment(GetModuleHandleW(nullptr)));
    return *g_current;
}

void SetCurrentProgramEnvironment(const ProgramEnvironment& env)
{
    std::lock_guard<std::mutex> lock(g_envLock);
    g_current = std::make_unique<ProgramEnvironment>(env);
}

std::wstring EnvironmentConfigIniPath(const ProgramEnvironment& env)
{
    return JoinSettingsPath(env.dataFolder, kConfigIniName);
}

uint32_t EnvironmentNetworkAdapters(std::vector<NetAdapterInfo>& adapters)
{
    const auto& enumerate = CurrentProgramEnvironment().enumNetworkAdapters;
    return enumerate ? enumerate(adapters) : EnumNetworkAdapters(adapters);
}
