// winsock2.h must come before windows.h, and curl's headers pull it in.
#include <winsock2.h>

#include "UI/online/OnlineRenewDownloadHandler.h"

#include "UI/online/OnlineBootEntry.h"
#include "UI/online/OnlinePePreparation.h"
#include "UI/online/OnlineRenewHandler.h"
#include "UI/online/OnlineRenewPages.h"
#include "UI/renew/DownloadProfile.h"
#include "UI/renew/PageEvents.h"
#include "UI/startup/ProgramEnvironment.h"
#include "app/Log.h"
#include "app/PathUtil.h"
#include "app/ProductSettings.h"
#include "app/ProgramClock.h"
#include "app/ScopeGuard.h"
#include "base/TextConvert.h"
#include "kit/controls/SProgress.h"
#include "kit/controls/STabCtrl.h"
#include "kit/core/SEvents.h"
#include "kit/host/SHostWnd.h"

#include <stdexcept>

namespace {

constexpr UINT kProgressIntervalMs = 50;
constexpr DWORD kBeforeTaskMs = 500;
constexpr DWORD kBeforeRestartPageMs = 1000;

// The order is that of the values array in ShowProgress, which pairs the two by index: system
// percent, file percent, system count, file count. Change both together.
const wchar_t* const kPercentTexts[] = {L"text_download_system_percent", L"text_download_file_percent",
                                        L"text_download_system_count", L"text_download_file_count"};

const wchar_t* FailureText(DownloadFailure kind)
{
    switch (kind) {
    case DownloadFailure::kResourceFileCreate:
        return L"必要文件下载失败，无法创建该文件";
    case DownloadFailure::kResourceDownload:
        return L"必要文件下载失败，请重试";
    case DownloadFailure::kImageFileCreate:
        return L"系统镜像文件下载失败，无法创建该文件";
    case DownloadFailure::kImageDownload:
        return L"系统镜像下载失败，请重试";
    // Also covers the kinds that ReportFailure handles itself, such as kNeedSpace, which therefore
    // do not reach this text by that way.
    default:
        return L"资源下载失败，请重试！";
    }
}

}  // namespace

OnlineRenewDownloadHandler::OnlineRenewDownloadHandler(OnlineRenewHandler& owner) : owner_(owner)
{
}

OnlineRenewDownloadHandler::~OnlineRenewDownloadHandler()
{
    // Called here and not left to the base class: the posted tasks use counters_, lock_ and run_,
    // and those members are gone by the time a base destructor runs.
    Shutdown();
}

void OnlineRenewDownloadHandler::OnInit(SOUI::SHostWnd* host)
{
    BindPage(host, L"page_online_renew_download");
    if (SOUI::STabCtrl* work = online_renew::FindWorkTab(host))
        work->SubscribeEvent(SOUI::EVT_TAB_SELCHANGED,
                             SOUI::Subscriber(&OnlineRenewDownloadHandler::OnWorkTabSelChanged, this));
}

bool OnlineRenewDownloadHandler::HandleEvent(SOUI::EventArgs*)
{
    return false;
}

bool OnlineRenewDownloadHandler::OnWorkTabSelChanged(SOUI::EventArgs* evt)
{
    if (NewTabPage(evt) == online_renew::kDownloadPage) {
        SelectStatusPage(host_, online_renew::kStatusTabName, online_renew::kDownloadPage);
        OnStart();
    }
    return false;
}

void OnlineRenewDownloadHandler::OnStart()
{
    // The task works on copies: the environment test may run again.
    OnlineDownloadInputs inputs;
    inputs.image = owner_.GetSelectWorkHandler().ChosenImage();
    const OnlineRenewEnvTestHandler& test = owner_.GetEnvTestHandler();
    // Null when the environment test found no work folder. It becomes an empty string here, since
    // a std::wstring must not be built from null, and RunSteps then throws on the empty path.
    const wchar_t* work = test.GetWorkSpaceDir();
    inputs.workFolder = work ? work : L"";
    // The pointer leads into the test object's own string, so the text is copied at once.
    inputs.peFolder = test.GetPEDir();
    inputs.resources = test.GetResourceMap();
    StartDownloads(std::move(inputs));
}

