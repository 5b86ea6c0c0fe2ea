// Stand-in of the account module. Files, all in the folder of the config.ini
// the program names (the module's own folder until then):
//   vip_local.ini  [Local]   the program's local settings, read and written;
//                            "UserJsonOverride" answers GetUserJsonOverride
//   vip_server.ini [Server]  the server settings, read only; keys LatestVersion,
//                            AccountEnabled, ProductSite, BottomAdEnabled,
//                            ReportSwitch, PluginInfo, HeadImageUrl, ConfigLoaded
//                            and any key read with GetValue
// Server settings can also come from the local service emulator: once a
// management site is set, LoadServerConfig asks "<site>standin/config" for
// "Key=Value" lines, which then take the place of the file's values (the
// file still answers the keys the emulator does not give). When the emulator
// cannot be reached, the file alone answers.
//   vip_events.log           one line per usage event, customer-service call
//                            and logout
// The signed-in state, from [Local] of vip_local.ini, read again each time
// the program names its config.ini:
//   Login=device (the default)  signed in as this device, kind "8"
//   Login=user                  signed in as a user, kind LoginKind ("2"
//                               unless set), id "standin-user"
//   Login=nobody                nobody signed in, not even after AutoLogin
//   PendingError=<code>         VerifyLogin reports that code (0: none)
//   LoginResult=<code>          when the login page opens (SetLoginScene "0"),
//                               the window of the last SetMainWindow gets the
//                               outcome posted: 1 signs the user in and posts
//                               31024 (1, 0); another code posts 31028 (0, code)
// SetMainWindow posts 31024 (1 when someone is signed in, 0) to the window.
#include "UI/modules/AccountInterfaces.h"

#include <bcrypt.h>
#include <shlwapi.h>
#include "base/Handles.h"
#include "base/TextConvert.h"
#include "standins/common/WinHttpGet.h"

#include <cwchar>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace {

std::recursive_mutex g_lock;

// Texts handed out stay valid for the life of the module: callers on other
// threads may still hold a text while the value changes.
const wchar_t* Keep(const std::wstring& text)
{
    static std::set<std::wstring> texts;
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    return texts.insert(text).first->c_str();
}

std::wstring Text(const wchar_t* text)
{
    return text ? std::wstring(text) : std::wstring();
}

std::string ToUtf8(const std::wstring& wide)
{
    return base::Utf8FromWide(wide);
}

std::wstring PercentEncode(const std::wstring& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::wstring out;
    for (unsigned char c : ToUtf8(text)) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += static_cast<wchar_t>(c);
        } else {
            out += L'%';
            out += static_cast<wchar_t>(kHex[c >> 4]);
            out += static_cast<wchar_t>(kHex[c & 15]);
        }
    }
    return out;
}

std::wstring Md5Hex(const std::string& data)
{
    unsigned char digest[16] = {};
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0))) {
        BCRYPT_HASH_HANDLE hash = nullptr;
        if (BCRYPT_SUCCESS(::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0))) {
            ::BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())),
                             static_cast<ULONG>(data.size()), 0);
            ::BCryptFinishHash(hash, digest, sizeof digest, 0);
            ::BCryptDestroyHash(hash);
        }
        ::BCryptCloseAlgorithmProvider(algorithm, 0);
    }
    std::wstring out;
    for (unsigned char b : digest) {
        wchar_t buffer[3];
        swprintf(buffer, 3, L"%02X", b);
        out += buffer;
    }
    return out;
}

// The path without its last part ("C:\a\b.ini" gives "C:\a"), the root
// keeping its backslash.
std::wstring FolderOf(const std::wstring& path)
{
    const size_t sep = path.find_last_of(L"\\/");
    if (sep == std::wstring::npos) return {};
    return path.substr(0, sep == 2 && path[1] == L':' ? 3 : sep);
}

std::wstring ModuleFolder()
{
    HMODULE self = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&ModuleFolder), &self);
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(self, path, MAX_PATH);
    return FolderOf(path);
}

