#pragma once
// Events of the list views: the current row is about to change (a handler
// may cancel) and has changed.
#include "kit/core/SEvents.h"

namespace SOUI {

struct EventLVSelChanging : TplEventArgs<EventLVSelChanging> {
    SOUI_EVENT_ID(EVT_LV_SELCHANGING, L"on_listview_select_changing")
    explicit EventLVSelChanging(SObject* s) : TplEventArgs(s) {}
    int iOldSel = -1;
    int iNewSel = -1;
    bool bCancel = false;  // set by a handler to keep the old row
};

struct EventLVSelChanged : TplEventArgs<EventLVSelChanged> {
    SOUI_EVENT_ID(EVT_LV_SELCHANGED, L"on_listview_select_changed")
    explicit EventLVSelChanged(SObject* s) : TplEventArgs(s) {}
    int iOldSel = -1;
    int iNewSel = -1;
};

}  // namespace SOUI
