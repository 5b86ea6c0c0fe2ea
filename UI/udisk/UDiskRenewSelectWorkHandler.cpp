/*
 * Runs the first step of the USB flow: it keeps the drive list current, judges whether drive and
 * image can work together, and has the chosen drive formatted before the download page opens.
 * Device messages, the shell's notification and timer 56 lead to RefreshDevices, whose scan fills
 * drives_ on a worker thread. FillDriveCombo then copies that list to shownDrives_ on the UI
 * thread and UpdateMakeButton judges the result. The make button binds one entry of shownDrives_,
 * and a successful format stores it with its new letters before the tab moves on. Until OnInit has
 * bound page_, refreshes and button updates do nothing.
 */
#include "UI/udisk/UDiskRenewSelectWorkHandler.h"

#include "BLL/InstallSystemConfig.h"
#include "UI/dialogs/BcdMenuDlg.h"
#include "UI/dialogs/FormatTipDlg.h"
#include "UI/dialogs/SDlgRunListKey.h"
#include "UI/dialogs/SelectSystemDlg.h"
#include "UI/renew/PageEvents.h"
#include "UI/startup/ProgramEnvironment.h"
#include "UI/udisk/UDiskFormatHandOff.h"
#include "UI/udisk/UDiskRenewHandler.h"
#include "UI/udisk/UDiskRenewPages.h"
#include "app/Log.h"
#include "app/MainThreadDispatcher.h"
#include "app/ProgramClock.h"
#include "app/probes/SystemProbes.h"
#include "base/TextConvert.h"
#include "kit/controls/STabCtrl.h"
#include "kit/core/SEvents.h"
#include "kit/host/SHostWnd.h"
#include "uikit/CustomControls/SComboBoxEx.h"

#include <dbt.h>
#include <shlobj.h>

UDiskRenewSelectWorkHandler::UDiskRenewSelectWorkHandler(UDiskRenewHandler& owner) : lastRefreshMs_(0), owner_(owner)
{
    // The clock starts at construction, so a node change within the first second waits for timer
    // 56 instead of scanning at once.
    lastRefreshMs_ = Now();
}

UDiskRenewSelectWorkHandler::~UDiskRenewSelectWorkHandler()
{
    Shutdown();
}

// Kills the timer first, then joins the tasks and drops the shell registration last. The check at
// the top lets the destructor call this again after an earlier shutdown; a zero handle means there
// is no registration to drop.
void UDiskRenewSelectWorkHandler::Shutdown()
{
    if (IsShutDown()) return;
    KillMainTimer(udisk_renew::kDriveRefreshTimerId);
    SelectWorkStep::Shutdown();
    if (mediaNotifications_) SHChangeNotifyDeregister(mediaNotifications_);
    mediaNotifications_ = 0;
}

uint64_t UDiskRenewSelectWorkHandler::Now() const
{
    return ClockTickCount();
}

SOUI::SWindow* UDiskRenewSelectWorkHandler::Find(const wchar_t* name) const
{
    return page_ ? page_->FindChildByName(name) : nullptr;
}

SOUI::SComboBoxEx* UDiskRenewSelectWorkHandler::Combo() const
{
    return page_ ? page_->FindChildByName2<SOUI::SComboBoxEx>(L"cbx_select_udisk") : nullptr;
}

int UDiskRenewSelectWorkHandler::HostOsMajorVersion() const
{
    return GetMachineOsMajorVersion();
}

// Without the page nothing is registered or subscribed, and page_ stays null for the checks in the
// other methods. The first scan and the first button state are asked for here, not left to a tab
// event.
void UDiskRenewSelectWorkHandler::OnInit(SOUI::SHostWnd* host)
{
    BindPage(host, L"page_udisk_renew_select_work");
    if (!page_) return;
    RegisterMediaNotifications();
    workTab_ = host->FindChildByName2<SOUI::STabCtrl>(udisk_renew::kWorkTabName);
    if (workTab_)
        workTab_->SubscribeEvent(SOUI::EVT_TAB_SELCHANGED,
                                 SOUI::Subscriber(&UDiskRenewSelectWorkHandler::OnWorkTabSelChanged, this));
    if (SOUI::SComboBoxEx* combo = Combo()) {
        combo->SubscribeEvent(SOUI::EVT_CB_DROPDOWN,
                              SOUI::Subscriber(&UDiskRenewSelectWorkHandler::OnDriveComboDropDown, this));
        combo->SubscribeEvent(SOUI::EVT_CB_SELCHANGE,
                              SOUI::Subscriber(&UDiskRenewSelectWorkHandler::OnDriveComboSelChange, this));
    }
    QueueProposal();
    RefreshDevices();
    UpdateMakeButton();
}

