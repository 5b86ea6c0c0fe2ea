/*
 * Fills a confirmation dialog when it opens, then runs it from two timers. OnInitDialog looks up
 * the controls, numbers and sizes the optional tips and starts the countdown; OnTimer enables the
 * confirm button when the countdown ends and takes the hint away again. OnConfirm answers 1 only
 * with the agreement box ticked, otherwise it starts the hint. These methods share the cached
 * control pointers, which may be null and are tested before use, and the two counters.
 */
#include "UI/dialogs/ProtocolDlg.h"

#include <exception>
#include <vector>

#include "app/Log.h"
#include "app/probes/SystemProbes.h"
#include "disk/Volumes.h"
#include "UI/startup/ProgramEnvironment.h"

ProtocolDlg::ProtocolDlg() : EasyDlgBase(L"LAYOUT:XML_DLG_PROTOCOL")
{
}

SOUI::SWindow* ProtocolDlg::Find(const wchar_t* name) const
{
    return dialog_ ? dialog_->GetRoot()->FindChildByName(name) : nullptr;
}

std::wstring ProtocolDlg::BitLockerDriveList()
{
    std::wstring list;
    std::vector<FixedDriveInfo> drives;
    ListFixedDrives(drives);
    for (const FixedDriveInfo& drive : drives) {
        wchar_t volume[8];
        // Drive D gives "\\?\D:", six characters and the terminator, so 8 is enough.
        swprintf(volume, 8, L"\\\\?\\%c:", drive.letter);
        // 0 (cannot tell) counts as unprotected.
        if (IsBitLockerVolume(volume) == 1) {
            list += static_cast<wchar_t>(drive.letter);
            list += L"盘、";
        }
    }
    // Empty when no drive answered 1; OnInitDialog then hides the tip.
    return list;
}

void ProtocolDlg::SetTipNumber(SOUI::SWindow* tip, int number)
{
    if (SOUI::SWindow* text = tip ? tip->FindChildByName(L"text_number") : nullptr)
        text->SetWindowText(std::to_wstring(number).c_str());
}

int ProtocolDlg::OnInitDialog(SOUI::SDlgBase* dialog, HWND, LPARAM)
{
    dialog_ = dialog;
    hint_ = Find(L"window_tip");
    confirmButton_ = Find(L"btn_confirm");
    agreeBox_ = Find(L"chk_protocol");
    notebookTip_ = Find(L"text_notebook_tip");
    bitlockerTip_ = Find(L"text_bitlocker_tip");

    // Both values grow only with tips that are shown. With both, they are numbered 5 and 6 and the
    // height is 380 + 60 + 75 = 515; with BitLocker alone, that tip takes 5 and the height is 455.
    int number = 5;
    int height = kHeightNoTips;

    // A failing query hides the tip as "unknown" does: shown, it would sit
    // outside the panel's height and share its number with the next tip.
    PowerStatusFn query = powerStatus;
    if (!query) query = CurrentProgramEnvironment().powerStatus;
    if (!query) query = ::GetSystemPowerStatus;
    SYSTEM_POWER_STATUS power{};
    const bool powerKnown = query(&power) != FALSE;
    if (!powerKnown) OV_LOG_ERROR(L"Error GetSystemPowerStatus error: {}", GetLastError());
    if (notebookTip_) {
        if (powerKnown && HasSystemBattery(power.BatteryFlag)) {
            SetTipNumber(notebookTip_, number++);
            notebookTip_->SetVisible(true, true);
            height += kNotebookTipHeight;
        } else {
            notebookTip_->SetVisible(false, true);
        }
    }

    const std::wstring bitlocker = BitLockerDriveList();
    if (bitlockerTip_) {
        if (!bitlocker.empty()) {
            SetTipNumber(bitlockerTip_, number);
            if (SOUI::SWindow* letters = bitlockerTip_->FindChildByName(L"text_bitlocker_letters"))
                letters->SetWindowText(bitlocker.c_str());
            bitlockerTip_->SetVisible(true, true);
            height += kBitLockerTipHeight;
        } else {
            bitlockerTip_->SetVisible(false, true);
        }
    }

    if (SOUI::SWindow* shadow = Find(L"dlg_main_shadow"))
        shadow->SetAttribute(L"height", std::to_wstring(height + 10).c_str());
    if (SOUI::SWindow* panel = Find(L"dlg_main")) panel->SetAttribute(L"height", std::to_wstring(height).c_str());

    // A failed caption query must not leave this method early: the countdown timer is started at
    // its end.
    std::wstring caption;
    try {
        caption = GetOsCaption();
    } catch (const std::exception&) {
        caption = L"未识别";
    }
    if (SOUI::SWindow* origin = Find(L"text_origin_sys_version")) origin->SetWindowText(caption.c_str());
    if (SOUI::SWindow* target = Find(L"text_dst_sys_version")) target->SetWindowText(targetText.c_str());

    wchar_t windows[MAX_PATH] = {};
    // GetWindowsDirectoryW returns 0 on failure, and C is shown then. The second element ends the
    // one-letter string.
    const wchar_t letter[2] = {GetWindowsDirectoryW(windows, MAX_PATH) ? windows[0] : L'C', 0};
    for (const wchar_t* name : {L"text_sysdrive1", L"text_sysdrive2", L"text_sysdrive3", L"text_sysdrive4"})
        if (SOUI::SWindow* text = Find(name)) text->SetWindowText(letter);

    if (confirmButton_)
        confirmButton_->SetWindowText((L"继续重装(" + std::to_wstring(countdownSeconds) + L"s)").c_str());
    dialog_->SetTimer(kCountdownTimer, 1000);
    return 0;
}

void ProtocolDlg::OnTimer(UINT_PTR id, UINT_PTR)
{
    if (!dialog_) return;
    // From 5, four ticks show 4 to 1 and the fifth enables the button and stops the timer.
    if (id == kCountdownTimer) {
        --countdownSeconds;
        if (countdownSeconds > 0) {
            if (confirmButton_)
                confirmButton_->SetWindowText((L"继续重装(" + std::to_wstring(countdownSeconds) + L"s)").c_str());
        } else {
            if (confirmButton_) {
                confirmButton_->SetAttribute(L"enable", L"1");
                confirmButton_->SetWindowText(L"继续重装");
                confirmButton_->Invalidate();
            }
            dialog_->KillTimer(kCountdownTimer);
        }
    } else if (id == kHintTimer) {
        // Ticking the box ends the hint at the next tick. Otherwise 2000 ms last for 20 ticks of
        // 100, and the 21st hides it and stops the timer.
        const bool ticked = agreeBox_ && agreeBox_->IsChecked();
        if (!ticked && hintRemainingMs > 0) {
            hintRemainingMs -= 100;
            if (hint_) hint_->SetAttribute(L"visible", L"1");
        } else {
            if (hint_) hint_->SetAttribute(L"visible", L"0");
            dialog_->KillTimer(kHintTimer);
        }
        if (hint_) hint_->Invalidate();
    }
}

int ProtocolDlg::OnConfirm()
{
    if (agreeBox_ && agreeBox_->IsChecked()) return 1;
    // Pressing again while the hint is up gives it the full time anew.
    hintRemainingMs = kHintShowMs;
    if (dialog_) {
        dialog_->KillTimer(kHintTimer);
        dialog_->SetTimer(kHintTimer, 100);
    }
    return 0;
}
