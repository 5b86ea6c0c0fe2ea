/*
 * Tests whether this computer can be reinstalled online, in two halves that run side by side. A
 * posted task fetches the resource list and runs the checks, while a timer plays four rows of
 * texts at random intervals, whatever check is under way. They meet in the number of the run: the
 * task stores it on a pass, and the last row waits for it before the confirmation opens. Each
 * start takes a new number, so an older task can neither store its results nor show a page. The
 * folders and resources found stay here, under resultLock_, for the download step.
 */
#include "UI/online/OnlineRenewEnvTestHandler.h"

#include "UI/dialogs/ProtocolDlg.h"
#include "UI/modules/CodeData.h"
#include "UI/online/OnlineEnvChecks.h"
#include "UI/online/OnlineRenewHandler.h"
#include "UI/online/OnlineRenewPages.h"
#include "UI/online/OnlineWorkFolder.h"
#include "UI/renew/PageEvents.h"
#include "UI/renew/WorkFolder.h"
#include "UI/startup/ProgramEnvironment.h"
#include "app/GlobalParamsMgr.h"
#include "app/Log.h"
#include "app/ProductSettings.h"
#include "app/ProgramClock.h"
#include "app/ScopeGuard.h"
#include "app/StringUtil.h"
#include "kit/controls/SProgress.h"
#include "kit/controls/STabCtrl.h"
#include "kit/core/SEvents.h"
#include "kit/host/SHostWnd.h"

#include <map>
#include <random>

namespace {

// The number of texts in each array must equal the steps of its row in kRows, here 22: Tick
// indexes the texts up to that number.
const wchar_t* const kRowOneTexts[] = {L"检测是否管理员权限运行",
                                       L"检测是否运行在Windows 7及以上系统",
                                       L"检测是否正常工作在兼容模式",
                                       L"检测系统恢复环境是否被禁用",
                                       L"检测系统盘压缩状态",
                                       L"检测文件完整性",
                                       L"检测硬件兼容性",
                                       L"检测MBR是否正常",
                                       L"检测动态硬盘",
                                       L"检测屏幕分辨率",
                                       L"检测系统语言版本",
                                       L"检测系统安装目录是否标准",
                                       L"检测系统盘根目录的权限",
                                       L"获得系统产品ID",
                                       L"检测工作目录",
                                       L"检测工作目录是否正常工作",
                                       L"检测网络连接环境",
                                       L"检测操作系统版本",
                                       L"检测是否多系统",
                                       L"检测产品序列号",
                                       L"检测Windows激活状态",
                                       L"检测成功"};
const wchar_t* const kRowTwoTexts[] = {L"检测BitLocker状态", L"检测用户名是否满足重装条件", L"检测成功"};
const wchar_t* const kRowThreeTexts[] = {L"检测不兼容软件", L"检测移动硬盘/U盘", L"检测成功"};
const wchar_t* const kRowFourTexts[] = {L"正在下载云端文件列表", L"检测成功"};

// The controls of each row.
struct RowNames {
    const wchar_t* status;
    const wchar_t* progress;
    const wchar_t* animation;
    const wchar_t* icon;
};
// In the order of kRows; Tick uses one index for both tables.
const RowNames kRowNames[4] = {
    {L"text_env_one_status", L"pg_env_one", L"textanimate_env_one", L"icon_success_env_one"},
    {L"text_env_two_status", L"pg_env_two", L"textanimate_env_two", L"icon_success_env_two"},
    {L"text_env_three_status", L"pg_env_three", L"textanimate_env_three", L"icon_success_env_three"},
    {L"text_env_four_status", L"pg_env_four", L"textanimate_env_four", L"icon_success_env_four"},
};

constexpr int kLastRow = 3;
// Start values with "#" in place of a drive letter, so they name no real folder until
// TestWorkSpaceAvailable stores the ones it found.
const std::wstring kTemplateWorkFolder = std::wstring(L"#:\\") + renew::kWorkFolderName;
const std::wstring kTemplatePeFolder = std::wstring(L"#:\\") + renew::kPeFolderName;

std::map<std::wstring, std::wstring> ReportParameters()
{
    // Preset for a failed test, with result 0; the task adds the cause. OpenConfirmation reports
    // result 1 with a list of its own.
    return {{L"event_type", L"parameter"}, {L"condition_result", L"0"}};
}

}  // namespace

// Steps, lowest and highest wait in milliseconds, texts. The highest is exclusive, so the 22 waits
// of the first row, each 188 to 587, add up to between about 4.1 and 12.9 seconds.
const OnlineRenewEnvTestHandler::Row OnlineRenewEnvTestHandler::kRows[4] = {
    {22, 188, 588, kRowOneTexts},
    {3, 688, 1688, kRowTwoTexts},
    {3, 888, 1888, kRowThreeTexts},
    {2, 888, 1888, kRowFourTexts},
};

