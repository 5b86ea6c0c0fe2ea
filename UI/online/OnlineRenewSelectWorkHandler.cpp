/*
 * Shows the running system's facts on the first page of the online flow and keeps the image that
 * the user picks there. OnInit binds the page, subscribes to the work tab, queues the proposal and
 * fills in the facts; a later arrival at the page fills them in again. The choice lives in
 * chosenImage_, which the chooser sets and the start step later reads from here. Moving on is only
 * a page selection on the work tab, so this handler does not call the next step itself.
 */
#include "UI/online/OnlineRenewSelectWorkHandler.h"

#include "BLL/probes/BLLUtil.h"
#include "UI/dialogs/SelectSystemDlg.h"
#include "UI/online/OnlineRenewPages.h"
#include "UI/renew/PageEvents.h"
#include "UI/renew/RenewText.h"
#include "UI/startup/ProgramEnvironment.h"
#include "app/FileUtil.h"
#include "app/Log.h"
#include "app/StringUtil.h"
#include "app/probes/SystemProbes.h"
#include "disk/Volumes.h"
#include "kit/controls/SGifPlayer.h"
#include "kit/controls/STabCtrl.h"
#include "kit/core/SEvents.h"
#include "kit/core/SUrlOpener.h"
#include "kit/host/SHostWnd.h"

namespace {

// Shown or hidden, taking its room or none.
void Display(SOUI::SWindow* w, bool shown)
{
    // Callers pass the result of a child lookup straight in, so a page without that child is
    // passed over.
    if (!w) return;
    w->SetAttribute(L"display", shown ? L"1" : L"0");
    w->SetVisible(shown, true);
}

constexpr DWORD kBlinkMs = 100;

const ProposalLog kProposalLog = {
    L"===BEGIN===  在线重装 系统选择 开始 ===BEGIN=== ",
    L"===END===  在线重装 系统选择 结束 ===END=== ",
    L"正在获取系统镜像信息...",
    "在线重装 系统选择",
};

}  // namespace

OnlineRenewSelectWorkHandler::OnlineRenewSelectWorkHandler(OnlineRenewHandler& owner)
    : SelectWorkStep(kProposalLog), owner_(owner)
{
}

OnlineRenewSelectWorkHandler::~OnlineRenewSelectWorkHandler()
{
    // Called here and not left to the base: the blink task runs a method of this class on `this`,
    // which must still be whole.
    Shutdown();
}

void OnlineRenewSelectWorkHandler::OnInit(SOUI::SHostWnd* host)
{
    BindPage(host, L"page_online_renew_select_work");
    workTab_ = online_renew::FindWorkTab(host);
    // Without a work tab the facts still show once, but a return to the page does not refresh
    // them.
    if (workTab_)
        workTab_->SubscribeEvent(SOUI::EVT_TAB_SELCHANGED,
                                 SOUI::Subscriber(&OnlineRenewSelectWorkHandler::OnWorkTabSelChanged, this));
    QueueProposal();
    RefreshSystemInfo();
}

bool OnlineRenewSelectWorkHandler::HandleEvent(SOUI::EventArgs* evt)
{
    if (!IsClickFromPage(page_, evt)) return false;
    const SOUI::SStringW& name = evt->nameFrom;
    if (name == L"btn_renew") {
        OnBtnRenew();
        return TakeEvent(evt);
    }
    if (name == L"wnd_info_refresh") {
        RefreshSystemInfo();
        return TakeEvent(evt);
    }
    if (name == L"btn_select_system") {
        OnBtnSelectSystem();
        return TakeEvent(evt);
    }
    if (name == L"link_tutorial") {
        SOUI::OpenWebAddress(host_ ? host_->m_hWnd : nullptr,
                             Utf8ToWide(CurrentProgramEnvironment().services.tutorialPage));
        return TakeEvent(evt);
    }
    return false;
}

bool OnlineRenewSelectWorkHandler::OnWorkTabSelChanged(SOUI::EventArgs* evt)
{
    if (NewTabPage(evt) == online_renew::kSelectPage) {
        SelectStatusPage(host_, online_renew::kStatusTabName, online_renew::kSelectPage);
        RefreshSystemInfo();
    }
    // False even for its own page, as the start step listens to the same tab.
    return false;
}

