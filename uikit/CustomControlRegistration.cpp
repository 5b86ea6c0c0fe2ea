/*
 * Keeps one table that ties each element name to a function registering its class, and walks it to
 * register a chosen range of orders. Start-up can thus call RegisterCustomControls several times
 * with adjoining ranges, while Registrations exposes the same rows for reading. The table is
 * constant and holds no record of what was registered; that state lives in the factory manager
 * passed in.
 */
#include "uikit/CustomControlRegistration.h"

#include <iterator>

#include "uikit/CustomControls/SComboBoxEx.h"
#include "uikit/CustomControls/SCtrlEditEx.h"
#include "uikit/CustomControls/SCtrlIConEx.h"
#include "uikit/CustomControls/SHeaderCtrlEx.h"
#include "uikit/CustomControls/SImageWndEx.h"
#include "uikit/CustomControls/SListBoxEx.h"
#include "uikit/CustomControls/SMCListViewEx.h"
#include "uikit/CustomControls/SStarsRating.h"
#include "uikit/CustomControls/STextLoadAnimateControl.h"
#include "uikit/Wke/SWkeWebkit.h"
#include "kit/controls/SGifPlayer.h"
#include "uikit/part/SCaptionEx.h"
#include "uikit/part/SCtrlPart.h"
#include "kit/core/SSkinGif.h"

namespace custom_controls {

namespace {

using SOUI::ObjectType;

// Turns a class into a plain function whose address fits Registration::add, so the table needs no
// object per class. The result tells whether the factory was newly added.
template <class T> bool Add(SOUI::SObjectFactoryMgr& factories)
{
    // False asks for no replacement: a name already registered keeps its factory, and the row is
    // not counted.
    return factories.Register<T>(false);
}

// The one list of the program's element classes. When a class is built,
// its row gets Add<Class> in place of nullptr (and its header above); the
// order, names, kinds and base names are fixed.
const Registration kRegistrations[] = {
    {1, L"mclistviewex", ObjectType::Window, L"div", Add<SOUI::SMCListViewEx>},
    {2, L"header2", ObjectType::Window, L"header", Add<SOUI::SHeaderCtrlEx>},
    {3, L"part", ObjectType::Window, L"captionex", Add<SOUI::SCtrlPart>},
    {4, L"captionex", ObjectType::Window, L"caption", Add<SOUI::SCaptionEx>},
    {5, L"wkeWebkit", ObjectType::Window, L"window", Add<SOUI::SWkeWebkit>},
    {6, L"imgex", ObjectType::Window, L"img", Add<SOUI::SImageWndEx>},
    {7, L"iconex", ObjectType::Window, L"icon", Add<SOUI::SCtrlIConEx>},
    {8, L"gifplayer", ObjectType::Window, L"window", Add<SOUI::SGifPlayer>},
    {9, L"gif", ObjectType::Skin, L"skinani", Add<SOUI::SSkinGif>},
    {10, L"starsrating", ObjectType::Window, L"window", Add<SOUI::SStarsRating>},
    {11, L"listboxEx", ObjectType::Window, L"listbox", Add<SOUI::SListBoxEx>},
    {12, L"comboboxEx", ObjectType::Window, L"combobase", Add<SOUI::SComboBoxEx>},
    {13, L"edit2", ObjectType::Window, L"edit", Add<SOUI::SCtrlEditEx>},
    {14, L"textloadanimate", ObjectType::Window, L"window", Add<SOUI::STextLoadAnimateControl>},
};

}  // namespace

const Registration* Registrations(int* count)
{
    *count = static_cast<int>(std::size(kRegistrations));
    // The array is static, so the pointer stays valid for the whole run and the caller must not
    // free it. The count pointer is written unconditionally and must not be null.
    return kRegistrations;
}

int RegisterCustomControls(SOUI::SObjectFactoryMgr& factories, int firstOrder, int lastOrder)
{
    int added = 0;
    // Both bounds are inclusive: 5 to 13 visits nine rows, and a first order above the last visits
    // none. The null test comes before the call, so a row without a function is passed over.
    for (const Registration& r : kRegistrations)
        if (r.order >= firstOrder && r.order <= lastOrder && r.add && r.add(factories)) ++added;
    return added;
}

}  // namespace custom_controls
