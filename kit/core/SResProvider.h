// Resource providers: where layouts, UI definitions, images and icons come
// from. Resources are named "TYPE:NAME" (LAYOUT:XML_MAINWND, uidef:xml_init,
// ICON:ICON_LOGO); type and name are matched ignoring case, as Win32 does for
// string resource names.
#pragma once

#include "kit/core/SObjRef.h"
#include "kit/core/SString.h"

#include <map>
#include <vector>

namespace SOUI {

struct IResProvider : IObjRef {
    virtual bool HasResource(LPCWSTR type, LPCWSTR name) = 0;
    // Copies the resource's bytes; false when there is no such resource.
    virtual bool GetRawBuffer(LPCWSTR type, LPCWSTR name, std::vector<BYTE>* out) = 0;
    // An icon of about cx x cy pixels (0 for the system size); the caller
    // destroys it. Null when absent.
    virtual HICON LoadIcon(LPCWSTR name, int cx, int cy) = 0;
};

// Splits "TYPE:NAME". With exactly two parts they are type and name;
// otherwise the whole text is a name of `defType` (so "A:B:C" and "N" are
// names of a layout).
void SplitResId(const SStringW& id, SStringW* type, SStringW* name, LPCWSTR defType = L"LAYOUT");

// Over the resources of a loaded module (the program's own executable).
class SResProviderPE : public TObjRefImpl<IResProvider> {
public:
    // The module must outlive the provider; it is not freed.
    bool Init(HINSTANCE module);
    HINSTANCE GetModule() const { return m_module; }

    bool HasResource(LPCWSTR type, LPCWSTR name) override;
    bool GetRawBuffer(LPCWSTR type, LPCWSTR name, std::vector<BYTE>* out) override;
    HICON LoadIcon(LPCWSTR name, int cx, int cy) override;

private:
    HRSRC Find(LPCWSTR type, LPCWSTR name) const;
    HINSTANCE m_module = nullptr;
};

// Resources held in memory: for tests and for documents built at run time.
class SResProviderMem : public TObjRefImpl<IResProvider> {
public:
    void Add(LPCWSTR type, LPCWSTR name, const void* data, size_t size);
    void AddText(LPCWSTR type, LPCWSTR name, const wchar_t* text);  // stored as UTF-8

    bool HasResource(LPCWSTR type, LPCWSTR name) override;
    bool GetRawBuffer(LPCWSTR type, LPCWSTR name, std::vector<BYTE>* out) override;
    HICON LoadIcon(LPCWSTR name, int cx, int cy) override;

private:
    static SStringW Key(LPCWSTR type, LPCWSTR name);
    std::map<SStringW, std::vector<BYTE>, NoCaseLess> m_items;
};

}  // namespace SOUI
