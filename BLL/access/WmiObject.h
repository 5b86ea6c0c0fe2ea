// One result row of a CWmiQuery.
#pragma once

#include "base/Com.h"

#include <windows.h>
#include <wbemidl.h>

#include <string>

class CWmiObject {
public:
    CWmiObject() = default;
    // Takes over `row` (may be null: an empty row) and adds a reference to
    // `enumerator`, which keeps the query's result alive as long as the row.
    CWmiObject(IEnumWbemClassObject* enumerator, IWbemClassObject* row);

    CWmiObject(const CWmiObject&) = delete;
    CWmiObject& operator=(const CWmiObject&) = delete;
    CWmiObject(CWmiObject&& other) noexcept = default;
    CWmiObject& operator=(CWmiObject&& other) noexcept;

    bool IsEmpty() const { return !row_; }
    explicit operator bool() const { return static_cast<bool>(row_); }

    // True and the text when the row has the property and it is a non-null
    // string; false otherwise (a number, a null, a missing property or an
    // empty row), with `value` left untouched.
    bool GetString(const std::wstring& property, std::wstring& value) const;

private:
    // In this order, so that the row, which came out of the enumerator,
    // goes first.
    base::ComPtr<IEnumWbemClassObject> enumerator_;
    base::ComPtr<IWbemClassObject> row_;
};
