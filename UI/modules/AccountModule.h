// The program's only door to the maker's account module: sign-in, the local
// and server settings, the device identity, the usage-event reporter and the
// addresses of the account web pages.
#pragma once

#include "UI/modules/AccountDll.h"
#include "UI/modules/AccountInterfaces.h"
#include "app/ServiceSettings.h"

#include <array>
#include <memory>
#include <string>

class CAccountModule {
public:
    // The file name of the module, loaded from the program's own folder.
    static constexpr wchar_t kModuleFileName[] = L"vip.dll";

    // The process-wide object, created on first use. Without the module the
    // program cannot work: a box says so and the process ends with -1.
    static CAccountModule* Instance();
    // Start-up releases the object last, after the message loop.
    static void DestroyInstance();
    // Tests only: destroys the object and allows Init again, as a fresh
    // process has it.
    static void ResetForTests();

    CAccountModule(const CAccountModule&) = delete;
    CAccountModule& operator=(const CAccountModule&) = delete;
    ~CAccountModule();

    // Runs once per process; a later call returns false and changes nothing.
    bool Init(const std::wstring& productId, const std::wstring& configPath, const std::wstring& versionCode,
              const std::wstring& secondCode, const std::wstring& thirdCode, const std::wstring& appKey,
              const std::wstring& accountSite, const std::wstring& manageSite, const std::wstring& productPage,
              const std::wstring& reporterCode, const std::wstring& appKeyAgain, const std::wstring& spare1,
              const std::wstring& spare2, const std::wstring& spare3, const std::wstring& spare4);

    // Init with the product's codes and the key and sites of the settings,
    // as start-up does.
    bool InitFromSettings(const std::wstring& configPath, const ServiceSettings& settings);

    // The feedback service and the request-signing salt are settings of the
    // build; start-up hands them over before any feedback page is opened.
    void SetFeedbackSite(const std::wstring& feedbackSite, const std::wstring& signingSalt);
    void SetFeedbackSite(const ServiceSettings& settings);

    bool CheckSavedLogin();
    void RefreshLogin();

    IAccountSettings* GetSettings();
    IAccountWebHelper* GetWebHelper();
    IAccountServerConfig* GetServerConfig();
    IAccountDeviceInfo* GetDeviceInfo();
    IAccountUser* GetUser();
    IAccountReporter* GetReporter();
    IAccountExport* GetExport();

    std::wstring GetLoginUrl(int loginKind);
    std::wstring GetUserCenterUrl();
    std::wstring GetAboutUrl();
    std::wstring GetFeedbackUrl();

    // The account service's base address, on which the account pages live.
    std::wstring GetAppSiteBase() const { return initTexts_[kAccountSite]; }
    std::wstring GetConfigPath() const { return configPath_; }
    std::wstring GetFeedbackSite() const { return feedbackSite_; }

private:
    enum InitText {
        kProductId,
        kConfigPath,
        kVersionCode,
        kSecondCode,
        kThirdCode,
        kAppKey,
        kAccountSite,
        kManageSite,
        kProductPage,
        kReporterCode,
        kAppKeyAgain,
        kSpare1,
        kSpare2,
        kSpare3,
        kSpare4,
        kInitTextCount
    };

    CAccountModule();
    std::wstring UserId();
    std::wstring BuildPage(const std::wstring& json, const wchar_t* path);

    std::unique_ptr<AccountDll> dll_;
    std::array<std::wstring, kInitTextCount> initTexts_;
    std::wstring reservedLoginText_;
    std::wstring configPath_;
    std::wstring feedbackSite_;
    std::wstring signingSalt_;
};