void OnlineRenewDownloadHandler::StartDownloads(OnlineDownloadInputs inputs)
{
    // Comes before the timer starts. With 100 and 100 left over from a finished run, the first
    // tick would show both success icons and stop the timer.
    counters_.Reset();
    if (page_) {
        if (SOUI::SWindow* name = page_->FindChildByName(L"text_dst_system"))
            name->SetWindowText(
                base::WideFromUtf8(inputs.image.system_name + " " + inputs.image.mirror.mirror_name).c_str());
        for (const wchar_t* sign : {L"textanimate_download_system", L"textanimate_download_file",
                                    L"icon_success_download_system", L"icon_success_download_file"})
            if (SOUI::SWindow* window = page_->FindChildByName(sign)) window->SetVisible(false, true);
        for (const wchar_t* bar : {L"pg_download_system", L"pg_download_file"}) {
            if (auto* progress = static_cast<SOUI::SProgress*>(page_->FindChildByName(bar))) {
                progress->SetRange(0, 100);
                progress->SetValue(0);
            }
        }
        for (const wchar_t* text : kPercentTexts)
            if (SOUI::SWindow* window = page_->FindChildByName(text)) window->SetWindowText(L"0");
    }
    SetMainTimer(online_renew::kDownloadTimerId, kProgressIntervalMs);
    // Shared, so that the posted lambda can be copied cheaply and the inputs live as long as the
    // lambda does.
    auto shared = std::make_shared<OnlineDownloadInputs>(std::move(inputs));
    Scheduler().Post([this, shared](const std::shared_ptr<task_scheduler::Context>& context) {
        {
            // A newer start wins: the task before it shows nothing more.
            std::lock_guard<std::mutex> guard(lock_);
            // Done when the task begins to run, and under lock_, so that looking at the earlier
            // context and replacing it is one step. The comparison keeps a task from cancelling
            // itself.
            if (context_ && context_ != context) context_->cancel.store(1);
            context_ = context;
        }
        return RunDownloadTask(context, *shared);
    });
}

BOOL OnlineRenewDownloadHandler::OnTimer(UINT_PTR id)
{
    if (id != online_renew::kDownloadTimerId) return FALSE;
    ShowProgress();
    return TRUE;
}

void OnlineRenewDownloadHandler::ShowProgress()
{
    // Each percentage is read once, so the icons, the bars and the texts of one tick agree even
    // while the task goes on counting.
    const int32_t system = counters_.systemPercent.load();
    const int32_t file = counters_.filePercent.load();
    auto show = [this](const wchar_t* name, bool visible) {
        if (SOUI::SWindow* window = page_ ? page_->FindChildByName(name) : nullptr) window->SetVisible(visible, true);
    };
    // The system row's signs are touched only once the files are at 100, as the image download
    // starts after the resources. File 60 leaves both system signs as StartDownloads hid them;
    // file 100 with system 40 shows the system animation; 100 and 100 shows both success icons.
    if (file == 100) {
        show(L"textanimate_download_file", false);
        show(L"icon_success_download_file", true);
        show(L"textanimate_download_system", system != 100);
        show(L"icon_success_download_system", system == 100);
    } else {
        show(L"textanimate_download_file", true);
        show(L"icon_success_download_file", false);
    }
    // Stops later ticks only. This call goes on and still puts the full bars and the texts on the
    // page.
    if (file == 100 && system == 100) KillMainTimer(online_renew::kDownloadTimerId);
    if (!page_) return;
    if (auto* bar = static_cast<SOUI::SProgress*>(page_->FindChildByName(L"pg_download_system"))) bar->SetValue(system);
    if (auto* bar = static_cast<SOUI::SProgress*>(page_->FindChildByName(L"pg_download_file"))) bar->SetValue(file);
    const int32_t values[] = {system, file, counters_.systemCount.load(), counters_.fileCount.load()};
    for (size_t i = 0; i < std::size(kPercentTexts); ++i)
        if (SOUI::SWindow* window = page_->FindChildByName(kPercentTexts[i]))
            window->SetWindowText(std::to_wstring(values[i]).c_str());
}

