/*
 * Keeps settings in two places, a config.ini in the data folder and the registry, and moves the
 * machine identifier between them. The channel id and the install check without arguments start
 * from the folder and file paths built here. SaveMachineIdToIni carries the identifier from the
 * registry into an ini file, and RestoreMachineIdFromIni brings it back. The switch functions
 * share one product key in the 64-bit view; setting and reading the switch create that key first,
 * while HasEnablePePlus leaves the registry as it is.
 */
#include "app/ProductSettings.h"

#include <shlwapi.h>

#include <iterator>

#include "app/DebugConsole.h"
#include "app/PathSeam.h"
#include "BLL/access/FileIni.h"
#include "app/ProductConstants.h"
#include "app/WindowsVersion.h"
#include "base/Handles.h"
#include "base/SubsystemLog.h"

std::wstring JoinSettingsPath(const std::wstring& left, const std::wstring& name)
{
    std::wstring joined = left;
    // An empty left part gets no separator, so the result is the name alone and not a path from
    // the drive root. "C:/Data" and "config.ini" give "C:\Data\config.ini".
    if (!joined.empty() && joined.back() != L'\\' && joined.back() != L'/') joined += L'\\';
    joined += name;
    for (wchar_t& c : joined) {
        if (c == L'/') c = L'\\';
    }
    return joined;
}

std::wstring GetProgramDataFolder()
{
    return JoinSettingsPath(GetCommonAppDataDir(), kProductIdentifier);
}

std::wstring GetConfigIniPath()
{
    return JoinSettingsPath(GetProgramDataFolder(), kConfigIniName);
}

bool IsInstallComplete()
{
    return IsInstallComplete(GetProgramDataFolder());
}

bool IsInstallComplete(const std::wstring& dataFolder)
{
    return PathIsDirectoryW(dataFolder.c_str()) &&
        PathFileExistsW(JoinSettingsPath(dataFolder, kConfigIniName).c_str());
}

std::wstring GetChannelId()
{
    return GetChannelIdFromIni(GetConfigIniPath());
}

std::wstring GetChannelIdFromIni(const std::wstring& configIniPath)
{
    // The prefix is part of every result: a sid of 027 gives 198350027, and a missing file gives
    // 198350001.
    std::wstring id = kChannelPrefix;
    // Checked first: CFileIni would create a missing file.
    if (configIniPath.empty() || !PathFileExistsW(configIniPath.c_str())) return id + kDefaultSalesChannel;
    CFileIni ini;
    ini.SetFilePath(configIniPath);
    ini.SetSection(kConfigSection);
    return id + ini.GetString(L"sid", kDefaultSalesChannel);
}

bool SaveMachineIdToIni(const std::wstring& path, int mode, HKEY userRoot)
{
    // The copies it is asked about lie on drives of the path seam.
    const std::wstring configIniPath = path_seam::ResolvePath(path);
    if (configIniPath.empty() || !PathFileExistsW(configIniPath.c_str())) return false;

    // Empty strings keep both keys in the file without a value; a null pointer would delete the
    // keys. The registry is not read in this mode.
    if (mode == 2) {
        // A USB drive's copy must not carry this machine's or user's identity.
        WritePrivateProfileStringW(kConfigSection, L"userid", L"", configIniPath.c_str());
        WritePrivateProfileStringW(kConfigSection, L"krmid", L"", configIniPath.c_str());
        return true;
    }

    base::UniqueRegKey key;
    if (RegOpenKeyExW(userRoot, kMachineIdRegistryKey, 0, KEY_READ | KEY_WOW64_64KEY, key.put()) == ERROR_SUCCESS) {
        wchar_t id[260] = {};
        // The size goes in as bytes, here 520, and RegGetValueW terminates what it returns. An
        // identifier of more than 259 characters does not fit, so the read fails and krmid stays
        // as it was, with the result still true.
        DWORD bytes = sizeof(id);
        if (RegGetValueW(key.get(), nullptr, nullptr, RRF_RT_REG_SZ, nullptr, id, &bytes) == ERROR_SUCCESS) {
            CFileIni ini;
            ini.SetFilePath(configIniPath);
            ini.SetSection(kConfigSection);
            ini.WriteString(L"krmid", id);
        }
    }
    return true;
}

