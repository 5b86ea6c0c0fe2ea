// winsock2.h must come before windows.h, and curl's headers pull it in.
#include <winsock2.h>

// A program that runs one transfer of the download core, for the test that
// kills it half-way; its arguments are UTF-16 on the command line:
//
//   resource WORK URL FILE SIZE MD5   the resource "boot" into WORK\pe\FILE
//   image WORK URL SUFFIX SIZE MD5    the image over HTTP into WORK\image
//
// It talks to the service the test's environment names (the CA file of
// OV_TEST_CA_FILE), with the account's "downloadUA" of OV_TEST_DOWNLOAD_UA,
// and exits 0 when the file is in place, 1 otherwise.
#include "UI/renew/DownloadCore.h"
#include "UI/renew/DownloadProfile.h"
#include "BLL/ServiceAccount.h"
#include "app/ServiceSettings.h"
#include "app/TaskScheduler.h"
#include "base/TextConvert.h"
#include "net/TlsTrust.h"

#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

class Reporter : public IDownloadReporter {
public:
    void ReportFailure(const DownloadFailureReport&) override {}
};

std::string Arg(wchar_t* text)
{
    return base::Utf8FromWide(text);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 7) return 2;
    if (const char* ca = std::getenv("OV_TEST_CA_FILE")) async_http_client::SetTrustedCaFile(ca);
    SetServiceSettings(DefaultServiceSettings());
    const char* ua = std::getenv("OV_TEST_DOWNLOAD_UA");
    ServiceAccount account;
    account.machineId = [] { return std::wstring(L"0f1e2d3c4b5a69788796a5b4c3d2e1f0"); };
    account.versionInfo = [] { return std::wstring(L"3.5.0.0_198"); };
    const std::wstring agent = base::WideFromUtf8(ua ? ua : "");
    account.serverValue = [agent](const std::wstring& key) { return key == L"downloadUA" ? agent : std::wstring(); };
    SetServiceAccount(account);
    const std::wstring work = argv[2];
    Reporter reporter;
    DownloadCounters counters;
    DownloadCore core(UDiskDownloadProfile(), reporter, counters, std::make_shared<task_scheduler::Context>());
    DownloadOutcome outcome = DownloadOutcome::kFailed;
    if (std::wstring(argv[1]) == L"resource") {
        RenewResourceInfo r{"boot", Arg(argv[3]), Arg(argv[4]), _wtoi64(argv[5]), Arg(argv[6])};
        outcome = core.DownloadResources({{r.name, r}}, ResourceFolders{work, work});
    } else {
        SystemImageMirror image;
        image.mirror_url = Arg(argv[3]);
        image.mirror_suffix = Arg(argv[4]);
        image.mirror_size = _wtoi64(argv[5]);
        image.mirror_md5 = Arg(argv[6]);
        outcome = core.DownloadImageOverHttp(image, work + L"\\image");
    }
    return outcome == DownloadOutcome::kDone ? 0 : 1;
}
