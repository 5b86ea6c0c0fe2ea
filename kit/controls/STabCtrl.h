#pragma once
// The tab control without a tab strip: its <page> children fill it, one
// shown at a time. SetCurSel fires the tab-selection event (old, new) at
// once; selecting the current page fires nothing.

#include "kit/core/SWindow.h"

namespace SOUI {

class STabPage : public SWindow {
    SOUI_CLASS_NAME(STabPage, SWindow, L"page")
};

class STabCtrl : public SWindow {
    SOUI_CLASS_NAME(STabCtrl, SWindow, L"tabctrl")

public:
    // -1 when there is no page.
    int GetCurSel() const { return m_nCurSel; }
    // FALSE for an index out of range.
    BOOL SetCurSel(int index);
    int GetPageCount() const;
    SWindow* GetPage(int index) const;

    HRESULT SetAttribute(const SStringW& name, const SStringW& value, bool loading = false) override;
    BOOL ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;

private:
    void ShowOnly(int index);
    int m_nCurSel = -1;
    int m_nInitSel = 0;
};

}  // namespace SOUI