std::vector<std::string> OnlineRenewDownloadHandler::BcdCommandList() const
{
    // The copy is made under the lock, so the caller can read its list while a task stores a new
    // one.
    std::lock_guard<std::mutex> guard(lock_);
    return bcdCommandList_;
}

std::shared_ptr<DownloadCore> OnlineRenewDownloadHandler::CurrentRun() const
{
    // Handing out a shared_ptr keeps the core alive for the length of a write, even if its task
    // clears run_ meanwhile, and lets the write itself go on without holding lock_.
    std::lock_guard<std::mutex> guard(lock_);
    return run_;
}

bool OnlineRenewDownloadHandler::WriteResourceChunk(const char* data, size_t size)
{
    const std::shared_ptr<DownloadCore> run = CurrentRun();
    // With no run in progress the chunk is refused with false and nothing is written.
    return run && run->WriteResourceChunk(data, size);
}

bool OnlineRenewDownloadHandler::WriteImageChunk(const char* data, size_t size)
{
    const std::shared_ptr<DownloadCore> run = CurrentRun();
    return run && run->WriteImageChunk(data, size);
}

OnlineRenewDownloadHandler::Pages::Pages(OnlineRenewDownloadHandler& step,
                                         std::shared_ptr<task_scheduler::Context> context)
    : step_(step), context_(std::move(context))
{
}

bool OnlineRenewDownloadHandler::Pages::IsCancelled() const
{
    // A Pages object without a context counts as not cancelled.
    return context_ && context_->IsCancelled();
}

void OnlineRenewDownloadHandler::Pages::OnUiThread(const std::function<void()>& call)
{
    step_.ShowUnlessCancelled(context_, call);
}

void OnlineRenewDownloadHandler::Pages::ReportFailure(const DownloadFailureReport& report)
{
    OnlineRenewHandler& owner = step_.owner_;
    switch (report.kind) {
    case DownloadFailure::kNeedSpace:
        // The lambda holds the report by value and the owner by reference, so it needs nothing of
        // this Pages object. The drive is a single character made into a string: 'C' becomes "C".
        OnUiThread([&owner, report] { owner.ShowNeedSpaceError(std::wstring(1, report.drive), report.neededSpace); });
        break;
    case DownloadFailure::kNetworkUnavailable:
        OnUiThread([&owner] { owner.Main().ShowError(11); });
        break;
    default:
        ShowDownloadCommonError(FailureText(report.kind));
        break;
    }
}

void OnlineRenewDownloadHandler::Pages::ShowDownloadCommonError(const std::wstring& text)
{
    OnlineRenewHandler& owner = step_.owner_;
    OnUiThread([&owner, text] { owner.ShowDownloadCommonError(text); });
}

void OnlineRenewDownloadHandler::Pages::SetPreparationDone(int fileCount)
{
    // Fills the file row only; the system row belongs to the image download and the boot entry. A
    // count of 5 gives 100 percent and 5 files.
    step_.counters_.filePercent.exchange(100);
    step_.counters_.fileCount.exchange(fileCount);
}

int OnlineRenewDownloadHandler::RunDownloadTask(const std::shared_ptr<task_scheduler::Context>& context,
                                                const OnlineDownloadInputs& inputs)
{
    ClockWait(kBeforeTaskMs);
    OV_LOG_TRACE("===BEGIN===  在线重装 资源下载 开始 ===BEGIN===");
    // A guard, so that the end line is logged on every way out of this function, an exception
    // included.
    CScopeGuard end([] { OV_LOG_TRACE("===END===  在线重装 资源下载 结束 ===END==="); });

    Pages pages(*this, context);
    const bool pePlus = IsEnablePePlus(CurrentProgramEnvironment().localMachine);
    auto run = std::make_shared<DownloadCore>(OnlineDownloadProfile(pePlus), pages, counters_, context);
    // The sinks find the core through run_, so run_ has to be set before the steps start, or each
    // chunk would be refused. They capture the handler and not the core, which would otherwise own
    // itself through its own callbacks and never be freed.
    run->SetChunkSinks([this](const char* data, size_t size) { return WriteResourceChunk(data, size); },
                       [this](const char* data, size_t size) { return WriteImageChunk(data, size); });
    {
        std::lock_guard<std::mutex> guard(lock_);
        run_ = run;
    }
    run->RunGuarded([&] { return RunSteps(*run, pages, context, inputs); });
    std::lock_guard<std::mutex> guard(lock_);
    // Clears only its own core. A newer task may have put its core here by now, and clearing that
    // would make its chunks be refused.
    if (run_ == run) run_.reset();
    return 0;
}

