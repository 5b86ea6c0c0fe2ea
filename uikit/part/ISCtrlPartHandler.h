// What the owner of a part (SCtrlPart) implements: the host window's
// initialisation, command, user, copy-data and timer messages, as the part
// receives them.
#pragma once

#include <windows.h>

namespace SOUI {

struct ISCtrlPartHandler {
    virtual void OnInit(UINT uMsg, WPARAM wParam, LPARAM lParam) = 0;
    virtual void OnCommand(UINT notifyCode, UINT id, LPARAM lParam) = 0;
    // Messages from WM_USER on; the result is not the host's answer.
    virtual LRESULT OnMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) = 0;
    // wParam: the sending window; lParam: the COPYDATASTRUCT.
    virtual LRESULT OnCopyData(WPARAM wParam, LPARAM lParam) = 0;
    virtual void OnTimer(UINT_PTR id) = 0;
    virtual ~ISCtrlPartHandler() = default;
};

}  // namespace SOUI