OnlineRenewEnvTestHandler::OnlineRenewEnvTestHandler(OnlineRenewHandler& owner)
    : owner_(owner), workFolder_(kTemplateWorkFolder), peFolder_(kTemplatePeFolder)
{
}

OnlineRenewEnvTestHandler::~OnlineRenewEnvTestHandler()
{
    // First, while the members still exist, because the posted tasks write to them.
    Shutdown();
    std::lock_guard<std::mutex> guard(resultLock_);
    resources_.clear();
}

void OnlineRenewEnvTestHandler::OnInit(SOUI::SHostWnd* host)
{
    BindPage(host, L"page_online_renew_env_test");
    if (SOUI::STabCtrl* work = online_renew::FindWorkTab(host))
        work->SubscribeEvent(SOUI::EVT_TAB_SELCHANGED,
                             SOUI::Subscriber(&OnlineRenewEnvTestHandler::OnWorkTabSelChanged, this));
}

bool OnlineRenewEnvTestHandler::HandleEvent(SOUI::EventArgs*)
{
    return false;
}

bool OnlineRenewEnvTestHandler::OnWorkTabSelChanged(SOUI::EventArgs* evt)
{
    if (NewTabPage(evt) != online_renew::kEnvTestPage) return false;
    SelectStatusPage(host_, online_renew::kStatusTabName, online_renew::kEnvTestPage);
    OnStart();
    return false;
}

SOUI::SWindow* OnlineRenewEnvTestHandler::Find(const wchar_t* name) const
{
    return page_ ? page_->FindChildByName(name) : nullptr;
}

void OnlineRenewEnvTestHandler::SetVisible(const wchar_t* name, bool visible) const
{
    if (SOUI::SWindow* w = Find(name)) w->SetAttribute(L"visible", visible ? L"1" : L"0");
}

void OnlineRenewEnvTestHandler::OnStart()
{
    // fetch_add gives the old number, so the first run is 1 and 0 means that no run was started.
    // It must come before the results are cleared: what an older task stored earlier is wiped
    // below, and what it tries to store later fails the comparison with currentRun_.
    const unsigned run = currentRun_.fetch_add(1) + 1;
    {
        std::lock_guard<std::mutex> guard(resultLock_);
        workspaceFound_ = false;
    }
    // No lock here: the task does not touch row_ or step_, only this method and Tick do.
    row_ = 0;
    step_ = 0;
    for (const RowNames& names : kRowNames)
        if (SOUI::SWindow* status = Find(names.status)) status->SetWindowText(L"等待检测");
    SetVisible(L"text_tip1", true);
    SetVisible(L"text_tip2", false);
    for (const RowNames& names : kRowNames) SetVisible(names.animation, false);
    for (const RowNames& names : kRowNames) SetVisible(names.icon, false);
    for (const RowNames& names : kRowNames)
        if (auto* progress = page_ ? page_->FindChildByName2<SOUI::SProgress>(names.progress) : nullptr)
            progress->SetValue(0);
    SetMainTimer(online_renew::kEnvTestTimerId, kFirstTickMs);
    {
        std::lock_guard<std::mutex> guard(resultLock_);
        resources_.clear();
    }
    // The task works on its own copy: the choice may change on the UI
    // thread while it runs.
    const SelectedSystemImageInfo image = owner_.GetSelectWorkHandler().ChosenImage();
    Scheduler().Post([this, run, image](const std::shared_ptr<task_scheduler::Context>& context) {
        return RunEnvTestTask(context, run, image);
    });
}

bool OnlineRenewEnvTestHandler::Passed() const
{
    const unsigned run = currentRun_.load();
    // A new start takes an earlier pass back by itself: after run 1 passed, starting run 2 makes
    // this false until 2 is stored. The test for 0 keeps two zeros from counting as a pass before
    // the first start.
    return run != 0 && passedRun_.load() == run;
}

const wchar_t* OnlineRenewEnvTestHandler::GetWorkSpaceDir() const
{
    std::lock_guard<std::mutex> guard(resultLock_);
    // Null says that the current run has found no folder, even if workFolder_ still holds an
    // earlier path. The pointer leads into that string, so a caller copies the text before another
    // run replaces it.
    return workspaceFound_ ? workFolder_.c_str() : nullptr;
}

const wchar_t* OnlineRenewEnvTestHandler::GetPEDir() const
{
    std::lock_guard<std::mutex> guard(resultLock_);
    return peFolder_.c_str();
}

