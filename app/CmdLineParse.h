// Named switches written out as one command-line text: key="value" pairs in
// key order, separated by one blank.
#pragma once

#include "app/UniteBase.h"

#include <map>
#include <string>

class CCmdLineParse : public CUniteBase {
public:
    CCmdLineParse() = default;
    ~CCmdLineParse() override;

    // Stores the value under the key (replacing an earlier one). A value
    // that still holds a double quote once its enclosing quotes are removed
    // could end the quoted text and add switches: it is refused (false, the
    // switch is not set, the error text says why).
    bool Set(const wchar_t* key, const wchar_t* value);
    // Every switch as key="value", in key order.
    void ToString(std::wstring& text) const;

    const std::map<std::wstring, std::wstring>& switches() const { return switches_; }

private:
    std::map<std::wstring, std::wstring> switches_;
};
