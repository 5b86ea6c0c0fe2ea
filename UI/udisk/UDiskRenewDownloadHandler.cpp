/*
 * Carries the download step from the moment its page is selected to the switch to the make page.
 * Selecting the page resets the widgets, copies the inputs and queues a launch, which waits for an
 * earlier download task before it adds the real one. That task prepares the work folder, asks for
 * the resource list and lets a DownloadCore fetch the files. Outcomes go to the pages through
 * ShowUnlessCancelled, while progress goes through counters that a UI timer polls. The core's
 * write callbacks find the current run through run_, which is set and cleared under runLock_.
 */
#include "UI/udisk/UDiskRenewDownloadHandler.h"

#include "UI/renew/DownloadProfile.h"
#include "UI/startup/ProgramEnvironment.h"
#include "UI/udisk/UDiskDownloads.h"
#include "UI/udisk/UDiskFormatHandOff.h"
#include "UI/udisk/UDiskRenewHandler.h"
#include "UI/renew/PageEvents.h"
#include "UI/udisk/UDiskRenewPages.h"
#include "UI/udisk/UDiskWorkFolder.h"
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

namespace {

// The '#' at index 0 is the place WithLetter overwrites, so a changed template must keep it as the
// first character.
constexpr wchar_t kFolderTemplate[] = L"#:\\$$OVSysRefitTeluroLy$$";
// As peLetter this means there is no separate WinPE partition. It is cast to char so that it
// compares equal to a char on a platform where char is signed; a comparison with the integer 0xFF
// would fail there.
constexpr char kNoLetter = static_cast<char>(0xFF);

// Replaces the first character, so the pattern must not be empty: L"#:\\" with 'E' gives E:\. The
// cast through unsigned char keeps a byte above 0x7F from being sign-extended, so 0xFF becomes
// 0x00FF and not 0xFFFF.
std::wstring WithLetter(const wchar_t* pattern, char letter)
{
    std::wstring path = pattern;
    path[0] = static_cast<wchar_t>(static_cast<unsigned char>(letter));
    return path;
}

}  // namespace

UDiskRenewDownloadHandler::UDiskRenewDownloadHandler(UDiskRenewHandler& owner) : owner_(owner)
{
}

UDiskRenewDownloadHandler::~UDiskRenewDownloadHandler()
{
    // The tasks capture this and use counters_, resources and run_, so the step is shut down while
    // those members still exist; the base destructor runs after they are gone. ShutdownSteps of
    // the owner has called it before, so a second call must do no harm.
    Shutdown();
}

SOUI::SWindow* UDiskRenewDownloadHandler::Find(const wchar_t* name) const
{
    // Null before the page is bound as well as for an unknown name, so callers test the result
    // instead of relying on the page layout.
    return page_ ? page_->FindChildByName(name) : nullptr;
}

void UDiskRenewDownloadHandler::SetShown(const wchar_t* name, bool shown)
{
    if (SOUI::SWindow* w = Find(name)) w->SetAttribute(L"visible", shown ? L"1" : L"0");
}

void UDiskRenewDownloadHandler::OnInit(SOUI::SHostWnd* host, SOUI::STabCtrl* workTab)
{
    BindPage(host, L"page_udisk_renew_download");
    workTab_ = workTab;
    if (workTab_)
        workTab_->SubscribeEvent(SOUI::EVT_TAB_SELCHANGED,
                                 SOUI::Subscriber(&UDiskRenewDownloadHandler::OnWorkTabSelChanged, this));
}

bool UDiskRenewDownloadHandler::HandleEvent(SOUI::EventArgs* evt)
{
    // False lets the owner offer the event to its next step.
    if (!IsClickFromPage(page_, evt)) return false;
    if (evt->nameFrom != L"btn_cancel_make") return false;
    OnBtnCancelMake();
    return TakeEvent(evt);
}

bool UDiskRenewDownloadHandler::OnWorkTabSelChanged(SOUI::EventArgs* evt)
{
    if (NewTabPage(evt) == udisk_renew::kDownloadPage) {
        SelectStatusPage(host_, udisk_renew::kStatusTabName, udisk_renew::kDownloadPage);
        OnStart();
    }
    // The change is only observed here, so it is reported as not handled even when it started a
    // run.
    return false;
}

