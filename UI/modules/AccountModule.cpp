/*
 * Wraps the account module's DLL in one process-wide object that is created, and the DLL loaded,
 * on the first call of Instance. Init then hands over the configuration once per process, after
 * which the object gives out the module's interfaces, renews a saved login and builds the
 * addresses of the account pages. Each access goes through GetExport, so a missing export shows up
 * as a null interface or an empty text. Texts from the module are copied into std::wstring before
 * they are returned. DestroyInstance stops the reporter, releases the export and frees the
 * library, in that order.
 */
#include "UI/modules/AccountModule.h"

#include "app/ObjJson.h"
#include "app/PathUtil.h"
#include "app/ProductConstants.h"
#include "app/StringUtil.h"
#include "base/TextEscape.h"
#include "BLL/ServiceAccount.h"
#include "kit/host/ModalDialogHook.h"
#include "uikit/theme/ThemeName.h"

#include <mutex>

namespace {

// Guards only the pointer below, not the calls made on the object afterwards.
std::mutex g_instanceLock;
CAccountModule* g_instance = nullptr;
// Belongs to the process, not to the object: never cleared (but by tests).
bool g_initialised = false;

// Building a std::wstring from a null pointer is undefined, so null becomes empty text here. The
// copy also stays valid if a later call makes the module change its buffer.
std::wstring CopyText(const wchar_t* text)
{
    return text != nullptr ? std::wstring(text) : std::wstring();
}

// A JSON string literal of the text, quotes included.
std::wstring JsonQuoted(const std::wstring& text)
{
    // For example, the text a"b becomes "a\"b" with its outer quotes.
    return L"\"" + base::EscapeStringLiteral(text, base::StringLiteral::json) + L"\"";
}

// The service requests' default answers: the device facts and the server
// settings of the process-wide object.
ServiceAccount AccountModuleAnswers()
{
    ServiceAccount account;
    // Each answer looks the object up when it runs and captures no pointer, so it does not dangle
    // after DestroyInstance. Making the answers loads nothing; only running one can create the
    // object.
    account.machineId = [] {
        IAccountDeviceInfo* device = CAccountModule::Instance()->GetDeviceInfo();
        return device != nullptr ? CopyText(device->GetMachineId()) : std::wstring();
    };
    account.versionInfo = [] {
        IAccountDeviceInfo* device = CAccountModule::Instance()->GetDeviceInfo();
        return device != nullptr ? CopyText(device->GetVersionInfo()) : std::wstring();
    };
    account.serverValue = [](const std::wstring& key) {
        IAccountServerConfig* server = CAccountModule::Instance()->GetServerConfig();
        return server != nullptr ? CopyText(server->GetValue(key.c_str())) : std::wstring();
    };
    return account;
}

// Installed while the program starts, before any request can run: every
// program that holds this wrapper answers the requests from the module.
[[maybe_unused]] const bool g_serviceAnswersInstalled = (SetDefaultServiceAccount(&AccountModuleAnswers), true);

}  // namespace

CAccountModule* CAccountModule::Instance()
{
    // The lock is held while the constructor runs, so two threads asking first still get one
    // object. The constructor must therefore not call Instance: std::mutex is not recursive.
    std::lock_guard<std::mutex> lock(g_instanceLock);
    if (g_instance == nullptr) {
        g_instance = new CAccountModule();
    }
    return g_instance;
}

void CAccountModule::DestroyInstance()
{
    CAccountModule* instance = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_instanceLock);
        instance = g_instance;
        g_instance = nullptr;
    }
    // Deleted outside the lock, because the destructor runs module code and a call back into
    // Instance from there would block on a held lock. A second DestroyInstance deletes null, which
    // does nothing. Pointers handed out earlier are dead from here on.
    delete instance;
}

void CAccountModule::ResetForTests()
{
    DestroyInstance();
    g_initialised = false;
}

CAccountModule::CAccountModule()
{
    std::wstring folder;
    GetModuleDir(folder);
    dll_ = std::make_unique<AccountDll>(JoinPath(folder, kModuleFileName));
    // The process ends when the DLL does not load, so no caller gets an object without a library.
    // A loaded DLL that lacks the export is not caught here; it appears later as a null GetExport.
    if (!dll_->IsLoaded()) {
        SOUI::ShowSystemModalBox(nullptr, L"can't load vip", L"Tip", MB_OK);
        ::ExitProcess(static_cast<UINT>(-1));
    }
}