int OnlineRenewEnvTestHandler::RandomInt(int low, int high)
{
    // The upper end is exclusive: 188 and 588 give 188 to 587. Without this line an empty range
    // such as 5 and 5 would ask the distribution for 5 to 4, which is undefined.
    if (high <= low) return low;
    std::random_device device;
    std::mt19937 twister(device());
    return std::uniform_int_distribution<int>(low, high - 1)(twister);
}

// --- the task ------------------------------------------------------------------

void OnlineRenewEnvTestHandler::PostForRun(const std::shared_ptr<task_scheduler::Context>& context, unsigned run,
                                           std::function<void()> function)
{
    // Two filters: a cancelled context stops the call, and the run number is compared inside it,
    // at the last moment, so that a start made after the posting still drops the call.
    ShowUnlessCancelled(context, [this, run, function = std::move(function)] {
        if (run == currentRun_.load()) function();
    });
}

bool OnlineRenewEnvTestHandler::TestWorkSpaceAvailable(unsigned run, const SelectedSystemImageInfo& image)
{
    // Prepared before the lock is taken, so that the getters do not wait for it.
    const OnlineWorkFolders folders =
        PrepareOnlineWorkFolders(image, IsEnablePePlus(CurrentProgramEnvironment().localMachine));
    std::lock_guard<std::mutex> guard(resultLock_);
    if (run == currentRun_.load()) {
        workFolder_ = folders.workFolder;
        peFolder_ = folders.peFolder;
        workspaceFound_ = folders.found;
    }
    // Tells the checks what was found even for an outdated run; only the storing depends on the
    // run number.
    return folders.found;
}

void OnlineRenewEnvTestHandler::ShowCheckFailure(const EnvCheckFailure& failure)
{
    // Code 9 brings its own text, code 8 has two sizes to fill in on its page, and the other codes
    // need only their number.
    switch (failure.errorCode) {
    case 9:
        owner_.ShowEnvCommonError(failure.pageText);
        break;
    case 8:
        // Without a window the page's two sizes are simply not filled in.
        if (SOUI::SWindow* window = owner_.Main().Error().ShowErrorWindow(8)) {
            if (SOUI::SWindow* current = window->FindChildByName(L"text_current_total_space"))
                current->SetWindowText(failure.driveSize.c_str());
            if (SOUI::SWindow* needed = window->FindChildByName(L"text_need_total_space"))
                needed->SetWindowText(kNeededSystemDriveText);
        }
        break;
    default:
        owner_.Main().ShowError(failure.errorCode);
        break;
    }
}

int OnlineRenewEnvTestHandler::RunEnvTestTask(const std::shared_ptr<task_scheduler::Context>& context, unsigned run,
                                              const SelectedSystemImageInfo& image)
{
    OV_LOG_TRACE(L"===BEGIN===  在线重装 环境检测 开始 ===BEGIN=== ");
    // However the task ends: a run that did not pass stops its animation
    // (only its own), then the end line.
    CScopeGuard endOfTask([this, context, run] {
        // After a pass the timer has to go on, because Tick still plays the remaining rows and
        // opens the confirmation at their end.
        if (passedRun_.load() != run)
            PostForRun(context, run, [this] { KillMainTimer(online_renew::kEnvTestTimerId); });
        OV_LOG_TRACE(L"===END===  在线重装 环境检测 结束 ===END=== ");
    });

    const bool pePlus = IsEnablePePlus(CurrentProgramEnvironment().localMachine);
    RenewResourceMap resources;
    const ResourceRequestResult request =
        RequestRenewResources(RenewResourceNames(image, pePlus, kOnlinePackageSuffix), resources,
                              [context] { return context->IsCancelled(); });
    {
        std::lock_guard<std::mutex> guard(resultLock_);
        // Stored only for the newest run; an older task that ends late would otherwise replace the
        // newer run's list.
        if (run == currentRun_.load()) resources_ = resources;
    }
    switch (request.failure) {
    case ResourceRequestFailure::None:
        break;
    case ResourceRequestFailure::Request:
    case ResourceRequestFailure::Exception:
        PostForRun(context, run, [this] { owner_.ShowEnvCommonError(L"请求网络数据失败"); });
        return 0;
    case ResourceRequestFailure::Parse:
        PostForRun(context, run, [this] { owner_.ShowEnvCommonError(L"解析网络数据失败"); });
        return 0;
    case ResourceRequestFailure::NetworkDown:
        PostForRun(context, run, [this] { owner_.Main().ShowError(5); });
        return 0;
    // Ends without a page, unlike the failures above.
    case ResourceRequestFailure::Cancelled:
        return 0;
    }

    ClockWait(kPauseBeforeChecksMs);
    std::map<std::wstring, std::wstring> parameters = ReportParameters();
    // An empty result means that every check passed. The checks call back for the work folder
    // themselves; the lambda may hold the image by reference because it is used only during this
    // call.
    const std::optional<EnvCheckFailure> failure =
        RunEnvironmentChecks(image, [this, run, &image] { return TestWorkSpaceAvailable(run, image); });
    if (!failure) {
        // Stores the run's number and not a plain yes, so that a late pass of an older run does
        // not release the last row of the newer one.
        passedRun_.store(run);
        return 0;
    }
    parameters[L"condition_cause"] = failure->cause;
    // The failure is copied into the lambda, so the call does not lean on this function's local.
    PostForRun(context, run, [this, shown = *failure] { ShowCheckFailure(shown); });
    ReportEvent(L"MainWnd", L"", L"process", parameters, L"parameter");
    return 0;
}

