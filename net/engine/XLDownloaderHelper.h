// The P2SP download engine wrapper: starts the engine (Init), obtains the
// tokens it needs from the application service and creates or takes over
// the task of one file (GetTaskID), and stops the engine at exit (UnInit).
// The workflows drive a task with the engine's own functions (Engine()).
//
// Notes on the ends of the process:
// - EXIT POINT UnInit: stops the unfinished tasks (bounded), stops the
//   engine, flushes the file log and ends the process with exit code 0,
//   also when stopping the engine failed.
//
// Calls of GetTaskID must not overlap (one process-wide login token).
#pragma once

#include "net/QueryEncoding.h"
#include "net/XlEngineLibrary.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct XlDeviceInfo {
    std::string machine_id;           // m_id
    std::string version_information;  // the account module's version text
};

// Every member left empty takes the program's own source.
struct XlDownloaderOptions {
    std::wstring dll_path;     // full path of dk.dll; empty: the program folder's
    std::wstring data_folder;  // holds xldk.dat and "xldl_conf"; empty: the ProgramData folder
    std::string app_service;   // base URL of the application service, ending in "/"
                               // (empty: the service settings' AppService)
    std::string app_key;       // the key the token requests are signed with
                               // (empty: the service settings' ApplicationKey)
    std::wstring app_id;       // empty: the account module's server setting "app_id_xl"
    // m_id and version_information; empty: the account module's device facts.
    std::function<XlDeviceInfo()> device_info;
    // The query-form signature over a request's fields; empty: the query-form
    // signature with app_key.
    std::function<std::string(const async_http_client::Parameters&)> sign;
    // One nonce per GetTaskID call; empty: MakeNonceString.
    std::function<std::string()> make_nonce;
    unsigned stop_bound_ms = 5000;  // how long UnInit keeps stopping tasks
};

inline constexpr char kXlLoginTokenPath[] = "XunLeiOpen/getLoginToken";
inline constexpr char kXlDownloadTokenPath[] = "XunLeiOpen/getDownloadToken";
inline constexpr char kXlVersion[] = "1.2.3";
inline constexpr wchar_t kXlConfigFolderName[] = L"xldl_conf";

class XLDownloaderHelper {
public:
    // Loads the engine and starts it; false (logged) when the library or an
    // export is missing (code -1) or xl_dl_init fails (its code).
    static bool Init(const XlDownloaderOptions& options);
    // The engine task for one file, 0 after a failure (logged). Without an
    // application service or key nothing is requested.
    static int64_t GetTaskID(const std::string& saveDir, const std::string& fileName, const std::string& url);
    // Does not return: the process ends with exit code 0.
    [[noreturn]] static void UnInit();

    // The engine's functions once loaded, else null.
    static const XlEngineFunctions* Engine();
    // The cached login token (empty until the first one arrived).
    static std::string CachedLoginToken();
    // The folder that holds the task table since Init (empty before).
    static std::wstring DataFolder();

    // Tests only: stops the engine (xl_dl_uninit) without ending the
    // process, lets the library go and forgets the options and the cached
    // token, as a fresh process has them.
    static void ResetForTests();
};

// CreateDirectoryW on the UTF-16 form; the last error of that call survives.
bool CreateDirectoryUtf8(const std::string& path);
bool PathExistsUtf8(const std::string& path);
// The text in the ANSI code page.
std::string WideViewToAnsi(std::wstring_view text);