void RestoreMachineIdFromIni(const std::wstring& configIniPath, HKEY userRoot)
{
    if (configIniPath.empty() || !PathFileExistsW(configIniPath.c_str())) return;
    CFileIni ini;
    ini.SetFilePath(configIniPath);
    ini.SetSection(kConfigSection);
    const std::wstring id = ini.GetString(L"krmid", L"");
    // A copy written in mode 2 has an empty krmid and ends here, so it cannot blank the identifier
    // in the registry.
    if (id.empty()) return;

    base::UniqueRegKey key;
    if (OV_WIN32_STATUS(app, warn, kMachineIdRegistryKey,
                        RegCreateKeyExW(userRoot, kMachineIdRegistryKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                        KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, key.put(), nullptr)) !=
        ERROR_SUCCESS)
        return;
    // The null name addresses the key's default value, the one SaveMachineIdToIni reads. The size
    // counts the terminating zero: 8 characters are stored as 18 bytes.
    OV_WIN32_STATUS(app, warn, kMachineIdRegistryKey,
                    RegSetValueExW(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(id.c_str()),
                                   static_cast<DWORD>((id.size() + 1) * sizeof(wchar_t))));
}

// Every open and create of this key must name the 64-bit view. Without the flag a 32-bit build
// would be redirected to the Wow6432Node branch and miss values stored here.
void CreateProductKey(HKEY machineRoot)
{
    base::UniqueRegKey key;
    // An existing key is the usual case; opening it is only a test.
    if (RegOpenKeyExW(machineRoot, kProductRegistryKey, 0, KEY_READ | KEY_WOW64_64KEY, key.put()) == ERROR_SUCCESS)
        return;
    OV_WIN32_STATUS(app, warn, kProductRegistryKey,
                    RegCreateKeyExW(machineRoot, kProductRegistryKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                    KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, key.put(), nullptr));
}

void SetEnablePePlus(bool enable, HKEY machineRoot)
{
    CreateProductKey(machineRoot);
    DebugConsolePrint(L"SetEnablePePlus %d", __FILE__, __LINE__, enable ? 1 : 0);
    base::UniqueRegKey key;
    if (OV_WIN32_STATUS(app, warn, kProductRegistryKey,
                        RegOpenKeyExW(machineRoot, kProductRegistryKey, 0, KEY_READ | KEY_WRITE | KEY_WOW64_64KEY,
                                      key.put())) != ERROR_SUCCESS)
        return;
    const DWORD value = enable ? 1 : 0;
    OV_WIN32_STATUS(app, warn, std::wstring(kProductRegistryKey) + L"\\" + kEnablePePlusValue,
                    RegSetValueExW(key.get(), kEnablePePlusValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                   sizeof(value)));
}

bool IsEnablePePlus(HKEY machineRoot)
{
    CreateProductKey(machineRoot);
    base::UniqueRegKey key;
    if (OV_WIN32_STATUS(app, warn, kProductRegistryKey,
                        RegOpenKeyExW(machineRoot, kProductRegistryKey, 0, KEY_READ | KEY_WOW64_64KEY, key.put())) !=
        ERROR_SUCCESS)
        return false;
    DWORD value = 0;
    DWORD size = sizeof(value);
    // -1 marks a value that could not be read as a DWORD. The final test is against 0 only, so -1
    // and 1 both give true and a stored 0 gives false.
    int read = -1;
    if (RegGetValueW(key.get(), nullptr, kEnablePePlusValue, RRF_RT_REG_DWORD, nullptr, &value, &size) == ERROR_SUCCESS)
        read = static_cast<int>(value);
    key.reset();
    DebugConsolePrint(L"IsEnablePePlus %d", __FILE__, __LINE__, read);
    return read != 0;
}

// Tells a stored switch from a missing one, which IsEnablePePlus reports as true. With null data
// and size pointers RegGetValueW only tests that the value exists.
bool HasEnablePePlus(HKEY machineRoot)
{
    base::UniqueRegKey key;
    if (RegOpenKeyExW(machineRoot, kProductRegistryKey, 0, KEY_READ | KEY_WOW64_64KEY, key.put()) != ERROR_SUCCESS)
        return false;
    return RegGetValueW(key.get(), nullptr, kEnablePePlusValue, RRF_RT_ANY, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}