// Each stage needs the one before it: the resources, then the image with the WinPE preparation
// beside it, then the boot entry, then the restart page. Early returns hand the outcome to
// RunGuarded, and so do exceptions.
DownloadOutcome OnlineRenewDownloadHandler::RunSteps(DownloadCore& core, Pages& pages,
                                                     const std::shared_ptr<task_scheduler::Context>& context,
                                                     const OnlineDownloadInputs& inputs)
{
    const ProgramEnvironment& env = CurrentProgramEnvironment();
    const std::wstring installRoot = GetParentDir(env.programFolder);
    const std::wstring work = inputs.workFolder;
    // Never a folder relative to wherever the program runs.
    if (work.empty()) throw std::runtime_error("no work folder");

    DownloadOutcome outcome = core.DownloadResources(inputs.resources, ResourceFolders{work, installRoot});
    if (outcome != DownloadOutcome::kDone) return outcome;
    // Also the signal for ShowProgress to start the animation of the system row.
    counters_.filePercent.exchange(100);

    // The WinPE package of the PE setting and the boot file, as the
    // resources named them; a missing entry is an unexpected error.
    const PeResourceFiles files = PeResourceFiles::From(inputs.resources, IsEnablePePlus(env.localMachine));

    // Started only now because the preparation copies the WinPE image and the boot file out of the
    // work folder. If DownloadImage throws, this object's destructor still waits for the job,
    // while pages is alive in the caller.
    PePreparationJob preparation(*context, pages, PePreparationPaths::For(work, inputs.peFolder), inputs.image, files,
                                 CurrentPeInstallation());
    outcome = core.DownloadImage(inputs.image.mirror, work + L"\\image");
    // Waits before looking at either result, so the job is over on every path below.
    const PePreparationJob::Outcome prepared = preparation.Wait();
    // The download's result goes first: when the image fails and the preparation throws as well,
    // the download's outcome is returned and the exception is dropped.
    if (outcome != DownloadOutcome::kDone) return outcome;
    // Raises the job's exception again on this thread, so it takes the same way out as one thrown
    // by the steps here.
    if (prepared == PePreparationJob::Outcome::Threw) std::rethrow_exception(preparation.Error());
    if (prepared != PePreparationJob::Outcome::Succeeded) return DownloadOutcome::kFailed;

    // Stays at 99 until the boot entry is written, since at 100 ShowProgress would show the
    // success icon and stop the timer.
    counters_.systemPercent.exchange(99);
    std::vector<std::string> commands;
    OnlineBootEntry boot(pages);
    const bool written = boot.Write(files.boot, files.winPe, commands);
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Stored before the result is checked, so BcdCommandList also tells what a failed attempt
        // had collected.
        bcdCommandList_ = commands;
    }
    if (!written) return DownloadOutcome::kFailed;

    counters_.systemPercent.exchange(100);
    counters_.systemCount.exchange(1);
    counters_.filePercent.exchange(100);
    counters_.fileCount.exchange(static_cast<int32_t>(inputs.resources.size()));
    ClockWait(kBeforeRestartPageMs);
    // A cancel may have come during the wait; the outcome must then say cancelled and not done.
    if (core.Cancelled()) return DownloadOutcome::kCancelled;
    OnlineRenewHandler& owner = owner_;
    pages.OnUiThread([&owner] {
        if (SOUI::STabCtrl* tab = owner.Main().WorkTab()) tab->SetCurSel(online_renew::kStartRenewPage);
    });
    return DownloadOutcome::kDone;
}
