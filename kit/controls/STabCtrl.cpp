/*
 * Shows one STabPage child at a time and hides the others. WM_CREATE picks the first page from
 * m_nInitSel without an event; later changes go through SetCurSel, which fires one. Indexes count
 * page children only.
 */
#include "kit/controls/STabCtrl.h"

#include "kit/core/SEvents.h"

namespace SOUI {

int STabCtrl::GetPageCount() const
{
    int n = 0;
    for (SWindow* c = GetFirstChild(); c; c = c->GetNextSibling()) n += c->IsClass(STabPage::GetClassName()) ? 1 : 0;
    return n;
}

SWindow* STabCtrl::GetPage(int index) const
{
    int i = 0;
    for (SWindow* c = GetFirstChild(); c; c = c->GetNextSibling()) {
        if (!c->IsClass(STabPage::GetClassName())) continue;
        // The counter advances on pages alone, so other children between them do not shift the
        // index.
        if (i++ == index) return c;
    }
    return nullptr;
}

void STabCtrl::ShowOnly(int index)
{
    int i = 0;
    for (SWindow* c = GetFirstChild(); c; c = c->GetNextSibling()) {
        if (!c->IsClass(STabPage::GetClassName())) continue;
        c->SetVisible(i++ == index, true);
    }
}

BOOL STabCtrl::SetCurSel(int index)
{
    if (index < 0 || index >= GetPageCount()) return FALSE;
    if (index == m_nCurSel) return TRUE;
    const int old = m_nCurSel;
    // Selection and visibility change before the event, so handlers see the new page.
    m_nCurSel = index;
    ShowOnly(index);
    Invalidate();
    EventTabSelChanged evt(this);
    evt.uOldSel = static_cast<UINT>(old);
    evt.uNewSel = static_cast<UINT>(index);
    FireEvent(evt);
    return TRUE;
}

HRESULT STabCtrl::SetAttribute(const SStringW& name, const SStringW& value, bool loading)
{
    if (name.EqualsNoCase(L"curSel")) {
        const int sel = ParseInt(value.view());
        // While loading, the value is only stored, as WM_CREATE makes the choice once the pages
        // exist.
        if (loading) {
            m_nInitSel = sel;
        } else {
            SetCurSel(sel);
        }
        return S_FALSE;
    }
    return SWindow::SetAttribute(name, value, loading);
}

BOOL STabCtrl::ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    if (uMsg == WM_CREATE) {
        // The pages exist now. The first selection is the layout's, not a
        // change: no event.
        const int n = GetPageCount();
        // An index out of range falls back to the first page: with three pages, 5 becomes 0.
        // Without pages it is -1.
        m_nCurSel = n == 0 ? -1 : (m_nInitSel >= 0 && m_nInitSel < n ? m_nInitSel : 0);
        ShowOnly(m_nCurSel);
    }
    return SWindow::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
}

}  // namespace SOUI