// The desktop is the root of the shell's namespace, so one recursive entry (TRUE) covers the
// drives below it. When this fails only the shell's notice is lost: WM_DEVICECHANGE still leads to
// a refresh.
void UDiskRenewSelectWorkHandler::RegisterMediaNotifications()
{
    LPITEMIDLIST desktop = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktop)) || !desktop) {
        OV_LOG_WARN(L"无法取得桌面的标识符，不监听U盘的插拔");
        return;
    }
    // The caller of SHGetSpecialFolderLocation owns the identifier list; the guard frees it on
    // leaving, once the registration has used it.
    std::unique_ptr<ITEMIDLIST, decltype(&ILFree)> owned(desktop, &ILFree);
    SHChangeNotifyEntry entry = {owned.get(), TRUE};
    // With SHCNRF_NewDelivery the message's parameters are handles to be unlocked, not plain
    // pointers. OnMediaChanged takes no parameters and simply rescans, so it has no need to unpack
    // them.
    mediaNotifications_ =
        SHChangeNotifyRegister(MainWindow(), SHCNRF_InterruptLevel | SHCNRF_ShellLevel | SHCNRF_NewDelivery,
                               SHCNE_MEDIAINSERTED | SHCNE_MEDIAREMOVED, udisk_renew::kMediaChangedMessage, 1, &entry);
}

bool UDiskRenewSelectWorkHandler::HandleEvent(SOUI::EventArgs* evt)
{
    if (!IsClickFromPage(page_, evt)) return false;
    const SOUI::SStringW& name = evt->nameFrom;
    if (name == L"btn_select_system") {
        OnBtnSelectSystem();
    } else if (name == L"btn_udisk_clean") {
        OnBtnCleanUDisk();
    } else if (name == L"btn_boot_keys") {
        OnBtnBootKeys();
    } else if (name == L"btn_bcdedit") {
        OnBtnBcdEdit();
    } else if (name == L"btn_make_boot_udisk") {
        OnBtnMakeBootUDisk();
    } else {
        return false;
    }
    return TakeEvent(evt);
}

bool UDiskRenewSelectWorkHandler::OnWorkTabSelChanged(SOUI::EventArgs* evt)
{
    if (NewTabPage(evt) == udisk_renew::kSelectPage) {
        SelectStatusPage(host_, udisk_renew::kStatusTabName, udisk_renew::kSelectPage);
        RefreshDevices();
        UpdateMakeButton();
    }
    // Returns false because the other steps watch the same tab event.
    return false;
}

bool UDiskRenewSelectWorkHandler::OnDriveComboDropDown(SOUI::EventArgs* evt)
{
    SOUI::SComboBoxEx* combo = Combo();
    if (!combo || combo->GetCount() == 0) static_cast<SOUI::EventCBDropdown*>(evt)->bDropDown = false;
    return true;
}

bool UDiskRenewSelectWorkHandler::OnDriveComboSelChange(SOUI::EventArgs*)
{
    UpdateMakeButton();
    return true;
}

LRESULT UDiskRenewSelectWorkHandler::OnDeviceChange(WPARAM event)
{
    switch (event) {
    case DBT_DEVNODES_CHANGED:
        // With the last refresh at 5000 ms, an event at 6001 scans at once (1001 > 1000), while
        // one at 5600 or exactly 6000 sets the timer. Each further event sets it anew, so a burst
        // ends with one refresh after its last event.
        if (Now() - lastRefreshMs_ > udisk_renew::kDriveRefreshDelayMs) {
            RefreshDevices();
            lastRefreshMs_ = Now();
        } else {
            SetMainTimer(udisk_renew::kDriveRefreshTimerId, udisk_renew::kDriveRefreshDelayMs);
        }
        break;
    case DBT_DEVICEARRIVAL:
    case DBT_DEVICEREMOVECOMPLETE:
    case DBT_CUSTOMEVENT:
        OnMediaChanged();
        break;
    default:
        break;
    }
    return 0;
}

// Kills the timer before asking for the refresh, not after: while a scan is running,
// RefreshDevices sets that same timer again, and a later kill would lose the request.
void UDiskRenewSelectWorkHandler::OnMediaChanged()
{
    lastRefreshMs_ = Now();
    KillMainTimer(udisk_renew::kDriveRefreshTimerId);
    RefreshDevices();
}