CAccountModule::~CAccountModule()
{
    if (dll_) {
        // Stop and Release are code inside the DLL, so both must come before Unload. Without an
        // export there is nothing to stop, and only the library is freed.
        if (IAccountExport* exported = dll_->GetExport()) {
            exported->GetReporter()->Stop();
            exported->Release();
        }
        dll_->Unload();
        dll_.reset();
    }
}

// Returns whether this was the first call in the process, not whether the module took the
// settings: without an export the result is still true.
bool CAccountModule::Init(const std::wstring& productId, const std::wstring& configPath,
                          const std::wstring& versionCode, const std::wstring& secondCode,
                          const std::wstring& thirdCode, const std::wstring& appKey, const std::wstring& accountSite,
                          const std::wstring& manageSite, const std::wstring& productPage,
                          const std::wstring& reporterCode, const std::wstring& appKeyAgain, const std::wstring& spare1,
                          const std::wstring& spare2, const std::wstring& spare3, const std::wstring& spare4)
{
    if (g_initialised) {
        return false;
    }
    g_initialised = true;
    // The order must match the index names used to read the texts back, such as kProductPage for
    // the ninth. A text inserted in the middle needs its index in the same place. BuildPage reads
    // the account site from here long after Init.
    initTexts_ = {productId,   configPath,   versionCode, secondCode, thirdCode, appKey, accountSite, manageSite,
                  productPage, reporterCode, appKeyAgain, spare1,     spare2,    spare3, spare4};
    configPath_ = configPath;

    IAccountExport* exported = GetExport();
    if (exported == nullptr) {
        return true;
    }
    exported->GetSettings();
    exported->SetConfigPath(configPath_.c_str());
    exported->GetServerConfig()->SetDefaultProductSite(initTexts_[kProductPage].c_str());
    exported->Initialize(initTexts_[kVersionCode].c_str(), initTexts_[kSecondCode].c_str(),
                         initTexts_[kThirdCode].c_str(), initTexts_[kAppKey].c_str(), initTexts_[kAccountSite].c_str(),
                         0, initTexts_[kSpare4].c_str());
    return true;
}

// Only stores the two texts. GetFeedbackUrl reads them on each call, so they have to be set before
// the first feedback page is asked for.
void CAccountModule::SetFeedbackSite(const std::wstring& feedbackSite, const std::wstring& signingSalt)
{
    feedbackSite_ = feedbackSite;
    signingSalt_ = signingSalt;
}

bool CAccountModule::InitFromSettings(const std::wstring& configPath, const ServiceSettings& settings)
{
    // The application key is passed twice, as the sixth and the eleventh argument. The codes are
    // texts because a number would lose the leading zero of "098".
    const std::wstring appKey = Utf8ToWide(settings.applicationKey);
    return Init(kProductIdentifier, configPath, L"350", L"098", L"198", appKey, Utf8ToWide(settings.accountSite),
                Utf8ToWide(settings.manageSite), Utf8ToWide(settings.productPage), L"198350000", appKey, L"", L"", L"",
                L"");
}

void CAccountModule::SetFeedbackSite(const ServiceSettings& settings)
{
    SetFeedbackSite(Utf8ToWide(settings.feedbackSite), Utf8ToWide(settings.signingSalt));
}

// True only when a login is saved already. Otherwise the user's current record is handed back to
// be saved and the result is false, so RefreshLogin makes no automatic login on that call.
bool CAccountModule::CheckSavedLogin()
{
    IAccountSettings* settings = GetSettings();
    IAccountUser* user = GetUser();
    if (settings == nullptr || user == nullptr) {
        return false;
    }
    if (!CopyText(settings->GetSavedLogin()).empty()) {
        return true;
    }
    // Copied first, so that SetLoginRecord is not given a pointer into the very record it
    // replaces.
    const std::wstring record = CopyText(user->GetLoginRecord());
    user->SetLoginRecord(record.c_str(), true);
    return false;
}

void CAccountModule::RefreshLogin()
{
    if (!dll_ || !CheckSavedLogin()) {
        return;
    }
    // No null check is needed: CheckSavedLogin returns true only after it has found both the user
    // and the settings.
    IAccountUser* user = GetUser();
    user->SetLoginScene(L"1");
    user->AutoLogin(true);
    // AutoLogin reports nothing, so an empty user id is the sign of failure. The saved login is
    // then overwritten with the reserved text.
    if (CopyText(user->GetUserId()).empty()) {
        GetSettings()->SetSavedLogin(reservedLoginText_.c_str());
    }
}

IAccountExport* CAccountModule::GetExport()
{
    // Asked anew each time and not kept, so the getters below return null, not a stale pointer,
    // once the library is gone.
    return dll_ ? dll_->GetExport() : nullptr;
}

