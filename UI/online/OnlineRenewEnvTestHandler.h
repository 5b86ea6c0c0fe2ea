// Step 1 of the online flow, work-tab page 1 "page_online_renew_env_test":
// the environment test. Entering the page starts a run: a background task
// asks the resource service for the reinstall's resources, waits a second
// and runs the checks (OnlineEnvChecks.h), which lay out the work folder;
// meanwhile the page plays four rows of fixed texts on the main window's
// timer 50 at random delays. Only the last row waits for the task's
// verdict; then the confirmation dialog decides between the download page
// and the cancel page. A failed check shows its error page from the task.
//
// Notes on runs. Every start of the page is a new run with a new number;
// an earlier run is never stopped and may still be reporting. What a task
// hands back (its verdict, its resources and folders, the stop of timer 50
// when it failed, its error page) counts only while its run is the current
// one, so a failed run that is still sending its usage event cannot stop
// the animation of a newer one.
//
// The page holds no buttons, so it takes no event.
//
// Threads: as every step's (UI/renew/WorkflowStep.h), with the run's number
// checked again on the UI thread.
#pragma once

#include "BLL/RenewResources.h"
#include "BLL/SystemImageCatalog.h"
#include "UI/renew/WorkflowStep.h"

#include <atomic>
#include <mutex>
#include <string>

class OnlineRenewHandler;
struct EnvCheckFailure;

class OnlineRenewEnvTestHandler : public WorkflowStep {
public:
    // The rows' texts and delay bounds (milliseconds, the upper one never
    // drawn).
    struct Row {
        int steps;
        int lowMs;
        int highMs;
        const wchar_t* const* texts;
    };
    static const Row kRows[4];
    static constexpr UINT kFirstTickMs = 150;
    static constexpr DWORD kPauseBeforeChecksMs = 1000;

    explicit OnlineRenewEnvTestHandler(OnlineRenewHandler& owner);
    ~OnlineRenewEnvTestHandler() override;

    // Binds the page and subscribes to the work tab's page changes.
    void OnInit(SOUI::SHostWnd* host);
    virtual bool HandleEvent(SOUI::EventArgs* evt);
    // Page 1 selected: status page 1, and a new run starts.
    bool OnWorkTabSelChanged(SOUI::EventArgs* evt);
    // Resets the page's rows and starts a run.
    void OnStart();
    // The main window's timers; takes timer 50 only.
    BOOL OnTimer(UINT_PTR id);

    // Read by the download step once the user has confirmed: the work
    // folder (null while none was found), the PE folder and the resources.
    const wchar_t* GetWorkSpaceDir() const;
    const wchar_t* GetPEDir() const;
    const RenewResourceMap& GetResourceMap() const { return resources_; }

    // A uniform integer from low up to high - 1, from a Mersenne Twister
    // seeded afresh from the system's random device.
    static int RandomInt(int low, int high);

    // The current run's number (0 before the first) and whether it passed.
    unsigned CurrentRun() const { return currentRun_.load(); }
    bool Passed() const;
    // The animation's place: row 0 to 3 and the texts of it shown.
    int AnimationRow() const { return row_; }
    int AnimationStep() const { return step_; }

private:
    struct RunFolders {
        bool found = false;
        std::wstring workFolder;
        std::wstring peFolder;
    };

    int RunEnvTestTask(const std::shared_ptr<task_scheduler::Context>& context, unsigned run,
                       const SelectedSystemImageInfo& image);
    bool TestWorkSpaceAvailable(unsigned run, const SelectedSystemImageInfo& image);
    // Runs `function` on the UI thread while `run` is the current one;
    // nothing once the task is cancelled (the program is closing).
    void PostForRun(const std::shared_ptr<task_scheduler::Context>& context, unsigned run,
                    std::function<void()> function);
    void ShowCheckFailure(const EnvCheckFailure& failure);
    void Tick();
    void FinishRow(int row);
    void OpenConfirmation();
    SOUI::SWindow* Find(const wchar_t* name) const;
    void SetVisible(const wchar_t* name, bool visible) const;

    OnlineRenewHandler& owner_;
    int row_ = 0;
    int step_ = 0;

    std::atomic<unsigned> currentRun_{0};
    std::atomic<unsigned> passedRun_{0};
    // What the current run found; written by its task, read on the UI
    // thread once the run has passed.
    mutable std::mutex resultLock_;
    RenewResourceMap resources_;
    std::wstring workFolder_;
    std::wstring peFolder_;
    bool workspaceFound_ = false;
};