void UDiskRenewDownloadHandler::OnStart()
{
    // Reset before the timer starts: values of 100 left from the run before would make the first
    // tick show both success icons and kill the timer.
    counters_.Reset();
    const UDiskRenewSelectWorkHandler& select = owner_.SelectWork();
    const RunInput input{select.ChosenImage(), select.GetPEPartitionLetter(), select.GetDataPartitionLetter(),
                         IsEnablePePlus(CurrentProgramEnvironment().localMachine)};
    if (SOUI::SWindow* target = Find(L"text_dst_system"))
        target->SetWindowText(
            base::WideFromUtf8(input.image.system_name + " " + input.image.mirror.mirror_name).c_str());
    // Animations and icons both start hidden. The first timer tick brings up the file animation;
    // the system pair stays hidden until the files are finished.
    for (const wchar_t* name : {L"textanimate_download_system", L"textanimate_download_file",
                                L"icon_success_download_system", L"icon_success_download_file"})
        SetShown(name, false);
    for (const wchar_t* name : {L"pg_download_system", L"pg_download_file"}) {
        if (auto* bar = dynamic_cast<SOUI::SProgress*>(Find(name))) {
            bar->SetRange(0, 100);
            bar->SetValue(0);
        }
    }
    for (const wchar_t* name : {L"text_download_system_percent", L"text_download_file_percent",
                                L"text_download_system_count", L"text_download_file_count"})
        if (SOUI::SWindow* text = Find(name)) text->SetWindowText(L"0");
    SetMainTimer(udisk_renew::kDownloadTimerId, udisk_renew::kDownloadTimerMs);
    // Posted because the launch waits for an earlier download, which would freeze the page on the
    // UI thread. The input is captured by value, as the task outlives this call.
    Scheduler().Post([this, input](const std::shared_ptr<task_scheduler::Context>& context) {
        return StartDownloadTask(context, input);
    });
}

bool UDiskRenewDownloadHandler::OnTimer(UINT_PTR id)
{
    if (id != udisk_renew::kDownloadTimerId) return false;
    const int system = counters_.systemPercent.load(), file = counters_.filePercent.load();
    // The system row changes only once the files are at 100. With file 100 and system 40 the file
    // icon and the system animation show; with file 60 the system pair is left as it was.
    if (file == 100) {
        SetShown(L"textanimate_download_file", false);
        SetShown(L"icon_success_download_file", true);
        SetShown(L"textanimate_download_system", system != 100);
        SetShown(L"icon_success_download_system", system == 100);
    } else {
        SetShown(L"textanimate_download_file", true);
        SetShown(L"icon_success_download_file", false);
    }
    // Both must be at 100 before the polling stops. The lines below still run on this last tick,
    // so the bars and figures end on their final values.
    if (system == 100 && file == 100) KillMainTimer(udisk_renew::kDownloadTimerId);
    if (auto* bar = dynamic_cast<SOUI::SProgress*>(Find(L"pg_download_system"))) bar->SetValue(system);
    if (auto* bar = dynamic_cast<SOUI::SProgress*>(Find(L"pg_download_file"))) bar->SetValue(file);
    const struct {
        const wchar_t* name;
        int value;
    } figures[] = {{L"text_download_system_percent", system},
                   {L"text_download_file_percent", file},
                   {L"text_download_system_count", counters_.systemCount.load()},
                   {L"text_download_file_count", counters_.fileCount.load()}};
    for (const auto& f : figures)
        if (SOUI::SWindow* text = Find(f.name)) text->SetWindowText(std::to_wstring(f.value).c_str());
    return true;
}

int UDiskRenewDownloadHandler::StartDownloadTask(const std::shared_ptr<task_scheduler::Context>& context,
                                                 const RunInput& input)
{
    ClockWait(500);
    OV_LOG_TRACE(L"===BEGIN===  在线重装 资源下载 开始 ===BEGIN===");
    // The guard writes the end line on each way out, also after the catch below.
    CScopeGuard end([] { OV_LOG_TRACE(L"===END===  在线重装 资源下载 结束 ===END==="); });
    try {
        Scheduler().WaitTask(kDownloadTaskId);
        // The added task gets a context of its own, named run here. RunDownloadTask must use that
        // one, because the cancel button cancels the task with this id and not the launch.
        Scheduler().Add(task_scheduler::MakeTopTask(kDownloadTaskId,
                                                    [this, input](const std::shared_ptr<task_scheduler::Context>& run) {
                                                        return RunDownloadTask(run, input);
                                                    }));
    } catch (...) {
        OV_LOG_ERROR(L"发生未知异常");
        ShowUnlessCancelled(context, [this] { OnDownloadException(); });
    }
    return 0;
}

void UDiskRenewDownloadHandler::MakeRoots(const RunInput& input)
{
    // With data letter F and WinPE letter G this gives F:\$$OVSysRefitTeluroLy$$ and G:\; with
    // kNoLetter for the WinPE partition the second becomes F:\.
    dataRoot_ = WithLetter(kFolderTemplate, input.dataLetter);
    peRoot_ = WithLetter(L"#:\\", input.peLetter == kNoLetter ? input.dataLetter : input.peLetter);
}

