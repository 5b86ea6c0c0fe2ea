// Event records of the window tree and the ids of the kit's own events.
//
// A window fires an event to its own subscribers first (in the order they
// subscribed); then, while bubbleUp stays set, to its owner when it has one,
// else to its host's event map. A handler that takes an event clears
// bubbleUp.
#pragma once

#include <windows.h>

#include "kit/core/SString.h"

namespace SOUI {

class SObject;
class SWindow;

enum SEventId : int {
    EVT_STATECHANGED = 8106,  // any change of a window's state flags
    EVT_LBUTTONDOWN = 8107,   // a left press, before the control reacts to it
    EVT_MOUSE_HOVER = 9000,
    EVT_MOUSE_LEAVE = 9001,
    EVT_CMD = 10000,
    EVT_ITEMPANEL_CLICK = 10007,
    EVT_TAB_SELCHANGED = 11001,
    EVT_LB_SELCHANGED = 12001,
    EVT_LV_SELCHANGING = 15100,
    EVT_LV_SELCHANGED = 15101,
    EVT_HEADER_CLICK = 18000,
    EVT_HEADER_ITEMCHANGING = 18001,
    EVT_HEADER_ITEMSWAP = 18003,
    EVT_CB_SELCHANGE = 19000,
    EVT_CB_DROPDOWN = 19001,
};

struct EventArgs {
    explicit EventArgs(SObject* sender);
    virtual ~EventArgs() = default;
    virtual int GetID() const = 0;
    virtual LPCWSTR GetName() const = 0;

    SObject* sender;
    int idFrom = 0;        // the sender's id when it was fired
    SStringW nameFrom;     // the sender's name when it was fired
    bool bubbleUp = true;  // cleared by a handler that takes the event
    UINT handled = 0;      // how many subscribers reported it handled
};

// A typed event record: T names the record and its id, e.g.
//   struct EventCmd : TplEventArgs<EventCmd> { enum { EventID = EVT_CMD }; ... };
template <class T> struct TplEventArgs : EventArgs {
    explicit TplEventArgs(SObject* sender) : EventArgs(sender) {}
    int GetID() const override { return T::EventID; }
    LPCWSTR GetName() const override { return T::EventName(); }
};

#define SOUI_EVENT_ID(id, name)                                                                                        \
    enum { EventID = id };                                                                                             \
    static LPCWSTR EventName()                                                                                         \
    {                                                                                                                  \
        return name;                                                                                                   \
    }

struct EventCmd : TplEventArgs<EventCmd> {
    SOUI_EVENT_ID(EVT_CMD, L"on_command")
    explicit EventCmd(SObject* s) : TplEventArgs(s) {}
};
struct EventMouseHover : TplEventArgs<EventMouseHover> {
    SOUI_EVENT_ID(EVT_MOUSE_HOVER, L"on_mouse_hover")
    explicit EventMouseHover(SObject* s) : TplEventArgs(s) {}
};
struct EventMouseLeave : TplEventArgs<EventMouseLeave> {
    SOUI_EVENT_ID(EVT_MOUSE_LEAVE, L"on_mouse_leave")
    explicit EventMouseLeave(SObject* s) : TplEventArgs(s) {}
};
struct EventSwndStateChanged : TplEventArgs<EventSwndStateChanged> {
    SOUI_EVENT_ID(EVT_STATECHANGED, L"on_state_changed")
    explicit EventSwndStateChanged(SObject* s) : TplEventArgs(s) {}
    DWORD dwOldState = 0;
    DWORD dwNewState = 0;
    // True when the check mark changed with this event.
    bool CheckChanged() const;
};
struct EventLButtonDown : TplEventArgs<EventLButtonDown> {
    SOUI_EVENT_ID(EVT_LBUTTONDOWN, L"on_lbutton_down")
    explicit EventLButtonDown(SObject* s) : TplEventArgs(s) {}
    POINT pt{0, 0};
};
struct EventTabSelChanged : TplEventArgs<EventTabSelChanged> {
    SOUI_EVENT_ID(EVT_TAB_SELCHANGED, L"on_tab_sel_changed")
    explicit EventTabSelChanged(SObject* s) : TplEventArgs(s) {}
    UINT uOldSel = 0;
    UINT uNewSel = 0;
};
struct EventLBSelChanged : TplEventArgs<EventLBSelChanged> {
    SOUI_EVENT_ID(EVT_LB_SELCHANGED, L"on_listbox_sel_changed")
    explicit EventLBSelChanged(SObject* s) : TplEventArgs(s) {}
    int nOldSel = -1;
    int nNewSel = -1;
};
struct EventCBSelChange : TplEventArgs<EventCBSelChange> {
    SOUI_EVENT_ID(EVT_CB_SELCHANGE, L"on_combobox_sel_change")
    explicit EventCBSelChange(SObject* s) : TplEventArgs(s) {}
    int nCurSel = -1;
};
struct EventCBDropdown : TplEventArgs<EventCBDropdown> {
    SOUI_EVENT_ID(EVT_CB_DROPDOWN, L"on_combobox_dropdown")
    explicit EventCBDropdown(SObject* s) : TplEventArgs(s) {}
    bool bDropDown = true;  // a handler clears it to refuse the drop-down
};

}  // namespace SOUI
