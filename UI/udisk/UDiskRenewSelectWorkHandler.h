// Step 1 of the USB page, work-tab page 0 "page_udisk_renew_select_work":
// the removable drives, kept current while the page is in use, the system
// image, the make button (enabled only when the pair can work) and three
// small tools: clearing a drive, the boot-key table and the boot-menu
// manager. The make and clear buttons bind the drive the user sees and hand
// it to the format dialog (UDiskFormatHandOff.h).
//
// At start-up the step proposes an image of its own (UI/renew/SelectWorkStep.h).
//
// Threads: as every step's (UI/renew/WorkflowStep.h), device messages
// included. The drive scan runs on the step's scheduler under the fixed id
// "UPDATE_DEVICES" (one at a time); it scans into a list of its own, swaps it
// in under the mutex and hands the drop-down's refill to the UI thread after
// having let the mutex go. The list the drop-down shows is the UI thread's
// own copy, taken at the refill, so an index of the drop-down always names
// the drive it shows. Shutdown also kills timer 56.
#pragma once

#include "UI/renew/SelectWorkStep.h"
#include "disk/RemovableDrives.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace SOUI {
class SComboBoxEx;
}  // namespace SOUI

class UDiskRenewHandler;

class UDiskRenewSelectWorkHandler : public SelectWorkStep {
public:
    static constexpr char kUpdateDevicesTaskId[] = "UPDATE_DEVICES";
    static constexpr char kUpdateDevicesMessageId[] = "MSG_ID_UPDATE_DEVICES";
    // The make button wants a disk strictly larger than this (7,692 MiB).
    static constexpr uint64_t kMakeFloorBytes = 0x1E0C00000ULL;
    static constexpr char kNoLetter = static_cast<char>(0xFF);

    explicit UDiskRenewSelectWorkHandler(UDiskRenewHandler& owner);
    ~UDiskRenewSelectWorkHandler() override;

    // Binds the page, registers the shell's media notifications, subscribes
    // to the work tab and the drop-down, queues the image proposal and the
    // first refresh.
    void OnInit(SOUI::SHostWnd* host);
    // Clicks inside the page, by the sender's name.
    virtual bool HandleEvent(SOUI::EventArgs* evt);
    // Page 0 selected: status page 0, a refresh and the make-button rule.
    bool OnWorkTabSelChanged(SOUI::EventArgs* evt);
    // Refuses the drop-down while the list holds no drive.
    bool OnDriveComboDropDown(SOUI::EventArgs* evt);
    bool OnDriveComboSelChange(SOUI::EventArgs* evt);

    // WM_DEVICECHANGE: a burst of node changes gives one refresh at once and
    // one a second after the last (timer 56); arrivals and removals refresh
    // at once. Always 0.
    LRESULT OnDeviceChange(WPARAM event);
    // Message 0x8007 (the shell's media notification, and timer 56's refresh).
    void OnMediaChanged();
    // Timer 56: the make button, then 0x8007 to the main window.
    void OnRefreshTimer();

    // Queues a scan unless one runs; a refresh asked meanwhile sets timer 56,
    // so the requests of one scan's run end in one scan more after it.
    void RefreshDevices();
    int UpdateDevicesTask(const std::shared_ptr<task_scheduler::Context>& context);
    // UI thread: the drop-down from the latest scan; the drive selected
    // before stays selected while it is still listed, else the first.
    void FillDriveCombo();
    void UpdateMakeButton();

    // The image chooser: an accepted image (not an empty one) is taken and
    // saved; the page shows the choice in every case.
    void OnBtnSelectSystem();
    void OnBtnMakeBootUDisk();
    void OnBtnCleanUDisk();
    void OnBtnBcdEdit();
    void OnBtnBootKeys();

    // Cancels and joins the page's tasks and kills timer 56; later calls do
    // nothing more.
    void Shutdown() override;

    // What the make button bound and the format dialog made of it, for the
    // download and make steps and for "取消制作": the drive as it was listed
    // when the user confirmed (its letters are the ones from before the
    // format), and the letters of the WinPE and the data partition (0xFF:
    // none; both the data letter for a single partition). Set by a
    // successful make only. UI thread only.
    const RemovableDriveInfo& SelectedDrive() const { return selectedDrive_; }
    char GetPEPartitionLetter() const { return peLetter_; }
    char GetDataPartitionLetter() const { return dataLetter_; }
    // The drives the drop-down shows, in its order. UI thread only.
    const std::vector<RemovableDriveInfo>& ShownDrives() const { return shownDrives_; }
    // The drive selected in the drop-down; false when none is.
    bool CurrentDrive(RemovableDriveInfo* drive) const;

    // The Windows major version of this computer, as the format dialog and
    // the Windows 7 advice judge it.
    int HostOsMajorVersion() const;

private:
    void OnProposalTaken() override { UpdateMakeButton(); }
    SOUI::SComboBoxEx* Combo() const;
    SOUI::SWindow* Find(const wchar_t* name) const;
    void RegisterMediaNotifications();
    uint64_t Now() const;

    SOUI::STabCtrl* workTab_ = nullptr;
    std::mutex drivesLock_;
    std::vector<RemovableDriveInfo> drives_;  // the latest scan; guarded by drivesLock_
    std::vector<RemovableDriveInfo> shownDrives_;
    RemovableDriveInfo selectedDrive_;
    uint64_t lastRefreshMs_;
    UDiskRenewHandler& owner_;
    char peLetter_ = kNoLetter;
    char dataLetter_ = kNoLetter;
    ULONG mediaNotifications_ = 0;
};
