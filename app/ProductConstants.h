// The product's fixed names, as the installer, the uninstaller and earlier
// versions of the program know them.
#pragma once

inline constexpr wchar_t kProductIdentifier[] = L"OVSysRefitTeluroLy";
inline constexpr wchar_t kProductTitle[] = L"Osvin一键系统重装(联运版)";
inline constexpr wchar_t kProductExeName[] = L"OVSysRefitTeluroLy.exe";
inline constexpr wchar_t kUninstallerExeName[] = L"uninstx.exe";
inline constexpr wchar_t kDisplayVersion[] = L"3.5.0.0";
// Build constant: the publisher (the uninstall entry and the Programs-menu
// folder). The product's web page is a service setting (ServiceSettings.h).
inline constexpr wchar_t kPublisherName[] = L"Osvin";

inline constexpr wchar_t kSingleInstanceMutex[] = L"MUTEX_OVSYSREFITTeluroLy";
inline constexpr wchar_t kMainWindowClassName[] = L"MainClsOVSysRefit";
