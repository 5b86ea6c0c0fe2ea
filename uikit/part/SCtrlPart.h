// A part: a caption area that loads its children from a layout resource of
// its own ("src") and hands the host window's forwarded messages to the
// handler its owner assigns. It never reports those messages handled, so
// every part of the host sees each of them and the kit after them.
#pragma once

#include "kit/core/SString.h"
#include "uikit/part/ISCtrlPartHandler.h"
#include "uikit/part/SCaptionEx.h"

namespace SOUI {

class SCtrlPart : public SCaptionEx {
    SOUI_CLASS_NAME(SCtrlPart, SCaptionEx, L"part")

public:
    // "src": TYPE:NAME, or a bare NAME of type LAYOUT; the children of the
    // document's <include> replace the first child of the previous content.
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, bool loading = false) override;
    BOOL ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;

    const SStringW& GetSource() const { return m_source; }
    // Not owned; the owner frees it after the host window is gone.
    void SetHandler(ISCtrlPartHandler* handler) { m_handler = handler; }
    ISCtrlPartHandler* GetHandler() const { return m_handler; }

private:
    void LoadSource(const SStringW& value);

    SStringW m_source;
    ISCtrlPartHandler* m_handler = nullptr;
};

}  // namespace SOUI