// The message sent here comes back as OnMediaChanged, which kills timer 56; without that kill the
// timer would go on firing every second.
void UDiskRenewSelectWorkHandler::OnRefreshTimer()
{
    if (!page_ || !HostAlive()) return;
    UpdateMakeButton();
    SendMessageW(MainWindow(), udisk_renew::kMediaChangedMessage, 0, 0);
}

void UDiskRenewSelectWorkHandler::RefreshDevices()
{
    if (!host_ || !page_ || IsShutDown()) return;
    // Starts as false, so a query that leaves it untouched counts as a running scan and no second
    // one is queued under the same id.
    bool idle = false;
    Scheduler().IsTaskIdle(kUpdateDevicesTaskId, idle);
    if (!idle) {
        // The running scan may have listed the drives before this change:
        // ask again once it is done, as a burst's delayed refresh does.
        SetMainTimer(udisk_renew::kDriveRefreshTimerId, udisk_renew::kDriveRefreshDelayMs);
        return;
    }
    Scheduler().Add(task_scheduler::MakeTopTask(
        kUpdateDevicesTaskId,
        [this](const std::shared_ptr<task_scheduler::Context>& context) { return UpdateDevicesTask(context); }));
}

int UDiskRenewSelectWorkHandler::UpdateDevicesTask(const std::shared_ptr<task_scheduler::Context>& context)
{
    // The scan takes seconds; the UI thread may want the list meanwhile.
    std::vector<RemovableDriveInfo> scanned;
    // A failed scan is only logged; whatever it listed, even nothing, still replaces the former
    // list.
    if (!EnumRemovableDrives(scanned)) OV_LOG_ERROR(L"无法列出U盘设备");
    {
        // Held for the swap alone. FillDriveCombo takes the same mutex on the UI thread, so
        // keeping it during the send below could leave both threads waiting for each other.
        std::lock_guard<std::mutex> guard(drivesLock_);
        drives_.swap(scanned);
    }
    // The drive list has a message of its own on the main window (0x8005,
    // with the list's message id), sent as RunOnMainWindow sends its calls.
    if (context->IsCancelled() || !page_ || !HostAlive()) return 0;
    SendToMainWindow(MainWindow(), kUpdateDevicesMessageId, [this](std::string) { FillDriveCombo(); });
    return 0;
}

// Accepts an index only within shownDrives_; -1 stands for no selection or no drop-down. On false
// *drive is left as it was, so callers must check the result before using it.
bool UDiskRenewSelectWorkHandler::CurrentDrive(RemovableDriveInfo* drive) const
{
    SOUI::SComboBoxEx* combo = Combo();
    const int index = combo ? combo->GetCurSel() : -1;
    if (index < 0 || index >= static_cast<int>(shownDrives_.size())) return false;
    *drive = shownDrives_[static_cast<size_t>(index)];
    return true;
}

void UDiskRenewSelectWorkHandler::FillDriveCombo()
{
    if (!host_ || !page_) return;
    SOUI::SComboBoxEx* combo = Combo();
    if (!combo || !combo->GetListBox()) return;
    // Read before shownDrives_ is replaced: the current index belongs to the old list and could
    // name another drive in the new one.
    RemovableDriveInfo before;
    const bool hadSelection = CurrentDrive(&before);
    {
        std::lock_guard<std::mutex> guard(drivesLock_);
        shownDrives_ = drives_;
    }
    if (SOUI::SWindow* clean = Find(L"btn_udisk_clean")) clean->EnableWindow(!shownDrives_.empty(), true);
    combo->SetCurSel(-1);
    combo->GetListBox()->DeleteAll();
    // The first match wins. If E, F and G were listed with F selected and E is pulled out, F is
    // found at index 0 and stays selected; if F itself is gone, keep stays -1 and the first drive
    // is taken.
    int keep = -1;
    for (size_t i = 0; i < shownDrives_.size(); ++i) {
        combo->GetListBox()->AddString(base::WideFromUtf8(shownDrives_[i].listText).c_str());
        if (hadSelection && keep < 0 && FormatTipDlg::IsChosenDriveListed(before, shownDrives_[i]))
            keep = static_cast<int>(i);
    }
    if (!shownDrives_.empty()) combo->SetCurSel(keep < 0 ? 0 : keep);
    combo->Invalidate();
    // Called directly as well, so that an empty list, where no entry gets selected, also updates
    // the button.
    UpdateMakeButton();
}

