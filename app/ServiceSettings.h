// Where the maker's web services are and the secrets they share with the
// program: every base URL, the signing salt, the application key, the hosts
// that may see the download token, the network probe, the pages the program
// opens and the CA file.
//
// The built-in defaults configure nothing; an optional service.ini in the
// program folder (section [Service], read only, never created) fills in a
// deployment's values. A feature whose address, salt or key is empty sends
// nothing and reports a network failure. Start-up reads the file once and
// hands the result over with SetServiceSettings; tests set their own.
//
// The salt and the key are secrets: nothing may write them to a log.
#pragma once

#include <string>
#include <vector>

struct ServiceSettings {
    // Base URLs (UTF-8), each ending in "/" when configured.
    std::string webService;       // catalogue, tool list, driver list, video advert
    std::string resourceService;  // reinstall resources
    std::string appService;       // download-engine tokens
    std::string logService;       // download logs, crash reports, usage reporter
    std::string accountSite;
    std::string manageSite;
    std::string feedbackSite;
    std::string cmsService;
    std::string advertService;

    // Pages opened in the user's browser.
    std::string productPage;
    std::string tutorialPage;
    std::string helpPage;  // the support site's help centre

    std::string signingSalt;     // 28 letters and digits
    std::string applicationKey;  // 20 letters and digits

    // Hosts (no port) to which "X-Korrin-Token" may go, over https only.
    // Without a TokenHosts line in service.ini: the hosts of the https base
    // URLs above; an empty line: no host at all.
    std::vector<std::string> tokenHosts;

    std::string probeUrl;            // the network probe's plain-HTTP page
    long probeLimitMs = 10000;       // the probe's whole transfer
    long driverListLimitMs = 60000;  // the driver-list request's whole transfer
    // A reinstall download (engine task or HTTP transfer) whose size has not
    // grown for this long counts as a failed attempt.
    long downloadStallLimitMs = 600000;
    // How long the engine is told to stop a task that still runs before the
    // attempt counts as failed.
    long engineStopLimitMs = 60000;
    // Each reinstall-resource request's whole transfer.
    long resourceLimitMs = 30000;
    // The most bytes of one reply body the program holds in memory (the
    // services' JSON, the pages' lists); past it the transfer stops. Files
    // go to disk as they arrive and have no such bound.
    long replyLimitBytes = 8388608;

    std::string caFile;  // PEM file of trusted roots (UTF-8 path); empty: the system store
};

// The built-in values.
ServiceSettings DefaultServiceSettings();
// The defaults overridden by <programFolder>\service.ini when it exists.
ServiceSettings LoadServiceSettings(const std::wstring& programFolder);
// The same from a named file (a missing file gives the defaults).
ServiceSettings LoadServiceSettingsFile(const std::wstring& iniPath);

// The process-wide settings (a copy, safe on any thread); the defaults until
// SetServiceSettings is called.
ServiceSettings CurrentServiceSettings();
void SetServiceSettings(const ServiceSettings& settings);

// The distinct hosts of the https base URLs, the token's default host list.
std::vector<std::string> HostsOfHttpsServices(const ServiceSettings& settings);

// The host of an absolute URL, lower-cased, without user info, port or
// brackets; empty when the URL has no usable authority.
std::string UrlHost(const std::string& url);
// Whether a request to `url` may carry the download token: only over https
// and only to a host in settings.tokenHosts (compared without letter case).
// Every request that sends the token asks this one function.
bool MaySendToken(const ServiceSettings& settings, const std::string& url);
