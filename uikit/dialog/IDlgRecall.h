// What the dialog stack needs of an open modal dialog.
#pragma once

#include <windows.h>

// The result of a dialog closed because a dialog beneath it ended.
constexpr INT_PTR kDlgResultRecalled = 100;

struct IDlgRecall {
    // Ends the dialog with kDlgResultRecalled and returns that code.
    virtual INT_PTR RecallClose() = 0;
    virtual HWND RecallHwnd() = 0;

protected:
    ~IDlgRecall() = default;
};
