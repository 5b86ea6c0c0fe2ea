#pragma once
// A popup menu built from a menu document and shown as a native menu.
//
// Document shape (root element of any name, usually <menu>):
//   <menu class="..." fontSize="14">
//     <item id="666">清理缓存</item>          text as node text or text="..."
//     <item id="4" enable="0" check="1"/>
//     <sep/>
//     <item text="更多"><item id="7">...</item></item>   a sub-menu
//   </menu>
// The chosen item reaches the owner as WM_COMMAND with notification code 0
// and the item id (unless TPM_RETURNCMD asks for it as the result).
// Class, font size and alignment are the look of the kit's drawn menus; a
// native menu takes the system's look, so they are read and kept only.

#include <windows.h>

#include "kit/core/SString.h"
#include "kit/core/SXml.h"

namespace SOUI {

class SMenuEx {
public:
    SMenuEx() = default;
    ~SMenuEx();
    SMenuEx(const SMenuEx&) = delete;
    SMenuEx& operator=(const SMenuEx&) = delete;

    // Builds the menu from the document's root element; replaces any earlier
    // menu. FALSE when the node is empty or holds no item.
    BOOL LoadMenu(SXmlNode root);
    BOOL LoadMenuText(const wchar_t* xml);

    // Shows the menu at a screen point. `scale` is the owner's scale in
    // percent. Returns what ::TrackPopupMenu returns.
    UINT TrackPopupMenu(UINT flags, int x, int y, HWND owner, int scale = 100);

    HMENU GetMenuHandle() const { return m_hMenu; }
    const SStringW& GetClassName() const { return m_class; }
    void DestroyMenu();

private:
    static bool Fill(HMENU menu, SXmlNode parent);

    HMENU m_hMenu = nullptr;
    SStringW m_class;
};

}  // namespace SOUI
