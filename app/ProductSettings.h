// The program's per-machine settings: the data folder under ProgramData with
// config.ini, the channel id, the machine identifier that travels with a
// reinstall, and the EnablePePlus switch in the product's registry key.
//
// Nothing is cached: every call reads or writes the file or the registry.
// The registry roots are parameters so that tests can aim the functions at a
// scratch key; the program passes the defaults.
#pragma once

#include <windows.h>

#include <string>

inline constexpr wchar_t kProductRegistryKey[] = L"SOFTWARE\\OVSysRefitTeluroLy";  // under HKLM, 64-bit view
inline constexpr wchar_t kMachineIdRegistryKey[] = L"Software\\KrMid";             // under HKCU, default value
inline constexpr wchar_t kEnablePePlusValue[] = L"EnablePePlus";
inline constexpr wchar_t kConfigIniName[] = L"config.ini";
inline constexpr wchar_t kConfigSection[] = L"App";
inline constexpr wchar_t kChannelPrefix[] = L"198350";
inline constexpr wchar_t kDefaultSalesChannel[] = L"001";

// `left` and `name` joined by one backslash (none added when `left` already
// ends in "\" or "/"); every "/" becomes "\".
std::wstring JoinSettingsPath(const std::wstring& left, const std::wstring& name);

// <common application data>\OVSysRefitTeluroLy.
std::wstring GetProgramDataFolder();
// <program data folder>\config.ini.
std::wstring GetConfigIniPath();

// True when the data folder is a directory and config.ini a file in it.
bool IsInstallComplete();
bool IsInstallComplete(const std::wstring& dataFolder);

// "198350" + the "sid" of [App] in config.ini; "001" when the file is
// missing or the value empty.
std::wstring GetChannelId();
std::wstring GetChannelIdFromIni(const std::wstring& configIniPath);

// Mode 2 (a config.ini for a USB drive): "userid" and "krmid" become empty.
// Any other mode: the machine identifier from the registry is written as
// "krmid" (left alone when the registry has none). False only when the path
// is empty or names no file.
bool SaveMachineIdToIni(const std::wstring& configIniPath, int mode, HKEY userRoot = HKEY_CURRENT_USER);
// Writes a non-empty "krmid" back as the registry's machine identifier.
void RestoreMachineIdFromIni(const std::wstring& configIniPath, HKEY userRoot = HKEY_CURRENT_USER);

// Creates the product key when it is missing.
void CreateProductKey(HKEY machineRoot = HKEY_LOCAL_MACHINE);
void SetEnablePePlus(bool enable, HKEY machineRoot = HKEY_LOCAL_MACHINE);
// True unless "EnablePePlus" reads as the DWORD 0: a missing value or one of
// another type selects the Plus package. False when the key cannot be opened.
bool IsEnablePePlus(HKEY machineRoot = HKEY_LOCAL_MACHINE);
// Whether a value "EnablePePlus" of any type exists (the key is not created).
bool HasEnablePePlus(HKEY machineRoot = HKEY_LOCAL_MACHINE);
