#include "BLL/access/WmiObject.h"

#include <utility>

CWmiObject::CWmiObject(IEnumWbemClassObject* enumerator, IWbemClassObject* row) : enumerator_(enumerator), row_(row)
{
    if (enumerator_) enumerator_->AddRef();
}

CWmiObject::~CWmiObject()
{
    Release();
}

CWmiObject::CWmiObject(CWmiObject&& other) noexcept
    : enumerator_(std::exchange(other.enumerator_, nullptr)), row_(std::exchange(other.row_, nullptr))
{
}

CWmiObject& CWmiObject::operator=(CWmiObject&& other) noexcept
{
    if (this != &other) {
        Release();
        enumerator_ = std::exchange(other.enumerator_, nullptr);
        row_ = std::exchange(other.row_, nullptr);
    }
    return *this;
}

void CWmiObject::Release()
{
    // The row first: it came out of the enumerator.
    if (row_) std::exchange(row_, nullptr)->Release();
    if (enumerator_) std::exchange(enumerator_, nullptr)->Release();
}

bool CWmiObject::GetString(const std::wstring& property, std::wstring& value) const
{
    if (!row_) return false;
    VARIANT v;
    VariantInit(&v);
    bool ok = false;
    if (SUCCEEDED(row_->Get(property.c_str(), 0, &v, nullptr, nullptr)) && v.vt == VT_BSTR && v.bstrVal) {
        value.assign(v.bstrVal, SysStringLen(v.bstrVal));
        ok = true;
    }
    VariantClear(&v);
    return ok;
}
