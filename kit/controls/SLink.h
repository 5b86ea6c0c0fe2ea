#pragma once
// A text link ("link"): static text with a hand cursor whose hover and
// pressed looks come from the per-state fonts and colours of its style
// ("fontHover", "colorTextPush", ...). A click fires the command event; when
// no handler takes it and the layout gave the link an address ("href"), the
// address is opened through the process's URL opener (core/SUrlOpener.h).
// Only http and https addresses are opened, so a layout value can never start
// a program.

#include "kit/controls/SStatic.h"

namespace SOUI {

class SLink : public SStatic {
    SOUI_CLASS_NAME(SLink, SStatic, L"link")

public:
    SLink();
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, bool loading = false) override;
    void OnClick() override;

    const SStringW& GetHref() const { return m_strHref; }
    static bool IsWebAddress(const SStringW& url);

private:
    SStringW m_strHref;
};

}  // namespace SOUI
