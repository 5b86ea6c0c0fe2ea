#include "UI/online/OnlineRenewSelectWorkHandler.h"

#include "BLL/probes/BLLUtil.h"
#include "UI/dialogs/SelectSystemDlg.h"
#include "UI/online/OnlineRenewPages.h"
#include "UI/renew/PageEvents.h"
#include "UI/renew/RenewText.h"
#include "UI/startup/ProgramEnvironment.h"
#include "app/FileUtil.h"
#include "app/Log.h"
#include "app/MainThreadDispatcher.h"
#include "app/ProgramClock.h"
#include "app/ScopeGuard.h"
#include "app/StringUtil.h"
#include "app/probes/SystemProbes.h"
#include "disk/Volumes.h"
#include "kit/controls/SGifPlayer.h"
#include "kit/controls/STabCtrl.h"
#include "kit/core/SEvents.h"
#include "kit/core/SUrlOpener.h"
#include "kit/host/SHostWnd.h"
#include "net/NetworkProbe.h"

#include <exception>

namespace {

// Shown or hidden, taking its room or none.
void Display(SOUI::SWindow* w, bool shown)
{
    if (!w) return;
    w->SetAttribute(L"display", shown ? L"1" : L"0");
    w->SetVisible(shown, true);
}

constexpr DWORD kOfflinePauseMs = 1500;
constexpr DWORD kEnginePollMs = 100;
constexpr DWORD kBlinkMs = 100;

}  // namespace

OnlineRenewSelectWorkHandler::OnlineRenewSelectWorkHandler(OnlineRenewHandler& owner)
    : owner_(owner), scheduler_(std::make_unique<task_scheduler::Scheduler>(task_scheduler::DefaultWorkerCount()))
{
}

OnlineRenewSelectWorkHandler::~OnlineRenewSelectWorkHandler()
{
    Shutdown();
}

void OnlineRenewSelectWorkHandler::OnInit(SOUI::SHostWnd* host)
{
    host_ = host;
    page_ = host ? host->FindChildByName(L"page_online_renew_select_work") : nullptr;
    workTab_ = online_renew::FindWorkTab(host);
    if (workTab_)
        workTab_->SubscribeEvent(SOUI::EVT_TAB_SELCHANGED,
                                 SOUI::Subscriber(&OnlineRenewSelectWorkHandler::OnWorkTabSelChanged, this));
    scheduler_->Post(
        [this](const std::shared_ptr<task_scheduler::Context>& context) { return LoadRecommendedImageTask(context); });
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
    if (online_renew::NewTabPage(evt) == online_renew::kSelectPage) {
        online_renew::SelectStatusPage(host_, online_renew::kSelectPage);
        RefreshSystemInfo();
    }
    return false;
}

void OnlineRenewSelectWorkHandler::RefreshSystemInfo()
{
    if (!page_) return;
    if (auto* refresh = page_->FindChildByName2<SOUI::SGifPlayer>(L"animate_icon_refresh")) refresh->Start();
    const bool bitLocker = IsSystemDriveBitLocker();
    if (SOUI::SWindow* system = page_->FindChildByName(L"text_system")) system->SetWindowText(GetOsCaption().c_str());
    Display(page_->FindChildByName(L"wnd_bitlocker_tip"), bitLocker);
    const char driveLetter = GetSystemDriveLetter();
    if (SOUI::SWindow* letter = page_->FindChildByName(L"text_system_letter"))
        letter->SetWindowText(
            FormatString(bitLocker ? L"%c: [加密]" : L"%c:", static_cast<wchar_t>(driveLetter)).c_str());

    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    const char windowsLetter = static_cast<char>(windows[0]);
    const int style = BLLUtil::GetPartitionFromDiskLetter(windowsLetter);
    const std::wstring styleText = style == 0 ? L"MBR" : style == 1 ? L"GPT" : L"RAW";
    bool oem = false;
    const std::wstring volume = Utf8ToWide(FormatVolumePath(windowsLetter));
    std::wstring partitionText = styleText;
    if (HasOemPartition(volume.c_str(), &oem) == 0 && oem) {
        partitionText = FormatString(L"%s 存在OEM分区", styleText.c_str());
        OV_LOG_INFO(L"存在OEM分区");
    }
    if (SOUI::SWindow* partition = page_->FindChildByName(L"text_parition_type"))
        partition->SetWindowText(partitionText.c_str());
    // The style itself decides, not the text with its vendor note.
    Display(page_->FindChildByName(L"wnd_partition_gpt_tip"), styleText == L"GPT");
    UpdateRenewButton();
    scheduler_->Post([this](const std::shared_ptr<task_scheduler::Context>&) { return RefreshBlinkTask(); });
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
    if (workTab_) workTab_->SetCurSel(online_renew::kEnvTestPage);
}

void OnlineRenewSelectWorkHandler::ApplyRecommendedImage(const SelectedSystemImageInfo& image)
{
    chosenImage_ = image;
    ShowChosenImage();
    UpdateRenewButton();
}

void OnlineRenewSelectWorkHandler::ShowChosenImage()
{
    if (SOUI::SWindow* text = page_ ? page_->FindChildByName(L"text_select_system") : nullptr)
        text->SetWindowText(Utf8ToWide(chosenImage_.system_name + " " + chosenImage_.mirror.mirror_name).c_str());
}

int OnlineRenewSelectWorkHandler::LoadRecommendedImageTask(const std::shared_ptr<task_scheduler::Context>& context)
{
    OV_LOG_INFO(L"===BEGIN===  在线重装 系统选择 开始 ===BEGIN=== ");
    CScopeGuard end([] { OV_LOG_INFO(L"===END===  在线重装 系统选择 结束 ===END=== "); });
    while (!(engineReady_ && engineReady_->load()) && !context->IsCancelled()) Sleep(kEnginePollMs);
    // Closing the program cancels the task: it asks nothing more and ends a
    // request under way, so the close never waits on the network.
    if (context->IsCancelled()) return 0;
    try {
        const auto cancelled = [&context] { return context->IsCancelled(); };
        if (!IsNetworkAvailable(cancelled)) {
            if (!context->IsCancelled()) ClockWait(kOfflinePauseMs);
            return 0;
        }
        if (context->IsCancelled()) return 0;
        OV_LOG_INFO(L"正在获取系统镜像信息...");
        const std::optional<SelectedSystemImageInfo> recommended = LoadRecommendedSystemImage(cancelled);
        if (recommended && !context->IsCancelled() && host_)
            RunOnMainWindow(host_->m_hWnd, [this, &recommended] { ApplyRecommendedImage(*recommended); });
    } catch (const std::exception& e) {
        OV_LOG_ERROR("在线重装 系统选择: {}", e.what());
    }
    return 0;
}

int OnlineRenewSelectWorkHandler::RefreshBlinkTask()
{
    SOUI::SWindow* detail = page_ ? page_->FindChildByName(L"select_work_info_detail") : nullptr;
    if (!detail || !host_) return 0;
    const HWND main = host_->m_hWnd;
    RunOnMainWindow(main, [detail] { detail->SetVisible(false, true); });
    Sleep(kBlinkMs);
    RunOnMainWindow(main, [detail] { detail->SetVisible(true, true); });
    return 0;
}

void OnlineRenewSelectWorkHandler::Shutdown()
{
    scheduler_->Shutdown();
}
