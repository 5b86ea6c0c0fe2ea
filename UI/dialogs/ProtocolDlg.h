// The last question before an online reinstall wipes the system drive: it
// names the system drive, the current and the target system, warns
// notebooks (a system battery) to stay on mains and lists BitLocker drives,
// and lets the user go on only after a countdown and with the agreement box
// ticked.
//
// DoModal: 1 confirmed with the box ticked, 2 "取消重装", 8 the close button.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "uikit/dialog/EasyDlgBase.h"

class ProtocolDlg : public EasyDlgBase {
public:
    static constexpr UINT_PTR kCountdownTimer = 52;
    static constexpr UINT_PTR kHintTimer = 53;
    static constexpr int kHeightNoTips = 380;
    static constexpr int kNotebookTipHeight = 60;
    static constexpr int kBitLockerTipHeight = 75;
    static constexpr int kHintShowMs = 2000;

    // The power-status query; empty: the program environment's, else
    // GetSystemPowerStatus.
    using PowerStatusFn = std::function<BOOL(SYSTEM_POWER_STATUS*)>;

    ProtocolDlg();

    int OnInitDialog(SOUI::SDlgBase* dialog, HWND focus, LPARAM lParam) override;
    int OnClose() override { return 0; }
    int OnConfirm() override;
    int OnCancel() override { return 1; }
    void OnDestroy() override {}
    void OnTimer(UINT_PTR id, UINT_PTR) override;

    // Set by the caller before DoModal.
    std::wstring targetText;
    int countdownSeconds = 5;
    int hintRemainingMs = kHintShowMs;
    PowerStatusFn powerStatus;

    // Whether the battery flag of a successful query marks a system battery:
    // 128 (none) and 255 (unknown) do not.
    static bool HasSystemBattery(BYTE batteryFlag) { return batteryFlag != 128 && batteryFlag != 255; }
    // "C盘、D盘、" for the BitLocker-protected fixed drives.
    static std::wstring BitLockerDriveList();

private:
    SOUI::SWindow* Find(const wchar_t* name) const;
    void SetTipNumber(SOUI::SWindow* tip, int number);

    SOUI::SDlgBase* dialog_ = nullptr;
    SOUI::SWindow* hint_ = nullptr;
    SOUI::SWindow* confirmButton_ = nullptr;
    SOUI::SWindow* agreeBox_ = nullptr;
    SOUI::SWindow* notebookTip_ = nullptr;
    SOUI::SWindow* bitlockerTip_ = nullptr;
};