class Store {
public:
    void SetFolder(const std::wstring& folder)
    {
        std::lock_guard<std::recursive_mutex> lock(g_lock);
        folder_ = folder;
    }
    std::wstring File(const wchar_t* name)
    {
        std::lock_guard<std::recursive_mutex> lock(g_lock);
        if (folder_.empty()) {
            folder_ = ModuleFolder();
        }
        return folder_ + L"\\" + name;
    }
    std::wstring Read(const wchar_t* file, const wchar_t* section, const wchar_t* key)
    {
        wchar_t buffer[4096] = {};
        ::GetPrivateProfileStringW(section, key ? key : L"", L"", buffer, 4096, File(file).c_str());
        return buffer;
    }
    void Write(const wchar_t* file, const wchar_t* section, const wchar_t* key, const std::wstring& value)
    {
        std::lock_guard<std::recursive_mutex> lock(g_lock);
        ::WritePrivateProfileStringW(section, key, value.c_str(), File(file).c_str());
    }
    void Append(const std::wstring& line)
    {
        std::lock_guard<std::recursive_mutex> lock(g_lock);
        base::UniqueFileHandle file(::CreateFileW(File(L"vip_events.log").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ,
                                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            return;
        }
        const std::string bytes = ToUtf8(line) + "\n";
        DWORD written = 0;
        ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
    std::wstring Server(const wchar_t* key)
    {
        {
            std::lock_guard<std::recursive_mutex> lock(g_lock);
            auto it = remote_.find(Text(key));
            if (it != remote_.end()) return it->second;
        }
        return Read(L"vip_server.ini", L"Server", key);
    }
    void SetRemote(std::map<std::wstring, std::wstring> values)
    {
        std::lock_guard<std::recursive_mutex> lock(g_lock);
        remote_ = std::move(values);
    }
    std::wstring Local(const wchar_t* key) { return Read(L"vip_local.ini", L"Local", key); }

private:
    std::wstring folder_;
    std::map<std::wstring, std::wstring> remote_;
};

Store g_store;
std::wstring g_versionCode;
std::wstring g_accountSite;
std::wstring g_defaultProductSite;
std::wstring g_manageSite;
bool g_serverConfigEnabled = true;
HWND g_mainWindow = nullptr;

constexpr UINT kLoginChangedMessage = 31024;
constexpr UINT kLoginResultMessage = 31028;

enum class LoginState { nobody, device, user };

LoginState LoginStateOf(const std::wstring& mode)
{
    if (mode == L"nobody") return LoginState::nobody;
    if (mode == L"user") return LoginState::user;
    return LoginState::device;
}

// GET of an http(s) address; false when no 200 reply came.
bool HttpGet(const std::wstring& url, std::string& body)
{
    standin::WinHttpGetRequest request;
    request.url = url;
    request.userAgent = L"vip-standin";
    standin::WinHttpGetResult reply = standin::WinHttpGet(request);
    if (!reply.replied || reply.status != 200) return false;
    body.append(reply.body);
    return true;
}

std::wstring FromUtf8(const std::string& text)
{
    return base::WideFromUtf8(text);
}

// "Key=Value" lines; blanks around both are dropped, other lines ignored.
std::map<std::wstring, std::wstring> ParseConfigLines(const std::wstring& text)
{
    auto trim = [](std::wstring s) {
        const size_t a = s.find_first_not_of(L" \t\r");
        const size_t b = s.find_last_not_of(L" \t\r");
        return a == std::wstring::npos ? std::wstring() : s.substr(a, b - a + 1);
    };
    std::map<std::wstring, std::wstring> values;
    size_t start = 0;
    while (start < text.size()) {
        size_t eol = text.find(L'\n', start);
        if (eol == std::wstring::npos) eol = text.size();
        const std::wstring line = text.substr(start, eol - start);
        start = eol + 1;
        const size_t eq = line.find(L'=');
        if (eq == std::wstring::npos) continue;
        const std::wstring key = trim(line.substr(0, eq));
        if (!key.empty()) values[key] = trim(line.substr(eq + 1));
    }
    return values;
}

std::wstring MachineId()
{
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    ::GetComputerNameW(name, &size);
    return Md5Hex(ToUtf8(name));
}

std::wstring BuildUrl(const wchar_t* json, const wchar_t* path, const wchar_t* base)
{
    std::wstring url = Text(base);
    if (url.empty()) {
        return {};
    }
    if (url.back() != L'/') {
        url += L'/';
    }
    return url + Text(path) + L"param=" + PercentEncode(Text(json));
}

class Settings final : public IAccountSettings {
public:
    const wchar_t* GetText(const wchar_t* key) override { return Keep(g_store.Local(key)); }
    long long GetNumber(const wchar_t* key) override { return _wtoi64(g_store.Local(key).c_str()); }
    void SetText(const wchar_t* key, const wchar_t* value) override
    {
        g_store.Write(L"vip_local.ini", L"Local", key, Text(value));
    }
    void SetNumber(const wchar_t* key, long long value) override
    {
        g_store.Write(L"vip_local.ini", L"Local", key, std::to_wstring(value));
    }
    const wchar_t* GetSavedLogin() override { return Keep(g_store.Local(L"SavedLogin")); }
    void SetSavedLogin(const wchar_t* record) override
    {
        g_store.Write(L"vip_local.ini", L"Local", L"SavedLogin", Text(record));
    }
};

class WebHelper final : public IAccountWebHelper {
public:
    long long GetContextValue(int) override { return 1; }
    const wchar_t* BuildPageUrl(const wchar_t* json, const wchar_t* path, const wchar_t* base) override
    {
        const std::wstring url = BuildUrl(json, path, base);
        return url.empty() ? nullptr : Keep(url);
    }
    int OpenCustomerService(const wchar_t* title, const wchar_t* source, int, const wchar_t* base) override
    {
        // Recorded only: nothing outside this machine is contacted.
        g_store.Append(L"service\t" + Text(title) + L"\t" + Text(source) + L"\t" + Text(base));
        return 0;
    }
    const wchar_t* BuildSignedPageUrl(const wchar_t* json, const wchar_t* path, const wchar_t* base,
                                      const wchar_t* salt) override
    {
        const std::wstring url = BuildUrl(json, path, base);
        if (url.empty()) {
            return nullptr;
        }
        return Keep(url + L"&sign=" + Md5Hex(ToUtf8(Text(json)) + ToUtf8(Text(salt))));
    }
    const wchar_t* GetSystemInfo() override
    {
        SYSTEM_INFO system{};
        ::GetNativeSystemInfo(&system);
        MEMORYSTATUSEX memory{sizeof memory};
        ::GlobalMemoryStatusEx(&memory);
        wchar_t text[256];
        swprintf(text, 256, L"{\"cpu_count\":\"%lu\",\"memory_mb\":\"%llu\",\"machine\":\"%ls\"}",
                 system.dwNumberOfProcessors, memory.ullTotalPhys / (1024 * 1024), MachineId().c_str());
        return Keep(text);
    }
};

class ServerConfig final : public IAccountServerConfig {
public:
    const wchar_t* GetLatestVersion() override { return Keep(g_store.Server(L"LatestVersion")); }
    bool IsAccountEnabled() override { return g_store.Server(L"AccountEnabled") != L"0"; }
    const wchar_t* GetProductSite() override { return Keep(g_store.Server(L"ProductSite")); }
    void SetDefaultProductSite(const wchar_t* site) override
    {
        std::lock_guard<std::recursive_mutex> lock(g_lock);
        g_defaultProductSite = Text(site);
    }
    bool IsBottomAdEnabled() override { return g_store.Server(L"BottomAdEnabled") == L"1"; }
    const wchar_t* GetReportSwitch() override { return Keep(g_store.Server(L"ReportSwitch")); }
    const wchar_t* GetValue(const wchar_t* key) override { return Keep(g_store.Server(key)); }
    bool LoadServerConfig(long long) override
    {
        std::wstring site;
        bool enabled = true;
        {
            std::lock_guard<std::recursive_mutex> lock(g_lock);
            site = g_manageSite;
            enabled = g_serverConfigEnabled;
        }
        if (enabled && !site.empty()) {
            if (site.back() != L'/') site += L'/';
            std::string body;
            if (HttpGet(site + L"standin/config", body)) {
                g_store.SetRemote(ParseConfigLines(FromUtf8(body)));
                return true;
            }
        }
        g_store.SetRemote({});
        return g_store.Server(L"ConfigLoaded") != L"0";
    }
    // Off: the next load reads the file only and asks no service.
    void EnableServerConfig(bool enable) override
    {
        std::lock_guard<std::recursive_mutex> lock(g_lock);
        g_serverConfigEnabled = enable;
    }
    const wchar_t* GetPluginInfo() override { return Keep(g_store.Server(L"PluginInfo")); }
};

class DeviceInfo final : public IAccountDeviceInfo {
public:
    const wchar_t* GetCurrentVersion() override
    {
        std::lock_guard<std::recursive_mutex> lock(g_lock);
        return Keep(g_versionCode);
    }
    const wchar_t* GetKey() override { return Keep(L"k" + MachineId().substr(0, 16)); }
    const wchar_t* GetVersionInfo() override
    {
        std::lock_guard<std::recursive_mutex> lock(g_lock);
        return Keep(L"v" + g_versionCode);
    }
    const wchar_t* GetMachineId() override { return Keep(MachineId()); }
};

class User final : public IAccountUser {
public:
    // The state that the local settings name, as a fresh module has it.
    void Reset()
    {
        std::lock_guard<std::recursive_mutex> lock(g_lock);
        state_ = LoginStateOf(g_store.Local(L"Login"));
    }
    const wchar_t* GetUserId() override
    {
        std::lock_guard<std::recursive_mutex> lock(g_lock);
        switch (state_) {
        case LoginState::device:
            return Keep(DeviceUserId());
        case LoginState::user:
            return L"standin-user";
        default:
            return L"";
        }
    }
    const wchar_t* GetLoginKind() override
    {
        std::lock_guard<std::recursive_mutex> lock(g_lock);
        switch (state_) {
        case LoginState::device:
            return L"8";
        case LoginState::user: {
            const std::wstring kind = g_store.Local(L"LoginKind");
            return Keep(kind.empty() ? L"2" : kind);
        }
        default:
            return L"";
        }
    }
    const wchar_t* GetHeadImageUrl() override { return Keep(g_store.Server(L"HeadImageUrl")); }
    // The login page opens: the outcome that the local settings name goes to
    // the program's window, as the module reports a login it has finished.
    void SetLoginScene(const wchar_t* scene) override
    {
        if (Text(scene) != L"0") return;
        const std::wstring result = g_store.Local(L"LoginResult");
        if (result.empty()) return;
        const int code = _wtoi(result.c_str());
        HWND window = nullptr;
        {
            std::lock_guard<std::recursive_mutex> lock(g_lock);
            window = g_mainWindow;
            if (code == 1) state_ = LoginState::user;
        }
        if (!window || !::IsWindow(window)) return;
        if (code == 1)
            ::PostMessageW(window, kLoginChangedMessage, 1, 0);
        else
            ::PostMessageW(window, kLoginResultMessage, 0, static_cast<LPARAM>(code));
    }
    bool IsLoggedIn() override
    {
        std::lock_guard<std::recursive_mutex> lock(g_lock);
        return state_ != LoginState::nobody;
    }
    // A saved login signs in again as the settings name it; nobody stays
    // nobody.
    void AutoLogin(bool enable) override
    {
        if (enable) Reset();
    }
    void SetLoginRecord(const wchar_t* record, bool save) override
    {
        if (save) {
            g_store.Write(L"vip_local.ini", L"Local", L"LoginRecord", Text(record));
        }
    }
    void Logout() override
    {
        {
            std::lock_guard<std::recursive_mutex> lock(g_lock);
            state_ = LoginState::nobody;
        }
        g_store.Append(L"logout");
    }
    // Local setting "UserJsonOverride"; null when it is not set.
    const wchar_t* GetUserJsonOverride() override
    {
        const std::wstring text = g_store.Local(L"UserJsonOverride");
        return text.empty() ? nullptr : Keep(text);
    }
    const wchar_t* GetLoginRecord() override { return Keep(g_store.Local(L"LoginRecord")); }
    const wchar_t* GetDisplayId() override { return GetUserId(); }
    bool VerifyLogin(int* code) override
    {
        const int pending = _wtoi(g_store.Local(L"PendingError").c_str());
        if (code) {
            *code = pending;
        }
        return pending != 0;
    }
    const wchar_t* GetUserJson() override
    {
        std::lock_guard<std::recursive_mutex> lock(g_lock);
        return Keep(L"{\"u_id\":\"" + Text(GetUserId()) + L"\",\"login_kind\":\"" + Text(GetLoginKind()) + L"\"}");
    }

private:
    static std::wstring DeviceUserId() { return L"d" + MachineId().substr(0, 12); }
    LoginState state_ = LoginState::device;
};

class Reporter final : public IAccountReporter {
public:
    void Start() override
    {
        std::lock_guard<std::recursive_mutex> lock(g_lock);
        if (session_.empty()) {
            GUID guid{};
            ::CoCreateGuid(&guid);
            wchar_t text[40];
            swprintf(text, 40, L"%08lx%04x%04x", guid.Data1, guid.Data2, guid.Data3);
            session_ = text;
        }
    }
    void Stop() override {}
    int Report(const wchar_t* type, const wchar_t* json) override
    {
        g_store.Append(L"report\t" + Text(type) + L"\t" + Text(json));
        return 0;
    }
    const wchar_t* GetSessionId() override
    {
        std::lock_guard<std::recursive_mutex> lock(g_lock);
        return Keep(session_);
    }
    void SetAppKey(const wchar_t*) override {}
    void SetProductCode(const wchar_t*) override {}
    void SetReportOption(int) override {}
    void SetServiceUrl(const wchar_t*) override {}

private:
    std::wstring session_;
};

class Export final : public IAccountExport {
public:
    void Release() override {}
    // As the module does once it knows the window: the login state it holds
    // is reported to it (31024, 1 when someone is signed in).
    void SetMainWindow(HWND window) override
    {
        {
            std::lock_guard<std::recursive_mutex> lock(g_lock);
            g_mainWindow = window;
        }
        if (window && ::IsWindow(window)) ::PostMessageW(window, kLoginChangedMessage, user_.IsLoggedIn() ? 1 : 0, 0);
    }
    void SetConfigPath(const wchar_t* path) override
    {
        g_store.SetFolder(FolderOf(Text(path)));
        user_.Reset();
    }
    IAccountSettings* GetSettings() override { return &settings_; }
    IAccountWebHelper* GetWebHelper() override { return &web_; }
    IAccountServerConfig* GetServerConfig() override { return &server_; }
    IAccountDeviceInfo* GetDeviceInfo() override { return &device_; }
    IAccountUser* GetUser() override { return &user_; }
    IAccountReporter* GetReporter() override { return &reporter_; }
    void SetManageSite(const wchar_t* site, int) override
    {
        std::lock_guard<std::recursive_mutex> lock(g_lock);
        g_manageSite = Text(site);
    }
    void Initialize(const wchar_t* versionCode, const wchar_t*, const wchar_t*, const wchar_t*,
                    const wchar_t* accountSite, int, const wchar_t*) override
    {
        std::lock_guard<std::recursive_mutex> lock(g_lock);
        g_versionCode = Text(versionCode);
        g_accountSite = Text(accountSite);
    }

private:
    Settings settings_;
    WebHelper web_;
    ServerConfig server_;
    DeviceInfo device_;
    User user_;
    Reporter reporter_;
};

}  // namespace

extern "C" __declspec(dllexport) IAccountExport* GetVIPExport()
{
    static Export exported;
    return &exported;
}
