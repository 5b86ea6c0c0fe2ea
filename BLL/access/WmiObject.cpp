/*
 * Keeps one WMI row with the enumerator it came from and reads text properties out of it.
 */
#include "BLL/access/WmiObject.h"

#include <utility>

CWmiObject::CWmiObject(IEnumWbemClassObject* enumerator, IWbemClassObject* row) : enumerator_(enumerator), row_(row)
{
    if (enumerator_) enumerator_->AddRef();
}

CWmiObject& CWmiObject::operator=(CWmiObject&& other) noexcept
{
    if (this != &other) {
        // Members are assigned in declaration order by a memberwise move, which would drop the old
        // enumerator before its row.
        row_.reset();
        enumerator_ = std::move(other.enumerator_);
        row_ = std::move(other.row_);
    }
    return *this;
}

bool CWmiObject::GetString(const std::wstring& property, std::wstring& value) const
{
    if (!row_) return false;
    base::UniqueVariant v;
    if (FAILED(row_->Get(property.c_str(), 0, v.put(), nullptr, nullptr)) || v->vt != VT_BSTR || !v->bstrVal)
        return false;
    // The length comes from the BSTR itself, so embedded nulls survive.
    value.assign(v->bstrVal, SysStringLen(v->bstrVal));
    return true;
}
