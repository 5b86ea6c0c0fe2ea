#include "BLL/access/WmiQuery.h"

#include <comdef.h>

#include <utility>

namespace {

// A BSTR owned for the length of one call.
class ScopedBstr {
public:
    explicit ScopedBstr(const wchar_t* text) : value_(SysAllocString(text))
    {
        if (!value_) throw _com_error(E_OUTOFMEMORY);
    }
    ~ScopedBstr() { SysFreeString(value_); }
    ScopedBstr(const ScopedBstr&) = delete;
    ScopedBstr& operator=(const ScopedBstr&) = delete;
    operator BSTR() const { return value_; }

private:
    BSTR value_;
};

template <typename T> void ReleaseRef(T*& p)
{
    if (p) std::exchange(p, nullptr)->Release();
}

}  // namespace

std::wstring EscapeWqlBackslashes(const std::wstring& query)
{
    std::wstring out;
    out.reserve(query.size());
    for (wchar_t c : query) {
        out += c;
        if (c == L'\\') out += L'\\';
    }
    return out;
}

CWmiQuery::~CWmiQuery()
{
    ReleaseAll();
    if (comInitialized_) CoUninitialize();
}

void CWmiQuery::ReleaseAll()
{
    ReleaseRef(enumerator_);
    ReleaseRef(services_);
    ReleaseRef(locator_);
}

bool CWmiQuery::Connect()
{
    if (connected_) return true;

    // A failed earlier attempt may have left a locator behind, and a COM
    // initialisation that it already gave back.
    ReleaseAll();
    connected_ = false;
    if (comInitialized_) {
        CoUninitialize();
        comInitialized_ = false;
    }

    const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (SUCCEEDED(init))
        comInitialized_ = true;
    else if (init != RPC_E_CHANGED_MODE)
        return false;

    auto fail = [this] {
        ReleaseAll();
        if (comInitialized_) {
            CoUninitialize();
            comInitialized_ = false;
        }
        return false;
    };

    // Process-wide; whoever comes first decides.
    const HRESULT security = CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                                                  RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
    if (FAILED(security) && security != RPC_E_TOO_LATE) return fail();

    if (FAILED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                reinterpret_cast<void**>(&locator_))))
        return fail();

    const ScopedBstr ns(L"ROOT\\CIMV2");
    if (FAILED(locator_->ConnectServer(ns, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services_))) return fail();

    if (FAILED(CoSetProxyBlanket(services_, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                                 RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE)))
        return fail();

    connected_ = true;
    return true;
}

bool CWmiQuery::ExecQuery(const std::wstring& query)
{
    if (!connected_) return false;
    const ScopedBstr language(L"WQL");
    const ScopedBstr text(EscapeWqlBackslashes(query).c_str());
    IEnumWbemClassObject* result = nullptr;
    if (FAILED(services_->ExecQuery(language, text, WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                    &result)) ||
        !result)
        return false;
    ReleaseRef(enumerator_);
    enumerator_ = result;
    return true;
}

CWmiObject CWmiQuery::Next()
{
    if (!enumerator_) return {};
    IWbemClassObject* row = nullptr;
    ULONG returned = 0;
    const HRESULT hr = enumerator_->Next(WBEM_INFINITE, 1, &row, &returned);
    if (hr != WBEM_S_NO_ERROR || returned == 0 || !row) {
        ReleaseRef(row);
        return {};
    }
    return CWmiObject(enumerator_, row);
}
