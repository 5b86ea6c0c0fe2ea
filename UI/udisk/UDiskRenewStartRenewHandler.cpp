/*
 * Runs the last step of the USB flow: selecting the make page starts a job that writes the boot
 * drive, and its outcome is shown in one of several windows on the page or on the shared error
 * page. OnStart resets the shared state, takes the inputs from the drive and download steps and
 * posts the task. The task reports through MakeHost, which hands each report to the page unless
 * the job was cancelled, while the percents go through progress_ and are read by the timer. The
 * owner's finish state is 0 during the make and takes a non-zero kind when a result is shown.
 */
#include "UI/udisk/UDiskRenewStartRenewHandler.h"

#include "UI/dialogs/SDlgRunListKey.h"
#include "UI/renew/PageEvents.h"
#include "UI/renew/PeJobHost.h"
#include "UI/renew/RenewEvents.h"
#include "UI/startup/ProgramEnvironment.h"
#include "UI/udisk/UDiskDriveCheck.h"
#include "UI/udisk/UDiskMakeTask.h"
#include "UI/udisk/UDiskRenewHandler.h"
#include "UI/udisk/UDiskRenewPages.h"
#include "app/Log.h"
#include "app/ProductSettings.h"
#include "app/ServiceSettings.h"
#include "app/StringUtil.h"
#include "base/TextConvert.h"
#include "kit/controls/STabCtrl.h"
#include "kit/core/SEvents.h"
#include "kit/core/SUrlOpener.h"
#include "kit/host/SHostWnd.h"

namespace {

// Kinds without a case of their own, kMaking among them, give the window of the running make.
const wchar_t* ResultWindowName(int kind)
{
    switch (kind) {
    case UDiskRenewStartRenewHandler::kDriveMissing:
        return L"wnd_udisk_missing_error";
    case UDiskRenewStartRenewHandler::kFailed:
        return L"wnd_udisk_error";
    case UDiskRenewStartRenewHandler::kFinished:
        return L"wnd_udisk_finish";
    default:
        return L"wnd_udisk_install";
    }
}

}  // namespace

// The make's reports, each handed to the page as every step's results are.
class UDiskRenewStartRenewHandler::MakeHost : public udisk_make::IUDiskMakeHost {
public:
    // The drive and letters are kept as copies, so a later choice on the drive page cannot change
    // what a running make checks. The page is held by reference and must outlive the task, which
    // is why its destructor shuts the step down.
    MakeHost(UDiskRenewStartRenewHandler& page, const RemovableDriveInfo& drive, char peLetter, char dataLetter)
        : page_(page), drive_(drive), peLetter_(peLetter), dataLetter_(dataLetter)
    {
    }

    // Must come before the first report: the context exists only once the scheduler runs the task,
    // and Post needs it to drop the reports of a cancelled make.
    void Bind(const std::shared_ptr<task_scheduler::Context>& context) { context_ = context; }

    // Answers directly on the calling thread, as it touches no window. The leading :: is needed
    // because this member hides the free function of the same name.
    bool IsSelectedDrivePresent() override { return ::IsSelectedDrivePresent(drive_, peLetter_, dataLetter_); }
    void ShowStatus(udisk_make::MakeStatus status) override
    {
        Post([this, status] { page_.ShowStatus(status); });
    }
    void ShowFailure(udisk_make::MakeFailure failure) override
    {
        Post([this, failure] { page_.OnMakeFailure(failure); });
    }
    void ShowDriveMissing() override
    {
        Post([this] { page_.OnUDiskMissing(); });
    }
    void ShowFinish() override
    {
        Post([this] { page_.ShowFinish(); });
    }
    void ShowCommonError(const std::wstring& text) override
    {
        Post([this, text] { page_.ShowExceptionError(text); });
    }

private:
    void Post(const std::function<void()>& show) { page_.ShowUnlessCancelled(context_, show); }

    UDiskRenewStartRenewHandler& page_;
    const RemovableDriveInfo drive_;
    const char peLetter_;
    const char dataLetter_;
    std::shared_ptr<task_scheduler::Context> context_;
};

UDiskRenewStartRenewHandler::UDiskRenewStartRenewHandler(UDiskRenewHandler& owner) : owner_(owner)
{
}

UDiskRenewStartRenewHandler::~UDiskRenewStartRenewHandler()
{
    // Ends the make while progress_ and the page it reports to still exist.
    Shutdown();
}

void UDiskRenewStartRenewHandler::OnInit(SOUI::SHostWnd* host, SOUI::STabCtrl* workTab)
{
    BindPage(host, L"page_udisk_renew_start_renew");
    workTab_ = workTab;
    if (workTab_)
        workTab_->SubscribeEvent(SOUI::EVT_TAB_SELCHANGED,
                                 SOUI::Subscriber(&UDiskRenewStartRenewHandler::OnWorkTabSelChanged, this));
}

bool UDiskRenewStartRenewHandler::OnWorkTabSelChanged(SOUI::EventArgs* evt)
{
    if (NewTabPage(evt) == udisk_renew::kMakePage) {
        SelectStatusPage(host_, udisk_renew::kStatusTabName, udisk_renew::kMakePage);
        OnStart();
    }
    return false;
}

// The image comes from the drive page, the resources and folders from the download step, so both
// must have done their work before the make page is selected.
udisk_make::UDiskMakeInput UDiskRenewStartRenewHandler::MakeInput() const
{
    udisk_make::UDiskMakeInput in;
    in.image = owner_.SelectWork().ChosenImage();
    in.resources = owner_.Download().resources;
    in.dataRoot = owner_.Download().GetDataRoot();
    in.peRoot = owner_.Download().GetPEDir();
    in.workFolder = owner_.Download().GetWorkSpaceDir();
    in.installation = CurrentPeInstallation();
    in.pePlus = IsEnablePePlus(CurrentProgramEnvironment().localMachine);
    return in;
}

