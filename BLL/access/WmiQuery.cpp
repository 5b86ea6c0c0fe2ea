/*
 * Connects to WMI, starts a query and hands its rows out one at a time. Connect must succeed
 * before ExecQuery, and ExecQuery before Next, which draws from the enumerator the last successful
 * query left. A row holds its own reference to that enumerator but not to the COM initialisation,
 * so rows should be gone before the query object is.
 */
#include "BLL/access/WmiQuery.h"

#include <comdef.h>

#include <utility>

namespace {

base::UniqueBstr BstrOf(const wchar_t* text)
{
    base::UniqueBstr bstr(SysAllocString(text));
    if (!bstr) throw _com_error(E_OUTOFMEMORY);
    return bstr;
}

}  // namespace

std::wstring EscapeWqlBackslashes(const std::wstring& query)
{
    std::wstring out;
    out.reserve(query.size());
    for (wchar_t c : query) {
        // Text that is already escaped gets doubled again: two backslashes become four, so callers
        // pass plain paths.
        out += c;
        if (c == L'\\') out += L'\\';
    }
    return out;
}

CWmiQuery::~CWmiQuery()
{
    ReleaseAll();
    // COM may be uninitialised only after the last interface is released, hence this order here
    // and in Connect's failure path.
    com_.reset();
}

void CWmiQuery::ReleaseAll()
{
    enumerator_.reset();
    services_.reset();
    locator_.reset();
}

bool CWmiQuery::Connect()
{
    if (connected_) return true;

    // A failed earlier attempt may have left a locator behind, and a COM
    // initialisation that it already gave back.
    ReleaseAll();
    connected_ = false;
    com_.reset();

    // A thread already in the other apartment (RPC_E_CHANGED_MODE) goes on
    // with it; the object then owes it nothing.
    com_.emplace(COINIT_MULTITHREADED);
    if (!com_->usable()) {
        com_.reset();
        return false;
    }

    auto fail = [this] {
        ReleaseAll();
        com_.reset();
        return false;
    };

    // Process-wide; whoever comes first decides.
    const HRESULT security = CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                                                  RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
    // RPC_E_TOO_LATE means the process already has its security settings; the connection goes on
    // with those.
    if (FAILED(security) && security != RPC_E_TOO_LATE) return fail();

    if (FAILED(
            CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator, locator_.put_void())))
        return fail();

    const base::UniqueBstr ns = BstrOf(L"ROOT\\CIMV2");
    if (FAILED(locator_->ConnectServer(ns.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, services_.put())))
        return fail();

    if (FAILED(CoSetProxyBlanket(services_.get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                                 RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE)))
        return fail();

    connected_ = true;
    return true;
}

bool CWmiQuery::ExecQuery(const std::wstring& query)
{
    if (!connected_) return false;
    const base::UniqueBstr language = BstrOf(L"WQL");
    const base::UniqueBstr text = BstrOf(EscapeWqlBackslashes(query).c_str());
    // A local pointer receives the result, so a failed query leaves the previous enumerator in
    // place.
    base::ComPtr<IEnumWbemClassObject> result;
    // With WBEM_FLAG_RETURN_IMMEDIATELY the call does not wait for the result, so some query
    // errors surface only in Next.
    if (FAILED(services_->ExecQuery(language.get(), text.get(), WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
                                    nullptr, result.put())) ||
        !result)
        return false;
    enumerator_ = std::move(result);
    return true;
}

CWmiObject CWmiQuery::Next()
{
    if (!enumerator_) return {};
    base::ComPtr<IWbemClassObject> row;
    ULONG returned = 0;
    const HRESULT hr = enumerator_->Next(WBEM_INFINITE, 1, row.put(), &returned);
    // The end of the rows is WBEM_S_FALSE, a success code that FAILED would let through.
    if (hr != WBEM_S_NO_ERROR || returned == 0 || !row) return {};
    return CWmiObject(enumerator_.get(), row.release());
}
