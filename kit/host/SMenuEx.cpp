/*
 * Builds a native popup menu from an XML tree and shows it for an owner window. LoadMenuText
 * parses text and passes its root to LoadMenu, which has Fill append the entries recursively. The
 * finished handle is owned by the object until the next load, DestroyMenu or destruction.
 */
#include "kit/host/SMenuEx.h"

#include "kit/core/SValueParser.h"

namespace SOUI {

SMenuEx::~SMenuEx()
{
    DestroyMenu();
}

void SMenuEx::DestroyMenu()
{
    // Destroying a menu also destroys the sub-menus attached to it, so only the top handle is
    // kept.
    if (m_hMenu) ::DestroyMenu(m_hMenu);
    m_hMenu = nullptr;
    m_class.Empty();
}

// Appends the children of one level and reports whether an item was added there. Separators do not
// count, so a menu of separators alone makes LoadMenu fail.
bool SMenuEx::Fill(HMENU menu, SXmlNode parent)
{
    bool any = false;
    for (SXmlNode n = parent.FirstChild(); n; n = n.NextSibling()) {
        if (n.NameIs(L"sep") || n.NameIs(L"separator")) {
            ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        if (!n.NameIs(L"item")) continue;
        SStringW text = n.AttributeValue(L"text");
        if (text.IsEmpty()) text = n.Text();
        UINT flags = MF_STRING;
        if (!ParseBool(n.AttributeValue(L"enable", L"1").view())) flags |= MF_GRAYED;
        if (ParseBool(n.AttributeValue(L"check", L"0").view())) flags |= MF_CHECKED;
        // A nested item element makes this entry a sub-menu, and its id is then not read.
        if (n.Child(L"item")) {
            HMENU sub = ::CreatePopupMenu();
            if (!sub) continue;
            Fill(sub, n);
            ::AppendMenuW(menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), text.c_str());
        } else {
            const UINT id = static_cast<UINT>(ParseInt(n.AttributeValue(L"id", L"0").view()));
            ::AppendMenuW(menu, flags, id, text.c_str());
        }
        any = true;
    }
    return any;
}

BOOL SMenuEx::LoadMenu(SXmlNode root)
{
    // The earlier menu goes before the new one is checked, so a failed load leaves no menu at all.
    DestroyMenu();
    if (!root) return FALSE;
    HMENU menu = ::CreatePopupMenu();
    if (!menu) return FALSE;
    if (!Fill(menu, root)) {
        ::DestroyMenu(menu);
        return FALSE;
    }
    m_hMenu = menu;
    m_class = root.AttributeValue(L"class");
    return TRUE;
}

BOOL SMenuEx::LoadMenuText(const wchar_t* xml)
{
    SXmlDoc doc;
    if (!doc.LoadText(xml)) return FALSE;
    // The document can go out of scope afterwards because AppendMenuW copies the item strings.
    return LoadMenu(doc.FirstChild());
}

UINT SMenuEx::TrackPopupMenu(UINT flags, int x, int y, HWND owner, int)
{
    if (!m_hMenu || !::IsWindow(owner)) return 0;
    // A menu whose owner is not in the foreground does not close when the
    // user clicks elsewhere (the tray case); the empty message afterwards
    // lets the owner's next click work at once.
    ::SetForegroundWindow(owner);
    // Blocks until the menu closes. The result is the chosen id with TPM_RETURNCMD, otherwise
    // nonzero for success.
    const UINT r = static_cast<UINT>(::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner, nullptr));
    ::PostMessageW(owner, WM_NULL, 0, 0);
    return r;
}

}  // namespace SOUI
