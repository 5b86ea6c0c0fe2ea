// Base of the utility classes that report failure by returning false and
// leaving an error text (beginning with "Err:") in the object.
#pragma once

#include "app/UniteTextBuffer.h"

class CUniteBase {
public:
    CUniteBase();
    virtual ~CUniteBase();
    CUniteBase(const CUniteBase&) = default;
    CUniteBase& operator=(const CUniteBase&) = default;

    // Nothing in the base; derived classes reset their state here.
    virtual void Init();
    // The last error text; empty when none. Valid until the next change.
    virtual const wchar_t* GetErrorText();
    virtual void ClearError();
    virtual const wchar_t* GetInfoText();
    virtual void ClearInfo();
    // Forwarders kept for callers that use the older names.
    virtual const wchar_t* LastErrorText();
    virtual void ResetError();
    virtual const wchar_t* LastInfoText();
    virtual void ResetInfo();

protected:
    // Derived classes write through SetFormatted / SetText.
    UniteTextBuffer errorText_;
    UniteTextBuffer infoText_;
};