void UDiskRenewSelectWorkHandler::UpdateMakeButton()
{
    if (!page_) return;
    SOUI::SComboBoxEx* combo = Combo();
    if (!combo) return;
    SOUI::SWindow* make = Find(L"btn_make_boot_udisk");
    SOUI::SWindow* tip = Find(L"wnd_space_not_enough_tip");
    bool enable = false, showTip = false;
    // Without a drive or an image the button is off and the tip stays hidden, since space is not
    // what is lacking. With both, exactly one of the two shows: a disk of 8,000,000,000 bytes lies
    // below the floor of 8,065,646,592 and gets the tip, one of 16,000,000,000 enables the button.
    if (combo->GetCount() > 0 && !chosenImage_.system_name.empty()) {
        RemovableDriveInfo drive;
        enable = CurrentDrive(&drive) && drive.diskSizeBytes > kMakeFloorBytes;
        showTip = !enable;
    }
    if (make) make->EnableWindow(enable, true);
    if (tip) tip->SetVisible(showTip, true);
}

// The dialog opens on the present choice. Cancelling leaves chosenImage_ and the saved choice
// unchanged; an accepted image is saved at once, so the two agree.
void UDiskRenewSelectWorkHandler::OnBtnSelectSystem()
{
    auto chooser = std::make_unique<SelectSystemDlg>(false, 2);
    chooser->currentChoice = chosenImage_;
    const INT_PTR result = chooser->DoModal(MainWindow());
    const SelectedSystemImageInfo& chosen = chooser->ChosenImage();
    // An OK without a tile (an empty catalogue) chose nothing.
    if (result == 1 && !chosen.system_val.empty() && !chosen.system_name.empty()) {
        chosenImage_ = chosen;
        SaveLastSelectedImageUDisk(chosenImage_, CurrentProgramEnvironment().dataFolder);
    }
    ShowChosenImage();
    UpdateMakeButton();
}

void UDiskRenewSelectWorkHandler::OnBtnMakeBootUDisk()
{
    // Bound before the question: the list may be refilled while it is open.
    RemovableDriveInfo drive;
    if (!CurrentDrive(&drive)) return;
    if (!udisk_renew::ConfirmMake(drive)) return;
    const SelectedSystemImageInfo image = chosenImage_;
    const int major = HostOsMajorVersion();
    const udisk_renew::FormatRun run = udisk_renew::RunFormatDialog(
        MainWindow(), drive, true, image.mirror.mirror_size >= udisk_renew::kLargeImageBytes,
        GetInstallSystemType(image.system_val), major);
    // The drive and its new letters are stored before the tab changes, because the later steps
    // read them from here. The timer is set because the list still shows the drive as it was
    // before the format.
    if (run.end == 1) {
        selectedDrive_ = drive;
        peLetter_ = run.peLetter;
        dataLetter_ = run.dataLetter;
        udisk_renew::ShowFormatResult(MainWindow(), drive, run);
        SetMainTimer(udisk_renew::kDriveRefreshTimerId, udisk_renew::kDriveRefreshDelayMs);
        if (workTab_) workTab_->SetCurSel(udisk_renew::kDownloadPage);
    } else if (run.end == 2 || run.end == 8) {
        if (major == 6)
            udisk_renew::ShowWindows7Advice(MainWindow());
        else
            udisk_renew::ShowFormatResult(MainWindow(), drive, run);
        SetMainTimer(udisk_renew::kDriveRefreshTimerId, udisk_renew::kDriveRefreshDelayMs);
    }
}

// Uses the same format dialog with the make flag off. It leaves selectedDrive_ and the letters
// alone and does not move the tab; the result is shown and a refresh asked for however the run
// ended.
void UDiskRenewSelectWorkHandler::OnBtnCleanUDisk()
{
    RemovableDriveInfo drive;
    if (!CurrentDrive(&drive)) return;
    if (!udisk_renew::ConfirmClear(MainWindow(), drive)) return;
    const udisk_renew::FormatRun run =
        udisk_renew::RunFormatDialog(MainWindow(), drive, false, false, 0, HostOsMajorVersion());
    udisk_renew::ShowFormatResult(MainWindow(), drive, run);
    SetMainTimer(udisk_renew::kDriveRefreshTimerId, udisk_renew::kDriveRefreshDelayMs);
}

void UDiskRenewSelectWorkHandler::OnBtnBcdEdit()
{
    BcdMenuDlg dialog;
    dialog.DoModal(MainWindow());
}

void UDiskRenewSelectWorkHandler::OnBtnBootKeys()
{
    SOUI::SDlgRunListKey dialog;
    dialog.DoModal(MainWindow());
}
