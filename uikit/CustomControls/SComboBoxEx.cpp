/*
 * Runs a drop-list combo box around one list that the combo box owns and lends to each drop-down
 * window. CreateListBox builds the list from the layout; opening a drop-down inserts it into that
 * window's tree and closing takes it out again, so items and selection outlive the drop-down. The
 * list's events come back through FireEvent, which closes the drop-down or passes the new
 * selection on. The closed face takes its selection and icon from the same list.
 */
#include "uikit/CustomControls/SComboBoxEx.h"

#include <algorithm>

#include "kit/core/SUiContext.h"
#include "uikit/dialog/DlgBaseCommon.h"
#include "kit/host/SHostWnd.h"
#include "uikit/text/WindowText.h"

namespace SOUI {

// ---- the drop-down with the program's tooltip manager ----

int SDropDownWndEx_ComboBox::OnCreate(LPCREATESTRUCT cs)
{
    const int r = SHostWnd::OnCreate(cs);
    // The swap comes after the host's own creation step because it replaces the tooltip held in
    // m_pTipCtrl.
    dlgbase::SwapInToolTipManager(m_pTipCtrl, GetMsgLoop());
    return r;
}

void SDropDownWndEx_ComboBox::OnDestroy()
{
    // Both this window's loop and the main loop are named, so neither is left out when the tooltip
    // manager is taken away.
    dlgbase::RemoveToolTipManager(m_pTipCtrl, {GetMsgLoop(), SMessageLoop::MainLoop()});
    // Marks the message as unhandled so that the chained map of SDropDownWnd_ComboBox still gets
    // WM_DESTROY.
    SetMsgHandled(FALSE);
}

// ---- the combo box ----

SComboBoxEx::SComboBoxEx()
{
    m_bCanWheel = false;
    // A negative height means no cap: GetListBoxHeight then returns the full content height.
    m_nDropHeight = SLayoutSize(-1.0f, LayoutUnit::px);
    GetEventSet()->AddEvent(EVT_CB_SELCHANGING, EventCBSelChanging::EventName());
    GetEventSet()->AddEvent(EVT_LB_SELCHANGED, EventLBSelChanged::EventName());
}

SComboBoxEx::~SComboBoxEx()
{
    if (m_pListBox) {
        // The list may sit in an open drop-down's tree: take it out first.
        if (SWindow* parent = m_pListBox->GetParent()) parent->RemoveChild(m_pListBox);
        // The list is destroyed by hand, message first and then delete, because outside an open
        // drop-down no window tree does it.
        m_pListBox->SSendMessage(WM_DESTROY);
        delete m_pListBox;
        m_pListBox = nullptr;
    }
}

int SComboBoxEx::GetCurSel() const
{
    // Without a list the answer is -1, so code that has seen an index of 0 or more may use
    // m_pListBox unchecked, as OnPaint does.
    return m_pListBox ? m_pListBox->GetCurSel() : -1;
}
int SComboBoxEx::GetCount() const
{
    return m_pListBox ? m_pListBox->GetCount() : 0;
}
SStringW SComboBoxEx::GetLBText(int index) const
{
    return m_pListBox ? m_pListBox->GetText(index) : SStringW();
}

BOOL SComboBoxEx::SetCurSel(int index)
{
    // An index the list refuses leaves the face alone and returns FALSE. This path calls
    // OnSelChanged only; EventCBSelChanging is raised in FireEvent.
    if (!m_pListBox || !m_pListBox->SetCurSel(index)) return FALSE;
    OnSelChanged();
    return TRUE;
}

BOOL SComboBoxEx::CreateListBox(SXmlNode xmlNode)
{
    SUiContext* ctx = Context();
    if (!ctx) return FALSE;
    SXmlNode style = xmlNode.Child(L"listStyle");
    SStringW cls = style ? style.AttributeValue(L"wndclass", L"listboxEx") : SStringW(L"listboxEx");
    SObject* obj = ctx->Factories().CreateObject(ObjectType::Window, cls);
    // The cast also gives null when the factory made no object; the delete below then does
    // nothing.
    m_pListBox = sobj_cast<SListBoxEx>(obj);
    if (!m_pListBox) {
        // The combo box cannot work without its own kind of list: another
        // class is replaced by the default one.
        delete obj;
        m_pListBox = new SListBoxEx;
    }
    m_pListBox->SetContainer(GetContainer());
    // Declared outside the branch because the style node taken from this document is still read by
    // InitFromXml further down.
    SXmlDoc empty;
    if (!style) {
        empty.LoadText(L"<listStyle/>");
        style = empty.FirstChild();
    }
    m_pListBox->SetScale(GetScale());
    m_pListBox->InitFromXml(style);
    // Set after InitFromXml so that they override the layout: the list fills the drop-down and
    // tracks the mouse whatever listStyle says.
    m_pListBox->SetAttribute(L"pos", L"0,0,-0,-0", true);
    m_pListBox->SetAttribute(L"hotTrack", L"1", true);
    m_pListBox->SetOwner(this);
    // FireEvent recognises the list's events by this ID.
    m_pListBox->SetID(IDC_DROPDOWN_LIST);
    m_pListBox->AddItemsFromXml(xmlNode.Child(L"items"));
    // The items must be in place first, since the initial index refers to them; -1 means no
    // initial selection.
    if (m_iInitSel != -1) SetCurSel(m_iInitSel);
    return TRUE;
}

HRESULT SComboBoxEx::SetAttribute(const SStringW& name, const SStringW& value, bool loading)
{
    SUiContext* ctx = Context();
    // Parses into a temporary, so a value that fails to parse returns E_INVALIDARG and leaves the
    // old setting untouched.
    auto size = [&](SLayoutSize* out) {
        SLayoutSize sz;
        if (!ResolveSizeValue(value, &sz)) return false;
        *out = sz;
        return true;
    };
    bool repaint = true;
    if (name.EqualsNoCase(L"dropDwonWrapContent")) {
        m_bWrapContent = ParseBool(value.view());
    } else if (name.EqualsNoCase(L"dropDwonOffsetX")) {
        if (!size(&m_dropOffsetX)) return E_INVALIDARG;
    } else if (name.EqualsNoCase(L"dropDwonOffsetY")) {
        if (!size(&m_dropOffsetY)) return E_INVALIDARG;
    } else if (name.EqualsNoCase(L"dropDwonMinWidth")) {
        if (!size(&m_dropMinWidth)) return E_INVALIDARG;
    } else if (name.EqualsNoCase(L"dropDwonMaxWidth")) {
        if (!size(&m_dropMaxWidth)) return E_INVALIDARG;
    } else if (name.EqualsNoCase(L"x-offset")) {
        if (!size(&m_textOffsetX)) return E_INVALIDARG;
        repaint = false;
    } else if (name.EqualsNoCase(L"y-offset")) {
        if (!size(&m_textOffsetY)) return E_INVALIDARG;
        repaint = false;
    } else if (name.EqualsNoCase(L"spacing")) {
        if (!size(&m_textSpacing)) return E_INVALIDARG;
        repaint = false;
    } else if (name.EqualsNoCase(L"cusToolTip")) {
        m_bCusToolTip = ParseBool(value.view());
    } else if (name.EqualsNoCase(L"dottedMode")) {
        m_strDottedMode = value;
    } else if (name.EqualsNoCase(L"placeholderText")) {
        m_strPlaceholder = ctx ? ctx->Named().ResolveString(value) : value;
    } else if (name.EqualsNoCase(L"placeholderColorText")) {
        COLORREF cr;
        // An empty or unknown colour fails before m_crPlaceholder is written, so the earlier
        // colour stays.
        if (value.IsEmpty() || !(ctx ? ctx->Named().ResolveColor(value, &cr) : ParseColor(value.view(), &cr)))
            return E_FAIL;
        m_crPlaceholder = cr;
        repaint = false;
    } else {
        return SComboBase::SetAttribute(name, value, loading);
    }
    if (!loading && repaint) Invalidate();
    return S_FALSE;
}

bool SComboBoxEx::FireEvent(EventArgs& evt)
{
    // Events from the list are used up here, including kinds that get no reaction; everything else
    // goes to the base.
    if (evt.sender != this && evt.idFrom == IDC_DROPDOWN_LIST) {
        if (evt.GetID() == EVT_CMD) {
            // A command from the list means an entry was chosen, so the drop-down closes with
            // IDOK.
            CloseUp(IDOK);
        } else if (evt.GetID() == EVT_LB_SELCHANGED) {
            auto& lb = static_cast<EventLBSelChanged&>(evt);
            // Subscribers of the combo box may listen to the list's change.
            GetEventSet()->FireEvent(&evt);
            // The order is fixed: the list's own event goes out first, then the combo box takes
            // over the selection, then EventCBSelChanging reports both indexes. Its handlers
            // therefore already find the new selection in place.
            OnSelChanged();
            EventCBSelChanging changing(this);
            changing.nOldSel = lb.nOldSel;
            changing.nNewSel = lb.nNewSel;
            SWindow::FireEvent(changing);
        }
        return true;
    }
    return SComboBase::FireEvent(evt);
}

int SComboBoxEx::GetListBoxHeight()
{
    const int H = Px(m_nDropHeight);
    if (!m_pListBox) return std::max(0, H);
    const int n = m_pListBox->GetCount();
    if (n == 0) return H;
    const CRect margin = m_pListBox->GetMarginPx();
    const int content = n * m_pListBox->GetItemHeight() + margin.top + margin.bottom;
    // Five entries of 24 px with margins of 2 and 2 need 124 px: a drop height of 100 gives 100,
    // one of 200 gives 124, and zero or less gives 124.
    return H > 0 ? std::min(content, H) : content;
}

void SComboBoxEx::GetDropdownRect(CRect* prc)
{
    SComboBase::GetDropdownRect(prc);
    if (!m_pListBox) return;
    CRect& rc = *prc;
    if (m_bWrapContent) {
        // Wrapping only widens the rectangle; a list narrower than the combo box keeps the base
        // width.
        const int want = m_pListBox->GetDesiredSize(-1, -1).cx;
        if (rc.Width() < want) rc.right = rc.left + want;
    }
    const int minW = Px(m_dropMinWidth), maxW = Px(m_dropMaxWidth);
    if (minW > 0 && rc.Width() < minW) rc.right = rc.left + minW;
    // The maximum is applied last and so wins over the minimum and the content width. List margins
    // are added afterwards: a 100 px box with a minimum of 150 and side margins of 4 ends up 158
    // px wide.
    if (maxW > 0 && rc.Width() > maxW) rc.right = rc.left + maxW;
    const CRect margin = m_pListBox->GetMarginPx();
    rc.left -= margin.left;
    rc.right += margin.right;
    const int dy = Px(m_dropOffsetY);
    // The vertical offset is mirrored when the list opens upwards, so a positive value moves it
    // away from the combo box in both directions.
    rc.OffsetRect(Px(m_dropOffsetX), IsDropUp() ? -dy : dy);
}

CRect SComboBoxEx::GetIconRect() const
{
    ISkinObj* icon = m_pListBox ? m_pListBox->GetIconSkin() : nullptr;
    if (!icon) return CRect();
    const CRect client = GetClientRect();
    const CSize sz = icon->GetSkinSize();
    // A 16 px icon in a client area 30 px high starts 7 px below its top.
    const LONG top = client.top + (client.Height() - sz.cy) / 2;
    return CRect(client.left, top, client.left + sz.cx, top + sz.cy);
}

void SComboBoxEx::GetTextRect(LPRECT prc) const
{
    SComboBase::GetTextRect(prc);
    // Without an icon skin the icon rectangle is empty and adds no width. With one, the room is
    // reserved even for an entry that has no image, so texts line up.
    prc->left += GetIconRect().Width() + Px(m_textOffsetX);
    prc->top += Px(m_textOffsetY);
    prc->right -= Px(m_textSpacing);
}

void SComboBoxEx::DrawFaceText(IRenderTarget* rt, const SStringW& text, COLORREF color)
{
    CRect rc;
    GetTextRect(&rc);
    UINT fmt = m_style.GetTextAlign() | DT_SINGLELINE;
    SStringW shown = text;
    if (m_style.m_dotted) {
        fmt |= DT_END_ELLIPSIS;
        // Any mode other than "middle" shortens at the end, the default "right" included.
        shown =
            m_strDottedMode == L"middle" ? EllipsizeMiddleText(text, this, rc) : EllipsizeWindowText(this, text, rc);
    }
    // CR_INVALID keeps the target's current colour; it is still read so that the restore below is
    // right in both cases.
    const COLORREF old = color != CR_INVALID ? rt->SetTextColor(color) : rt->GetTextColor();
    DrawText(rt, shown.c_str(), shown.GetLength(), &rc, fmt);
    rt->SetTextColor(old);
}

void SComboBoxEx::OnPaint(IRenderTarget* rt)
{
    if (!rt) return;
    SPainter painter;
    BeforePaint(rt, painter);
    const int sel = GetCurSel();
    if (sel >= 0 && !m_pEdit) {
        // A selection of 0 or more proves that the list exists, hence no null check.
        const int image = m_pListBox->GetItemImage(sel);
        ISkinObj* icon = m_pListBox->GetIconSkin();
        if (icon && image >= 0) icon->DrawByState(rt, GetIconRect(), image);
        DrawFaceText(rt, GetWindowText(), CR_INVALID);
    } else if (!m_strPlaceholder.IsEmpty()) {
        DrawFaceText(rt, m_strPlaceholder, m_crPlaceholder);
    }
    AfterPaint(rt, painter);
    if (IsFocused()) DrawFocus(rt);
    if (m_pSkinBtn) m_pSkinBtn->DrawByState(rt, GetDropBtnRect(), GetDropBtnState());
}

void SComboBoxEx::OnScaleChanged(int scale)
{
    SComboBase::OnScaleChanged(scale);
    // While no drop-down is open the list has no parent to pass the scale on, so it is told
    // directly.
    if (m_pListBox) m_pListBox->SetScale(scale);
}

void SComboBoxEx::OnLanguageChanged()
{
    if (m_pListBox) m_pListBox->OnLanguageChanged();
    SComboBase::OnLanguageChanged();
}

SDropDownWnd_ComboBox* SComboBoxEx::CreateDropDownWnd()
{
    // The cusToolTip attribute is read at this point, so a change affects the next drop-down
    // created, not one already open.
    if (m_bCusToolTip) return new SDropDownWndEx_ComboBox(this);
    return SComboBase::CreateDropDownWnd();
}

void SComboBoxEx::OnCreateDropDown(SDropDownWnd* dropDown)
{
    SComboBase::OnCreateDropDown(dropDown);
    if (!m_pListBox || !dropDown || !dropDown->GetRoot()) return;
    // From here until OnDestroyDropDown the list is a child of the drop-down's root, though the
    // combo box still owns it.
    dropDown->GetRoot()->InsertChild(m_pListBox);
    m_pListBox->SetVisible(true);
    m_pListBox->SetFocus();
    m_pListBox->EnsureVisible(GetCurSel());
    dropDown->UpdateLayout();
    Invalidate();
}

void SComboBoxEx::OnDestroyDropDown(SDropDownWnd* dropDown)
{
    // The parent check limits the removal to a list that really sits in this drop-down. It must
    // leave before the drop-down goes, because the next opening uses the same list object.
    if (m_pListBox && dropDown && dropDown->GetRoot() && m_pListBox->GetParent() == dropDown->GetRoot()) {
        dropDown->GetRoot()->RemoveChild(m_pListBox);
        // Back with the combo box's own host until the next drop-down.
        m_pListBox->SetContainer(GetContainer());
    }
    SComboBase::OnDestroyDropDown(dropDown);
    Invalidate();
}

}  // namespace SOUI