void OnlineRenewSelectWorkHandler::RefreshSystemInfo()
{
    if (!page_) return;
    if (auto* refresh = page_->FindChildByName2<SOUI::SGifPlayer>(L"animate_icon_refresh")) refresh->Start();
    // Read once, so that the tip and the drive text agree; a drive C shows as "C: [加密]" or "C:".
    const bool bitLocker = IsSystemDriveBitLocker();
    if (SOUI::SWindow* system = page_->FindChildByName(L"text_system")) system->SetWindowText(GetOsCaption().c_str());
    Display(page_->FindChildByName(L"wnd_bitlocker_tip"), bitLocker);
    const char driveLetter = GetSystemDriveLetter();
    if (SOUI::SWindow* letter = page_->FindChildByName(L"text_system_letter"))
        letter->SetWindowText(
            FormatString(bitLocker ? L"%c: [加密]" : L"%c:", static_cast<wchar_t>(driveLetter)).c_str());

    // Zeroed first: if the call fails, the letter is 0 and not a leftover of the stack.
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    const char windowsLetter = static_cast<char>(windows[0]);
    const int style = BLLUtil::GetPartitionFromDiskLetter(windowsLetter);
    const std::wstring styleText = style == 0 ? L"MBR" : style == 1 ? L"GPT" : L"RAW";
    bool oem = false;
    const std::wstring volume = Utf8ToWide(FormatVolumePath(windowsLetter));
    std::wstring partitionText = styleText;
    // A result of 0 is success, and only then does the flag count; a GPT disk then reads "GPT
    // 存在OEM分区".
    if (HasOemPartition(volume.c_str(), &oem) == 0 && oem) {
        partitionText = FormatString(L"%s 存在OEM分区", styleText.c_str());
        OV_LOG_INFO(L"存在OEM分区");
    }
    if (SOUI::SWindow* partition = page_->FindChildByName(L"text_parition_type"))
        partition->SetWindowText(partitionText.c_str());
    // The style itself decides, not the text with its vendor note.
    Display(page_->FindChildByName(L"wnd_partition_gpt_tip"), styleText == L"GPT");
    UpdateRenewButton();
    // Posted because the task sleeps, which would hold up this call.
    Scheduler().Post(
        [this](const std::shared_ptr<task_scheduler::Context>& context) { return RefreshBlinkTask(context); });
}

void OnlineRenewSelectWorkHandler::UpdateRenewButton()
{
    SOUI::SWindow* renew = page_ ? page_->FindChildByName(L"btn_renew") : nullptr;
    if (!renew) return;
    renew->EnableWindow(!chosenImage_.system_name.empty() && !IsSystemDriveBitLocker(), true);
}

void OnlineRenewSelectWorkHandler::OnBtnSelectSystem()
{
    auto chooser = std::make_unique<SelectSystemDlg>(true, 1);
    chooser->currentChoice = chosenImage_;
    const INT_PTR result = chooser->DoModal(host_ ? host_->m_hWnd : nullptr);
    // Refers into the dialog object, so it is copied into chosenImage_ before that object goes at
    // the end of the method.
    const SelectedSystemImageInfo& chosen = chooser->ChosenImage();
    // OK without a tile (an empty catalogue, no supported tile) chose
    // nothing: the choice stays as it was.
    if (result != 1 || chosen.system_val.empty() || chosen.system_name.empty()) return;
    chosenImage_ = chosen;
    ShowChosenImage();
    if (SOUI::SWindow* renew = page_ ? page_->FindChildByName(L"btn_renew") : nullptr) renew->EnableWindow(true, true);
    SaveLastSelectedImageOnline(chosenImage_, CurrentProgramEnvironment().dataFolder);
}

void OnlineRenewSelectWorkHandler::OnBtnRenew()
{
    // The choice is not passed along; the start step asks this handler for ChosenImage when its
    // own page opens.
    if (workTab_) workTab_->SetCurSel(online_renew::kEnvTestPage);
}

int OnlineRenewSelectWorkHandler::RefreshBlinkTask(const std::shared_ptr<task_scheduler::Context>& context)
{
    SOUI::SWindow* detail = page_ ? page_->FindChildByName(L"select_work_info_detail") : nullptr;
    if (!detail) return 0;
    // The sleep stands between the two calls and outside both lambdas, so it is spent in this task
    // alone.
    ShowUnlessCancelled(context, [detail] { detail->SetVisible(false, true); });
    Sleep(kBlinkMs);
    ShowUnlessCancelled(context, [detail] { detail->SetVisible(true, true); });
    return 0;
}