int UDiskRenewDownloadHandler::RunDownloadTask(const std::shared_ptr<task_scheduler::Context>& context,
                                               const RunInput& input)
{
    MakeRoots(input);
    // The map is a member that the make step reads too, so entries of an earlier run must not
    // survive into this one.
    resources.clear();
    // Holds context by reference, so it may be used only while this call is running.
    const std::function<bool()> cancelled = [&context] { return context->IsCancelled(); };

    // As the downloads do, whatever throws here ends the run on the
    // exception page instead of waiting in the scheduler for the next start.
    UDiskWorkFolder folder;
    try {
        folder = PrepareUDiskWorkFolder(input.image, input.pePlus, cancelled);
    } catch (...) {
        OV_LOG_ERROR(L"发生未知异常");
        ShowUnlessCancelled(context, [this] { OnDownloadException(); });
        return 0;
    }
    workFolder_ = folder.path;
    // Tested before found, so that a search stopped by the user ends silently and is not treated
    // as a missing work folder.
    if (folder.cancelled) return 0;
    if (!folder.found) {
        ShowUnlessCancelled(context, [this] { OnWorkspaceUnavailable(); });
        return 0;
    }

    const std::vector<std::string> names = RenewResourceNames(input.image, input.pePlus, kUDiskPackageSuffix);
    const ResourceRequestResult asked = RequestRenewResources(names, resources, cancelled);
    switch (asked.failure) {
    case ResourceRequestFailure::None:
        break;
    case ResourceRequestFailure::NetworkDown:
        ShowUnlessCancelled(context, [this] { OnNetworkUnavailable(); });
        return 0;
    case ResourceRequestFailure::Parse:
        ShowUnlessCancelled(context, [this] { OnResourceInfoParseFailed(); });
        return 0;
    // A failed request and an exception during it share one page; only an answer that could not be
    // parsed gets its own text.
    case ResourceRequestFailure::Request:
    case ResourceRequestFailure::Exception:
        ShowUnlessCancelled(context, [this] { OnResourceInfoRequestFailed(); });
        return 0;
    case ResourceRequestFailure::Cancelled:
        return 0;
    }
    // The outcome can be dropped here, because the call has already queued the page that belongs
    // to it.
    DownloadResourcesAndImage(context, workFolder_, input.image);
    return 0;
}

namespace {

// One run's way to the pages: each failure of the core as its page.
class RunPages : public IDownloadReporter {
public:
    RunPages(std::function<void(const std::function<void()>&)> show, UDiskRenewDownloadHandler& step)
        : show_(std::move(show)), step_(step)
    {
    }
    void ReportFailure(const DownloadFailureReport& report) override
    {
        // Capturing this reference by reference binds the lambdas to the handler itself, not to
        // this reporter or its local name. The report is a parameter, so the need-space case
        // copies it.
        UDiskRenewDownloadHandler& step = step_;
        switch (report.kind) {
        case DownloadFailure::kNeedSpace:
            show_([&step, report] { step.OnDiskSpaceShort(report.drive, report.neededSpace); });
            break;
        case DownloadFailure::kNetworkUnavailable:
            show_([&step] { step.OnNetworkUnavailable(); });
            break;
        case DownloadFailure::kResourceFileCreate:
            show_([&step] { step.OnResourceFileCreateFailed(); });
            break;
        case DownloadFailure::kResourceDownload:
            show_([&step] { step.OnResourceDownloadFailed(); });
            break;
        case DownloadFailure::kImageFileCreate:
            show_([&step] { step.OnImageFileCreateFailed(); });
            break;
        case DownloadFailure::kImageDownload:
            show_([&step] { step.OnImageDownloadFailed(); });
            break;
        case DownloadFailure::kException:
            show_([&step] { step.OnDownloadException(); });
            break;
        }
    }

private:
    std::function<void(const std::function<void()>&)> show_;
    UDiskRenewDownloadHandler& step_;
};

}  // namespace

DownloadOutcome
UDiskRenewDownloadHandler::DownloadResourcesAndImage(const std::shared_ptr<task_scheduler::Context>& context,
                                                     const std::wstring& workFolder,
                                                     const SelectedSystemImageInfo& image)
{
    RunPages pages([this, context](const std::function<void()>& show) { ShowUnlessCancelled(context, show); }, *this);
    // Shared ownership lets a write callback keep the core alive while run_ is being cleared.
    auto run = std::make_shared<DownloadCore>(UDiskDownloadProfile(), pages, counters_, context);
    // The sinks capture only this and look the core up through run_. Capturing run instead would
    // let the core hold a pointer to itself and never be freed.
    run->SetChunkSinks([this](const char* data, size_t size) { return WriteResourceChunk(data, size); },
                       [this](const char* data, size_t size) { return WriteImageChunk(data, size); });
    {
        // run_ must be set before RunGuarded starts the transfers, since a chunk that finds no run
        // is refused.
        std::lock_guard<std::mutex> guard(runLock_);
        run_ = run;
    }
    const UDiskDownloadFolders folders{workFolder, GetParentDir(CurrentProgramEnvironment().programFolder)};
    const DownloadOutcome outcome =
        run->RunGuarded([&] { return RunUDiskDownloads(*run, counters_, resources, folders, image); });
    {
        std::lock_guard<std::mutex> guard(runLock_);
        run_.reset();
    }
    // Only a finished run moves on to the make page; failures reach their pages through the
    // reporter.
    if (outcome == DownloadOutcome::kDone) ShowUnlessCancelled(context, [this] { OnDownloadsComplete(); });
    return outcome;
}

