#include "BLL/probes/HardwareProbes.h"

#include <objbase.h>
#include <wbemidl.h>

#include <cwchar>

#include "disk/DiskIo.h"
#include "disk/DiskSystem.h"
#include "disk/Volumes.h"

bool IsAppleHardware(const std::vector<std::pair<std::wstring, std::wstring>>& rows)
{
    bool apple = false;
    for (const auto& [manufacturer, model] : rows) {
        if (manufacturer.find(L"Apple Inc.") != std::wstring::npos) apple = true;
        if (!apple && model.find(L"Mac") != std::wstring::npos) apple = true;
    }
    return apple;
}

namespace {

template <typename T> void SafeRelease(T*& p)
{
    if (p) p->Release();
    p = nullptr;
}

bool ReadRowText(IWbemClassObject* row, const wchar_t* name, std::wstring& out)
{
    VARIANT v;
    VariantInit(&v);
    bool ok = SUCCEEDED(row->Get(name, 0, &v, nullptr, nullptr)) && v.vt == VT_BSTR && v.bstrVal;
    if (ok) out = v.bstrVal;
    VariantClear(&v);
    return ok;
}

}  // namespace

bool IsAppleMac()
{
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(hr)) return false;
    std::vector<std::pair<std::wstring, std::wstring>> rows;
    IWbemLocator* locator = nullptr;
    IWbemServices* services = nullptr;
    IEnumWbemClassObject* results = nullptr;
    BSTR ns = SysAllocString(L"ROOT\\CIMV2");
    BSTR language = SysAllocString(L"WQL");
    BSTR query = SysAllocString(L"SELECT Manufacturer, Model FROM Win32_ComputerSystem");
    if (!ns || !language || !query) {
        SysFreeString(ns);
        SysFreeString(language);
        SysFreeString(query);
        CoUninitialize();
        throw std::bad_alloc();
    }
    bool ok = SUCCEEDED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                         reinterpret_cast<void**>(&locator))) &&
        SUCCEEDED(locator->ConnectServer(ns, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services)) &&
        SUCCEEDED(CoSetProxyBlanket(services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                                    RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE)) &&
        SUCCEEDED(services->ExecQuery(language, query, WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                      &results));
    if (ok) {
        for (;;) {
            IWbemClassObject* row = nullptr;
            ULONG returned = 0;
            if (results->Next(WBEM_INFINITE, 1, &row, &returned) != WBEM_S_NO_ERROR || returned == 0) break;
            std::wstring manufacturer, model;
            ReadRowText(row, L"Manufacturer", manufacturer);
            ReadRowText(row, L"Model", model);
            rows.emplace_back(manufacturer, model);
            row->Release();
        }
    }
    SafeRelease(results);
    SafeRelease(services);
    SafeRelease(locator);
    SysFreeString(ns);
    SysFreeString(language);
    SysFreeString(query);
    CoUninitialize();
    return ok && IsAppleHardware(rows);
}

double GetTotalMemoryGiB()
{
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    if (!GlobalMemoryStatusEx(&status)) return 0.0;
    return static_cast<double>(status.ullTotalPhys) / 1073741824.0;
}

uint64_t GetDriveSizeGiB(char letter)
{
    std::vector<FixedDriveInfo> drives;
    ListFixedDrives(drives);
    const char wanted = static_cast<char>(toupper(static_cast<unsigned char>(letter)));
    for (const FixedDriveInfo& d : drives)
        if (d.letter == wanted) return d.totalBytes >> 30;
    return 0;
}

void GetCpuCoreInfo(bool& isX64, int& cores, unsigned& mhz)
{
    SYSTEM_INFO info{};
    GetNativeSystemInfo(&info);
    isX64 = info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;

    DWORD bytes = 0;
    GetLogicalProcessorInformation(nullptr, &bytes);
    if (bytes > 0) {
        std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> relations(
            bytes / sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION) + 1);
        if (GetLogicalProcessorInformation(relations.data(), &bytes))
            for (DWORD i = 0; i < bytes / sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION); ++i)
                if (relations[i].Relationship == RelationProcessorCore) ++cores;
    }

    mhz = 0;
    DWORD value = 0, size = sizeof(value);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", L"~MHz",
                     RRF_RT_REG_DWORD, nullptr, &value, &size) == ERROR_SUCCESS)
        mhz = value;
}

std::wstring FormatVolumeRootPath(char letter)
{
    wchar_t path[8];
    if (swprintf(path, 8, L"\\\\?\\%c:", static_cast<wchar_t>(static_cast<unsigned char>(letter))) < 0) return {};
    return path;
}

HANDLE OpenVolumeUtf8(const char* path)
{
    wchar_t* wide = Utf8ToWideAlloc(path);
    if (!wide) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = disk::DiskSystem().Open(wide, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    const DWORD e = GetLastError();
    free(wide);
    SetLastError(e);
    return h;
}
