/*
 * Collects the download engine's options from the program environment and the account module and
 * passes them to XLDownloaderHelper::Init. Paths and the application id are read once here, while
 * the device identity and the request signing go in as callbacks that do their work when called.
 */
#include "UI/main/MainDownloadEngine.h"

#include "UI/modules/AccountModule.h"
#include "app/PathUtil.h"
#include "UI/startup/ProgramEnvironment.h"
#include "BLL/RequestSigning.h"
#include "app/StringUtil.h"
#include "net/engine/XLDownloaderHelper.h"

namespace {

std::string Text(const wchar_t* value)
{
    return value ? WideToUtf8(value) : std::string();
}

}  // namespace

bool StartMainDownloadEngine()
{
    const ProgramEnvironment& env = CurrentProgramEnvironment();
    XlDownloaderOptions options;
    options.dll_path = JoinPath(env.programFolder, L"dk.dll");
    options.data_folder = env.dataFolder;
    options.app_service = env.services.appService;
    IAccountServerConfig* config = CAccountModule::Instance()->GetServerConfig();
    // Without a server configuration, or without this key in it, the application id is an empty
    // string and Init is still called.
    const wchar_t* appId = config ? config->GetValue(L"app_id_xl") : nullptr;
    options.app_id = appId ? appId : L"";
    options.device_info = [] {
        IAccountDeviceInfo* device = CAccountModule::Instance()->GetDeviceInfo();
        return XlDeviceInfo{device ? Text(device->GetMachineId()) : "", device ? Text(device->GetVersionInfo()) : ""};
    };
    options.sign = [](const async_http_client::Parameters& fields) { return SignQueryParams(fields); };
    return XLDownloaderHelper::Init(options);
}