void UDiskRenewStartRenewHandler::OnStart()
{
    if (!page_ || IsShutDown()) return;
    // Reset before the timer and the task start: percents left at 100 by an earlier make would let
    // the first tick show 100 and kill the timer.
    progress_.stagePercent.exchange(0);
    progress_.copyPercent.exchange(0);
    owner_.SetWriteFinishState(0);
    ShowResult(kMaking);
    SetMainTimer(udisk_renew::kMakeTimerId, kProgressTimerMs);

    // What the make works from is taken here, on the UI thread, once: the
    // drive the make button bound, with the letters its format gave.
    const UDiskRenewSelectWorkHandler& select = owner_.SelectWork();
    auto host = std::make_shared<MakeHost>(*this, select.SelectedDrive(), select.GetPEPartitionLetter(),
                                           select.GetDataPartitionLetter());
    // The task refers to the host, so the posted function holds both shared pointers and keeps
    // them alive until it is done.
    auto task = std::make_shared<udisk_make::UDiskMakeTask>(*host, Scheduler(), MakeInput(), progress_);
    Scheduler().Post([host, task](const std::shared_ptr<task_scheduler::Context>& context) {
        host->Bind(context);
        return task->RunMakeTask(context);
    });
}

void UDiskRenewStartRenewHandler::SetPercents(int stage, int copy)
{
    progress_.stagePercent.exchange(stage);
    progress_.copyPercent.exchange(copy);
}

void UDiskRenewStartRenewHandler::OnTimer(UINT_PTR id)
{
    if (id != udisk_renew::kMakeTimerId || !page_) return;
    // Each half is rounded down by itself: stage 100 and copy 50 show 75, stage 99 and copy 100
    // show 49 + 50 = 99. With percents up to 100, the shown value reaches 100, and the timer ends,
    // only when both are full.
    const int shown = progress_.stagePercent.load() / 2 + progress_.copyPercent.load() / 2;
    if (SOUI::SWindow* text = page_->FindChildByName(L"text_install_progress"))
        text->SetWindowText(std::to_wstring(shown).c_str());
    if (shown == 100) KillMainTimer(udisk_renew::kMakeTimerId);
}

// Hides the window shown before, so one at most is visible. The kind is remembered because the
// help button acts by it; the reason is used for kFailed alone.
void UDiskRenewStartRenewHandler::ShowResult(int kind, const std::wstring& reason)
{
    resultKind_ = kind;
    if (shown_) shown_->SetVisible(false, true);
    shown_ = page_ ? page_->FindChildByName(ResultWindowName(kind)) : nullptr;
    if (!shown_) return;
    if (kind == kFailed)
        if (SOUI::SWindow* text = shown_->FindChildByName(L"text_error_reason")) text->SetWindowText(reason.c_str());
    shown_->SetVisible(true, true);
    // kMaking is left out so that the state stays at the 0 set by OnStart until a real result, 1,
    // 3 or 4, is shown.
    if (kind != kMaking) owner_.SetWriteFinishState(kind);
}

void UDiskRenewStartRenewHandler::ShowStatus(udisk_make::MakeStatus status)
{
    if (SOUI::SWindow* text = page_ ? page_->FindChildByName(L"text_install_status") : nullptr)
        text->SetWindowText(udisk_make::MakeStatusText(status));
}

void UDiskRenewStartRenewHandler::OnUDiskMissing()
{
    ShowResult(kDriveMissing);
}

void UDiskRenewStartRenewHandler::OnMakeFailure(udisk_make::MakeFailure failure)
{
    ShowResult(kFailed, udisk_make::MakeFailureText(failure));
}

// Of the make's outcomes, this is the one that reports the usage event.
void UDiskRenewStartRenewHandler::ShowFinish()
{
    ShowResult(kFinished);
    const SelectedSystemImageInfo image = owner_.SelectWork().ChosenImage();
    ReportProcessWithImage(image);
}

// Goes past ShowResult, so the finish state has to be set here; otherwise it would stay at 0 and
// the make would still count as running.
void UDiskRenewStartRenewHandler::ShowExceptionError(const std::wstring& text)
{
    // The make has ended: the page's job is over, the error page tells why.
    owner_.SetWriteFinishState(kFailed);
    owner_.ShowCommonError(text);
}

bool UDiskRenewStartRenewHandler::HandleEvent(SOUI::EventArgs* evt)
{
    if (!IsClickFromPage(page_, evt)) return false;
    const SOUI::SStringW& name = evt->nameFrom;
    if (name == L"btn_back_home") {
        // The tab event that follows makes the drive page refresh its list and its make button.
        if (workTab_) workTab_->SetCurSel(udisk_renew::kSelectPage);
    } else if (name == L"btn_help") {
        // The same button name serves two result windows: after a failure it opens the help page,
        // if an address is set, and after success the boot-key table. With any other kind the
        // click is taken but does nothing.
        if (resultKind_ == kFailed) {
            const std::string& page = CurrentServiceSettings().helpPage;
            if (!page.empty()) SOUI::OpenWebAddress(GetDesktopWindow(), base::WideFromUtf8(page));
        } else if (resultKind_ == kFinished) {
            SOUI::SDlgRunListKey dialog;
            dialog.DoModal(MainWindow());
        }
    } else if (name == L"link_udisk_boot_key_tutorial") {
        const std::string& page = CurrentServiceSettings().tutorialPage;
        // With no address set nothing opens, yet the click still counts as handled.
        if (!page.empty()) SOUI::OpenWebAddress(GetDesktopWindow(), base::WideFromUtf8(page));
    } else {
        return false;
    }
    return TakeEvent(evt);
}
