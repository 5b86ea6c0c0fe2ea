#include "net/NetworkProbe.h"

#include "net/HttpClient.h"
#include "app/ServiceSettings.h"

namespace {
constexpr long kProbeConnectTimeoutMs = 3000;
}

bool IsNetworkAvailable(std::function<bool()> shouldAbort)
{
    const ServiceSettings settings = CurrentServiceSettings();
    if (settings.probeUrl.empty()) return false;
    async_http_client::HttpClient client(settings.probeUrl);
    client.SetConnectTimeout(kProbeConnectTimeoutMs);
    client.SetTotalTimeout(settings.probeLimitMs);
    if (shouldAbort) client.SetAbortCheck(std::move(shouldAbort));
    // The portal's page is read and dropped: only the transfer's end counts,
    // and however long the page, none of it is held.
    return client.GetToCallback({}, [](const char*, size_t) { return true; }).curl_code == 0;
}