// --- the animation ---------------------------------------------------------------

BOOL OnlineRenewEnvTestHandler::OnTimer(UINT_PTR id)
{
    if (id != online_renew::kEnvTestTimerId) return FALSE;
    Tick();
    return TRUE;
}

void OnlineRenewEnvTestHandler::Tick()
{
    // The main window asks whether to quit: the rows hold still meanwhile.
    if (GlobalParamsMgr::Instance().IsQuitConfirming()) return;
    // References into constant tables, so they stay valid when row_ moves on below.
    const Row& row = kRows[row_];
    const RowNames& names = kRowNames[row_];
    SetVisible(names.animation, true);
    // The last row shows its final text only once the task has passed.
    if (row_ == kLastRow && !Passed() && step_ + 1 >= row.steps) return;
    // In the last row, whose steps are 2, step_ 0 gets here freely since 0 + 1 is less than 2, but
    // step_ 1 only after Passed(). Until then Tick returns with the timer still set and tries
    // again on a later tick.
    if (SOUI::SWindow* status = Find(names.status)) status->SetWindowText(row.texts[step_]);
    ++step_;
    if (auto* progress = page_ ? page_->FindChildByName2<SOUI::SProgress>(names.progress) : nullptr) {
        // One unit for each text, so the bar is full exactly when the row's last text shows.
        progress->SetRange(0, row.steps);
        progress->SetValue(progress->GetValue() + 1);
    }
    // Sets a new random wait for each step. It has to come before FinishRow, which kills the timer
    // after the last row; set afterwards, the timer would run again.
    SetMainTimer(online_renew::kEnvTestTimerId, static_cast<UINT>(RandomInt(row.lowMs, row.highMs)));
    if (step_ < row.steps) return;
    const int finished = row_;
    // Moved on before FinishRow, because that call may open a modal dialog and return only when it
    // closes. Messages handled meanwhile then find a whole state: after row 3, (3 + 1) % 4 gives
    // row 0 at step 0.
    row_ = (row_ + 1) % 4;
    step_ = 0;
    FinishRow(finished);
}

void OnlineRenewEnvTestHandler::FinishRow(int row)
{
    const RowNames& names = kRowNames[row];
    // The first three rows only swap the animation for the success icon; the last one ends the
    // whole test.
    if (row < kLastRow) {
        SetVisible(names.animation, false);
        SetVisible(names.icon, true);
        return;
    }
    SetVisible(L"text_tip1", false);
    SetVisible(L"text_tip2", true);
    SetVisible(names.animation, false);
    SetVisible(names.icon, true);
    // Killed before the dialog opens: its message loop would go on delivering ticks, and as row_
    // is already back at 0, the first row would play again behind it.
    KillMainTimer(online_renew::kEnvTestTimerId);
    OpenConfirmation();
}

void OnlineRenewEnvTestHandler::OpenConfirmation()
{
    const SelectedSystemImageInfo image = owner_.GetSelectWorkHandler().ChosenImage();
    ProtocolDlg dialog;
    dialog.targetText = Utf8ToWide(image.system_name + " " + image.mirror.mirror_name);
    dialog.countdownSeconds = 5;
    dialog.hintRemainingMs = ProtocolDlg::kHintShowMs;
    const INT_PTR result = dialog.DoModal(host_ ? host_->m_hWnd : nullptr);
    // Only result 1 goes on: selecting the download page raises the tab event on which the
    // download step starts its task. Results 2 and 8 show error page 7, and another result leaves
    // the page as it is.
    if (result == 1) {
        ReportEvent(L"MainWnd", L"", L"process",
                    {{L"event_type", L"parameter"}, {L"condition_result", L"1"}, {L"condition_cause", L""}},
                    L"parameter");
        if (SOUI::STabCtrl* work = owner_.Main().WorkTab()) work->SetCurSel(online_renew::kDownloadPage);
    } else if (result == 2 || result == 8) {
        owner_.Main().ShowError(7);
    }
}