IAccountSettings* CAccountModule::GetSettings()
{
    IAccountExport* exported = GetExport();
    return exported ? exported->GetSettings() : nullptr;
}

IAccountWebHelper* CAccountModule::GetWebHelper()
{
    IAccountExport* exported = GetExport();
    return exported ? exported->GetWebHelper() : nullptr;
}

IAccountServerConfig* CAccountModule::GetServerConfig()
{
    IAccountExport* exported = GetExport();
    return exported ? exported->GetServerConfig() : nullptr;
}

IAccountDeviceInfo* CAccountModule::GetDeviceInfo()
{
    IAccountExport* exported = GetExport();
    return exported ? exported->GetDeviceInfo() : nullptr;
}

IAccountUser* CAccountModule::GetUser()
{
    IAccountExport* exported = GetExport();
    return exported ? exported->GetUser() : nullptr;
}

IAccountReporter* CAccountModule::GetReporter()
{
    IAccountExport* exported = GetExport();
    return exported ? exported->GetReporter() : nullptr;
}

std::wstring CAccountModule::UserId()
{
    IAccountUser* user = GetUser();
    return user ? CopyText(user->GetUserId()) : std::wstring();
}

// The base is the account site given to Init, so Init has to come first. Without a web helper the
// address is empty, and callers must expect that.
std::wstring CAccountModule::BuildPage(const std::wstring& json, const wchar_t* path)
{
    IAccountWebHelper* web = GetWebHelper();
    if (web == nullptr) {
        return {};
    }
    return CopyText(web->BuildPageUrl(json.c_str(), path, initTexts_[kAccountSite].c_str()));
}

std::wstring CAccountModule::GetLoginUrl(int loginKind)
{
    std::vector<std::pair<std::wstring, std::wstring>> pairs = {
        {L"u_id", UserId()}, {L"theme", ThemeName}, {L"dev", L"soui"}};
    static const wchar_t* const kFlags[] = {L"wechat", L"phone", L"email", L"qq"};
    // Kinds count from 1 and the table from 0: kind 2 gives kFlags[1], "phone". Other values, such
    // as 0 or 5, leave loginFlag out and the page is still built.
    if (loginKind >= 1 && loginKind <= 4) {
        pairs.emplace_back(L"loginFlag", kFlags[loginKind - 1]);
    }
    return BuildPage(BuildJsonObjectText(pairs), L"UserLogin/DoMergeLoginNew?");
}

std::wstring CAccountModule::GetUserCenterUrl()
{
    IAccountUser* user = GetUser();
    const std::wstring kind = user ? CopyText(user->GetLoginKind()) : std::wstring();
    // An exact comparison that does not depend on the locale; -1 means the text ends at its null.
    // Kind "8" sends device_login "1"; any other kind, or no user, sends "0".
    const bool deviceLogin = ::CompareStringOrdinal(kind.c_str(), -1, L"8", -1, TRUE) == CSTR_EQUAL;
    return BuildPage(BuildJsonObjectText({{L"theme", ThemeName},
                                          {L"dev", L"soui"},
                                          {L"u_id", UserId()},
                                          {L"device_login", deviceLogin ? L"1" : L"0"}}),
                     L"Index/UserLogin/UserCenterMid?");
}

std::wstring CAccountModule::GetAboutUrl()
{
    return BuildPage(BuildJsonObjectText({{L"u_id", UserId()}, {L"theme", ThemeName}, {L"dev", L"soui"}}),
                     L"Index/UserLogin/About?");
}

// Unlike the other pages, this one is signed, uses the feedback site as its base and also needs
// the reporter for the session id. Without a reporter or a web helper the address is empty.
std::wstring CAccountModule::GetFeedbackUrl()
{
    IAccountWebHelper* web = GetWebHelper();
    IAccountReporter* reporter = GetReporter();
    if (web == nullptr || reporter == nullptr) {
        return {};
    }
    std::wstring session = CopyText(reporter->GetSessionId());
    if (session.empty()) {
        session = L"isNothing";
    }
    // The values are escaped: a user id or session text with a quote in it
    // must not add members of its own to the signed request.
    const std::wstring json = L"{\"u_id\":" + JsonQuoted(UserId()) + L",\"theme\":" + JsonQuoted(ThemeName) +
        L",\"dev\":\"soui\",\"session_id\":" + JsonQuoted(session) + L"}";
    return CopyText(web->BuildSignedPageUrl(json.c_str(), L"QuestionAdvice/questionAdvice?", feedbackSite_.c_str(),
                                            signingSalt_.c_str()));
}
