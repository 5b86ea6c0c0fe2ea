/*
 * Works out which Windows is running and where the common application data lives. Version data
 * sits in one process-wide record that has to be loaded before it is read; the build number comes
 * from the registry first and from that record only as a fallback. Naming is a pure table over
 * these values, so it can run on made-up input, while the public naming call gathers the machine's
 * values and feeds them in. The folder lookup is independent of this and keeps its own cached
 * answer.
 */
#include "app/WindowsVersion.h"

#include "app/PathUtil.h"
#include "app/RegistryEx.h"
#include "base/ModuleLoad.h"

#include <shlobj.h>

#include <cwchar>
#include <mutex>

namespace {

using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOEXW*);

// The info stays zeroed until a load succeeds, and a zero major version matches no entry of the
// naming table. The function pointer is kept beside it, and both must be set for a load to count
// as done.
struct VersionRecord {
    OSVERSIONINFOEXW info = {};
    bool loaded = false;
    RtlGetVersionFn rtlGetVersion = nullptr;
};

VersionRecord& Record()
{
    static VersionRecord record;
    return record;
}

}  // namespace

bool LoadOsVersionInfo()
{
    VersionRecord& record = Record();
    if (record.rtlGetVersion && record.loaded) return true;
    // The size must be set before the call: RtlGetVersion uses it to recognise the extended
    // structure, without which wProductType would not be filled in.
    record.info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
    record.rtlGetVersion = base::FindLoadedExport<RtlGetVersionFn>(L"ntdll.dll", "RtlGetVersion");
    record.loaded = record.rtlGetVersion != nullptr && record.rtlGetVersion(&record.info) == 0;
    return record.loaded;
}

const OSVERSIONINFOEXW& OsVersionInfo()
{
    return Record().info;
}

uint32_t GetCurrentBuildNumber()
{
    try {
        CRegistryEx registry(HKEY_LOCAL_MACHINE, L"", L"CurrentBuild", true);
        registry.Key(L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
        const std::wstring text = registry.GetSz();
        uint32_t build = 0;
        // Reads the leading digits only: "22631" gives 22631, and a text that starts with no digit
        // gives 0. Only an exception leads to the record's number.
        for (wchar_t c : text) {
            if (c < L'0' || c > L'9') break;
            build = build * 10 + static_cast<uint32_t>(c - L'0');
        }
        return build;
    } catch (...) {
        return LoadOsVersionInfo() ? OsVersionInfo().dwBuildNumber : 0;
    }
}

std::wstring NameWindowsVersion(const OSVERSIONINFOEXW& v, uint32_t currentBuild, WORD arch, bool serverR2)
{
    const bool workstation = v.wProductType == VER_NT_WORKSTATION;
    // Server builds past 21996 are not Windows 11; they fall to the table.
    if (currentBuild >= 21996 && workstation) return L"Microsoft Windows 11";
    const DWORD major = v.dwMajorVersion;
    const DWORD minor = v.dwMinorVersion;
    if (major == 4 && minor == 0) {
        if (v.dwPlatformId == 2) return L"Microsoft Windows NT 4.0";
        if (v.dwPlatformId == 1) return L"Microsoft Windows 95";
        return L"unknown";
    }
    if (major == 4 && minor == 10) return L"Microsoft Windows 98";
    if (major == 4 && minor == 90) return L"Microsoft Windows Me";
    if (major == 5 && minor == 0) return L"Microsoft Windows 2000";
    if (major == 5 && minor == 1) return L"Microsoft Windows XP";
    // Version 5.2 is shared by the x64 edition of XP and by Server 2003, so product type and
    // native architecture decide together.
    if (major == 5 && minor == 2) {
        if (workstation && arch == PROCESSOR_ARCHITECTURE_AMD64)
            return L"Microsoft Windows XP Professional x64 Edition";
        return serverR2 ? L"Microsoft Windows Server 2003 R2" : L"Microsoft Windows Server 2003";
    }
    if (major == 6) {
        switch (minor) {
        case 0:
            return workstation ? L"Microsoft Windows Vista" : L"Microsoft Windows Server 2008";
        case 1:
            return workstation ? L"Microsoft Windows 7" : L"Microsoft Windows Server 2008 R2";
        case 2:
            return workstation ? L"Microsoft Windows 8" : L"Microsoft Windows Server 2012";
        case 3:
            return workstation ? L"Microsoft Windows 8.1" : L"Microsoft Windows Server 2012 R2";
        default:
            return L"unknown";
        }
    }
    if (major == 10 && minor == 0) {
        if (workstation) return L"Microsoft Windows 10";
        // Released server builds; earlier 10.0 server builds were previews.
        const uint32_t build = currentBuild ? currentBuild : v.dwBuildNumber;
        // Highest build first, as each test only sets a lower bound: 20348 fails the first and is
        // named 2022, while 19042 falls through to 2019.
        if (build >= 26100) return L"Microsoft Windows Server 2025";
        if (build >= 20348) return L"Microsoft Windows Server 2022";
        if (build >= 17763) return L"Microsoft Windows Server 2019";
        if (build >= 14393) return L"Microsoft Windows Server 2016";
        return L"Microsoft Windows Server 2016 Technical Preview";
    }
    return L"unknown";
}

std::wstring GetWindowsVersionName()
{
    const WORD arch = NativeProcessorArchitecture();
    if (!LoadOsVersionInfo()) return L"unknown";
    return NameWindowsVersion(OsVersionInfo(), GetCurrentBuildNumber(), arch, GetSystemMetrics(SM_SERVERR2) != 0);
}

namespace {

std::wstring QueryCommonAppDataDir()
{
    wchar_t buffer[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathW(nullptr, buffer, CSIDL_COMMON_APPDATA, FALSE)) {
        // The failed call may have left something in the buffer, so it is emptied before the
        // second shell function is asked.
        buffer[0] = L'\0';
        if (SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer) < 0) return {};
    }
    std::wstring dir(buffer);
    if (dir.empty()) return {};
    // Either kind of slash counts as an ending here, because the slashes are normalized only
    // afterwards; "C:\ProgramData" gains a backslash and "D:\" keeps its single one.
    if (dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
    NormalizeSlashes(dir);
    return dir;
}

}  // namespace

std::wstring GetCommonAppDataDir()
{
    // The folder does not move while the program runs, and each question to
    // the shell reads it anew from half a dozen registry values; a failed
    // answer is asked again.
    static std::mutex lock;
    static std::wstring known;
    std::lock_guard<std::mutex> guard(lock);
    // Only a non-empty answer sticks. The returned copy is made while the lock is still held.
    if (known.empty()) known = QueryCommonAppDataDir();
    return known;
}
