// The toolbox page of the main window: the tool list that the web service
// gives, fetched once per run on the page's own worker, turned into three
// highlighted cards and one grid section per tool type; a click on a card or
// an item runs that tool's click task (one at a time per tool), which reports
// the click and opens, downloads or starts the tool.
//
// Threads: OnStart, the page build, the mouse handlers and every control
// change run on the UI thread; the request and the click tasks run on the
// handler's scheduler and reach the controls only through RunOnMainWindow,
// which waits until the UI thread has applied the change. The tool-list task
// holds the handler's lock for its whole run, so two loads never overlap;
// the UI thread never takes that lock.
//
// Notes on ending: the main window shuts the scheduler down (cancelling the
// tasks and joining the workers) while it still answers sent messages, and
// before the page's windows go.
#pragma once

#include "app/TaskScheduler.h"
#include "UI/toolbox/ToolboxTools.h"

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace SOUI {
class SHostWnd;
class SWindow;
struct EventArgs;
}  // namespace SOUI
namespace toolbox {
struct LaunchSeams;
}

class ToolboxHandler {
public:
    // workers: one per processor.
    explicit ToolboxHandler(unsigned workers);
    virtual ~ToolboxHandler();
    ToolboxHandler(const ToolboxHandler&) = delete;
    ToolboxHandler& operator=(const ToolboxHandler&) = delete;

    void SetOwner(SOUI::SHostWnd* owner) { owner_ = owner; }
    void SetPageRoot(SOUI::SWindow* root) { pageRoot_ = root; }
    SOUI::SWindow* PageRoot() const { return pageRoot_; }

    // UI thread: hides the status panel and queues the tool-list task; runs
    // at start and at every switch to the page.
    void OnStart();
    // Worker: one request of the tool list; throws what the HTTP client
    // throws while the request is set up.
    ToolListReply RequestToolList();

    // UI thread: the page from a reply with tools.
    void BuildToolList(const ToolListReply& reply, const std::vector<ToolInfo>& recommended);
    void FillTopCards(const std::vector<ToolInfo>& recommended);
    // One item in the grid of that type; false when there is no such grid.
    bool AddToolItem(const std::wstring& typeName, const ToolInfo& tool);
    // Item states on every card and item of the tool: idle (done), the
    // download's percentage, or installing.
    void SetToolItemState(const ToolInfo& tool, int percent, bool installing, bool done);

    bool OnScrollViewHover(SOUI::EventArgs* evt);
    bool OnItemHover(SOUI::EventArgs* evt);
    bool OnItemLeave(SOUI::EventArgs* evt);
    bool OnItemCommand(SOUI::EventArgs* evt);
    // The page's event entry; the page's events are subscribed control by
    // control, so it handles nothing.
    virtual bool HandleEvent(SOUI::EventArgs* evt);

    // Worker: the click task of one tool.
    void OnToolClick(const ToolInfo& tool, SOUI::SWindow* clicked,
                     const std::shared_ptr<task_scheduler::Context>& context);
    // The installed program of a tool (for click type 3 its file in the
    // toolbox folder, whether or not it exists), or an empty path.
    std::wstring FindInstalledTool(const ToolInfo& tool) const;

    int StartCount() const { return startCount_; }
    bool Loaded() const;
    std::vector<ToolInfo> Tools() const;
    task_scheduler::Scheduler& Scheduler() { return *scheduler_; }
    // Cancels and joins the page's tasks; later calls do nothing.
    void Shutdown() { scheduler_->Shutdown(); }

private:
    void RunToolListTask();
    void ShowFailure(bool networkUsable);
    void RunOnUi(const std::function<void()>& function) const;
    toolbox::LaunchSeams Seams() const;
    SOUI::SWindow* Find(const wchar_t* name) const;
    const ToolInfo* ToolById(int id) const;

    SOUI::SHostWnd* owner_ = nullptr;
    SOUI::SWindow* pageRoot_ = nullptr;
    int startCount_ = 0;
    int nextGridId_ = 1888;
    bool loaded_ = false;          // written by the tool-list task under lock_
    std::mutex lock_;              // held by the tool-list task for its whole run
    mutable std::mutex dataLock_;  // guards loaded_ and tools_ for readers on other threads
    std::vector<ToolInfo> tools_;
    std::map<std::wstring, int> gridIdByTypeName_;
    std::multimap<int, SOUI::SWindow*> windowsByToolId_;
    std::unique_ptr<task_scheduler::Scheduler> scheduler_;
};