// Copies the pointer under the lock and writes after releasing it, so the lock is not held during
// file work and the core cannot vanish in the middle of a write. Without a current run it returns
// false and the chunk is not written.
bool UDiskRenewDownloadHandler::WriteResourceChunk(const char* data, size_t size)
{
    std::shared_ptr<DownloadCore> run;
    {
        std::lock_guard<std::mutex> guard(runLock_);
        run = run_;
    }
    return run && run->WriteResourceChunk(data, size);
}

// The same lookup as for resources, ending in the core's image writer.
bool UDiskRenewDownloadHandler::WriteImageChunk(const char* data, size_t size)
{
    std::shared_ptr<DownloadCore> run;
    {
        std::lock_guard<std::mutex> guard(runLock_);
        run = run_;
    }
    return run && run->WriteImageChunk(data, size);
}

void UDiskRenewDownloadHandler::OnBtnCancelMake()
{
    if (!udisk_renew::ConfirmCancelMake()) return;
    // Cancelled before the tab changes, so that an outcome of the old run does not pull the user
    // off the drive page.
    Scheduler().CancelTask(kDownloadTaskId);
    KillMainTimer(udisk_renew::kDownloadTimerId);
    if (workTab_) workTab_->SetCurSel(udisk_renew::kSelectPage);
    // The copy the make button bound; its letters are the ones from before
    // that format, and the format dialog finds the drive by identity.
    const RemovableDriveInfo drive = owner_.SelectWork().SelectedDrive();
    const udisk_renew::FormatRun run =
        udisk_renew::RunFormatDialog(MainWindow(), drive, false, false, 0, owner_.SelectWork().HostOsMajorVersion());
    udisk_renew::ShowFormatResult(MainWindow(), drive, run);
    // This timer is answered by the owner's WM_TIMER branch; OnTimer above returns false for its
    // id. It is set after the dialog returns, so the drive list is read again once the format is
    // over.
    SetMainTimer(udisk_renew::kDriveRefreshTimerId, udisk_renew::kDriveRefreshDelayMs);
}

void UDiskRenewDownloadHandler::OnWorkspaceUnavailable()
{
    owner_.Error().Show(udisk_renew::kWorkspaceError);
}

void UDiskRenewDownloadHandler::OnNetworkUnavailable()
{
    owner_.Error().Show(udisk_renew::kNetworkError);
}

void UDiskRenewDownloadHandler::OnDiskSpaceShort(wchar_t driveLetter, const std::wstring& needText)
{
    // The page gets the bare letter as a one-character string, such as D without a colon.
    owner_.ShowNeedSpaceError(std::wstring(1, driveLetter), needText);
}

void UDiskRenewDownloadHandler::OnResourceInfoRequestFailed()
{
    owner_.ShowCommonError(L"请求网络数据失败");
}

void UDiskRenewDownloadHandler::OnResourceInfoParseFailed()
{
    owner_.ShowCommonError(L"解析网络数据失败");
}

void UDiskRenewDownloadHandler::OnResourceFileCreateFailed()
{
    owner_.ShowCommonError(L"必要文件下载失败，无法创建该文件");
}

void UDiskRenewDownloadHandler::OnResourceDownloadFailed()
{
    owner_.ShowCommonError(L"必要文件下载失败，请重试");
}

void UDiskRenewDownloadHandler::OnImageFileCreateFailed()
{
    owner_.ShowCommonError(L"系统镜像文件下载失败，无法创建该文件");
}

void UDiskRenewDownloadHandler::OnImageDownloadFailed()
{
    owner_.ShowCommonError(L"系统镜像下载失败，请重试");
}

// Reached from three places: the launch failing, the work folder preparation throwing, and the
// core reporting kException.
void UDiskRenewDownloadHandler::OnDownloadException()
{
    owner_.ShowCommonError(L"资源下载失败，请重试！");
}

void UDiskRenewDownloadHandler::OnDownloadsComplete()
{
    // By now the roots, the work folder and the resources of this run are filled in, which the
    // make step reads through the getters.
    if (workTab_) workTab_->SetCurSel(udisk_renew::kMakePage);
}
