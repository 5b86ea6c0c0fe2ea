// The HTTP client brings winsock2.h, which must come before windows.h.
#include "net/HttpClient.h"

#include "UI/toolbox/ToolboxHandler.h"

#include "BLL/DownloadLogHelper.h"
#include "BLL/RequestSigning.h"
#include "UI/startup/ProgramEnvironment.h"
#include "UI/toolbox/ToolLaunch.h"
#include "app/FileUtil.h"
#include "app/Log.h"
#include "app/MainThreadDispatcher.h"
#include "app/ServiceSettings.h"
#include "app/StringUtil.h"
#include "base/TextEscape.h"
#include "kit/controls/SProgress.h"
#include "kit/core/SEvents.h"
#include "kit/core/SWindow.h"
#include "kit/host/SHostWnd.h"
#include "net/NetworkProbe.h"
#include "uikit/theme/ThemeName.h"

namespace {

// RequestToolList appends this directly to the configured service address, so that setting must
// end in a slash.
constexpr char kToolListPath[] = "Index/Driver/toolList";
constexpr long kToolListConnectTimeoutMs = 4000;

// The section of one tool type: its heading and the grid that receives the
// type's items.
std::wstring SectionXml(const std::wstring& typeName, int gridId)
{
    // The type name is service text placed inside an attribute, so it is escaped; a bare quote
    // would end the attribute and spoil the markup. AddToolItem looks for the grid exactly two
    // levels below the body, so another wrapper around it here would leave the section without
    // items.
    return L"<window size=\"822,-1\" extend_top=\"28\">"
           L"<text colorText=\"#000000\" font=\"size:16\" text=\"" +
        base::EscapeMarkup(typeName) + L"\"/>" + L"<window id=\"" + std::to_wstring(gridId) +
        L"\" pos=\"0,[21\" size=\"822,-1\" layout=\"gridLayout\" columnCount=\"3\" xInterval=\"21\" "
        L"yInterval=\"21\" xGravity=\"fill\" yGravity=\"fill\"/>"
        L"</window>";
}

// The logo's address as the picture control gets it: a web address only.
// The control also reads local and network files ("file:"), which a
// service's text must not make this elevated program open.
std::wstring LogoUrl(const ToolInfo& tool)
{
    return toolbox::IsWebUrl(tool.logo_url) ? Utf8ToWide(tool.logo_url) : std::wstring();
}

// One tool item. The texts and the picture let the mouse through to the
// item, so that a click anywhere on it but its button is the item's.
std::wstring ItemXml(const ToolInfo& tool)
{
    // The names btn_open and pg_download are how OpenButtonOf and ProgressOf find the two controls
    // later. The button starts hidden and OnItemHover shows it; a progress value of 0 is what that
    // handler takes for no download running.
    return L"<imgbtn id=\"" + std::to_wstring(tool.id) +
        L"\" size=\"260,106\" skin=\"skin_btn_tool_item\" trackMouseEvent=\"1\" cursor=\"hand\">"
        L"<imgex pos=\"18,30\" size=\"35,35\" filter=\"high\" msgTransparent=\"1\" url=\"" +
        base::EscapeMarkup(LogoUrl(tool)) +
        L"\"/>"
        L"<text pos=\"71,28\" font=\"size:15\" colorText=\"#121212\" msgTransparent=\"1\" text=\"" +
        base::EscapeMarkup(Utf8ToWide(tool.tool_name)) +
        L"\"/>"
        L"<text pos=\"71,55\" size=\"171,32\" font=\"size:12\" colorText=\"#999999\" multiLines=\"1\" "
        L"dotted=\"1\" align=\"left\" valign=\"top\" msgTransparent=\"1\" text=\"" +
        base::EscapeMarkup(Utf8ToWide(tool.description)) +
        L"\"/>"
        L"<imgbtn name=\"btn_open\" pos=\"184,8\" size=\"68,28\" skin=\"skin_btn_tool_item_inner\" "
        L"font=\"size:14\" colorText=\"#FFFFFF\" visible=\"0\" text=\"添加\"/>"
        L"<progress name=\"pg_download\" pos=\"0,0\" size=\"-2,-2\" bkgndskin=\"skin_tool_pg_empty\" "
        L"posskin=\"skin_tool_pg_full\" value=\"0\" msgTransparent=\"1\"/>"
        L"</imgbtn>";
}

// A null event, a null sender and a sender that is not a window all come out as null, so handlers
// need only one test.
SOUI::SWindow* Sender(SOUI::EventArgs* evt)
{
    return evt ? dynamic_cast<SOUI::SWindow*>(evt->sender) : nullptr;
}

// Null for a null window or one without the bar; callers test the result because cards and grid
// items go through the same code.
SOUI::SProgress* ProgressOf(SOUI::SWindow* w)
{
    return w ? w->FindChildByName2<SOUI::SProgress>(L"pg_download") : nullptr;
}

SOUI::SWindow* OpenButtonOf(SOUI::SWindow* w)
{
    return w ? w->FindChildByName(L"btn_open") : nullptr;
}

}  // namespace

// No task is queued here: the first one comes from OnStart, after the owner and page root can have
// been set.
ToolboxHandler::ToolboxHandler(unsigned workers) : scheduler_(std::make_unique<task_scheduler::Scheduler>(workers))
{
}

// Queued tasks capture this and use the locks, the list and the maps, so the workers have to be
// joined before any member goes.
ToolboxHandler::~ToolboxHandler()
{
    scheduler_->Shutdown();
}

bool ToolboxHandler::Loaded() const
{
    std::lock_guard<std::mutex> guard(dataLock_);
    return loaded_;
}

// Returns a copy, so the caller can walk it without the lock while the tool-list task replaces the
// list.
std::vector<ToolInfo> ToolboxHandler::Tools() const
{
    std::lock_guard<std::mutex> guard(dataLock_);
    return tools_;
}

// Gives null until the page root is set and for a name the page lacks; each caller skips a control
// that is not there.
SOUI::SWindow* ToolboxHandler::Find(const wchar_t* name) const
{
    return pageRoot_ ? pageRoot_->FindChildByName(name) : nullptr;
}

// Reads tools_ without dataLock_. The handlers that call it hang on cards and items built after
// the list was stored, and once loaded_ is set RunToolListTask returns before it changes the list,
// so the returned pointer stays valid too. With duplicate ids the first tool wins.
const ToolInfo* ToolboxHandler::ToolById(int id) const
{
    for (const ToolInfo& t : tools_)
        if (t.id == id) return &t;
    return nullptr;
}

// The call returns only after the function has run, which is why callers may capture locals by
// reference. Without an owner window the function is dropped, not run on the calling thread.
void ToolboxHandler::RunOnUi(const std::function<void()>& function) const
{
    if (owner_) RunOnMainWindow(owner_->m_hWnd, function);
}

// Built anew on each call, so a click or hover sees the environment as it is at that moment.
toolbox::LaunchSeams ToolboxHandler::Seams() const
{
    return toolbox::LaunchSeamsFor(CurrentProgramEnvironment());
}

// Calling this again is harmless once the list is there, since the task then only shows the top
// cards; after a failure the same call is the retry, because loaded_ is still false.
void ToolboxHandler::OnStart()
{
    ++startCount_;
    if (SOUI::SWindow* status = Find(L"wnd_status")) status->SetVisible(false, true);
    scheduler_->Post([this](const std::shared_ptr<task_scheduler::Context>&) {
        RunToolListTask();
        return 0;
    });
}

ToolListReply ToolboxHandler::RequestToolList()
{
    const ServiceSettings settings = CurrentServiceSettings();
    // Without a service there is nothing to ask: the page shows a failure.
    if (settings.webService.empty() || settings.signingSalt.empty()) {
        OV_LOG_ERROR(L"工具列表: 未配置网页服务或签名盐");
        // The default reply has no tools, and RunToolListTask takes an empty tool list as the
        // failure.
        return {};
    }
    const async_http_client::Parameters query =
        AddSignedCommonParams({{"dev", "soui"}, {"theme", WideToUtf8(ThemeName)}});
    const std::string url = settings.webService + kToolListPath + "?" + BuildQueryString(query);
    async_http_client::HttpClient client(url);
    client.SetConnectTimeout(kToolListConnectTimeoutMs);
    const async_http_client::HttpResult r = client.GetWithHeaders(MakeServiceRequestHeaders(url), nullptr);
    return toolbox::ParseToolListReply(r.response->status, r.response->body);
}

// Loads the list at most once with success: a loaded page returns early, a failed request leaves
// loaded_ false, and a good reply is stored before the controls are built from it. It runs on a
// worker, so every control change goes through RunOnUi.
void ToolboxHandler::RunToolListTask()
{
    std::lock_guard<std::mutex> task(lock_);
    OV_LOG_TRACE(L"===BEGIN=== 工具箱页面 加载工具列表 开始 ===BEGIN=== ");
    // Written on every way out, a request that throws included, while the
    // lock still keeps the next task's lines after these.
    struct EndLine {
        ~EndLine() { OV_LOG_TRACE(L"===END=== 工具箱页面 加载工具列表 结束 ===END=== "); }
    } endLine;
    if (Loaded()) {
        RunOnUi([this] {
            if (SOUI::SWindow* top = Find(L"wnd_adv_top")) top->SetVisible(true, true);
        });
        return;
    }
    {
        // The inner block gives dataLock_ back before the wait for the UI thread and the request,
        // so Loaded and Tools can answer meanwhile.
        std::lock_guard<std::mutex> guard(dataLock_);
        tools_.clear();
    }
    // The maps belong to the UI thread once the page is built; before, only
    // this task touches them, and the UI thread runs nothing that reads them.
    RunOnUi([this] {
        gridIdByTypeName_.clear();
        windowsByToolId_.clear();
    });
    const ToolListReply reply = RequestToolList();
    if (reply.httpStatus != 200 || reply.tools.empty())
        OV_LOG_ERROR(L"GetToolList请求状态码: {}, 消息: {}", reply.httpStatus, Utf8ToWide(reply.msg));
    // The tools decide, not the status: ParseToolListReply fills them only for status 200, so this
    // covers a failed request as well as a good one with nothing in it.
    if (reply.tools.empty()) {
        // Probed on the worker, so the UI thread does not wait for it; the result is copied into
        // the function that picks the message.
        const bool usable = IsNetworkAvailable();
        RunOnUi([this, usable] { ShowFailure(usable); });
        return;
    }
    {
        // Stored before the page is built, because a click or hover on a new item looks its tool
        // up in tools_.
        std::lock_guard<std::mutex> guard(dataLock_);
        tools_ = reply.tools;
        loaded_ = true;
    }
    const std::vector<ToolInfo> recommended = toolbox::RecommendedTools(reply.tools);
    RunOnUi([this, &reply, &recommended] { BuildToolList(reply, recommended); });
}

// Swaps the top cards for the status panel. The next OnStart hides the panel again, and a later
// load or early return shows the cards.
void ToolboxHandler::ShowFailure(bool networkUsable)
{
    if (SOUI::SWindow* status = Find(L"wnd_status")) status->SetVisible(true, true);
    if (SOUI::SWindow* top = Find(L"wnd_adv_top")) top->SetVisible(false, true);
    if (SOUI::SWindow* icon = Find(L"icon_status"))
        icon->SetAttribute(L"skin",
                           networkUsable ? L"skin_icon_system_image_load_failed"
                                         : L"skin_icon_system_image_network_unusable");
    if (SOUI::SWindow* text = Find(L"text_status"))
        text->SetWindowText(networkUsable ? L"加载失败，请稍后重试" : L"加载失败，请检查电脑网络状态");
}

// The sections come first because they fill gridIdByTypeName_, which AddToolItem needs to place an
// item. The layout is requested once at the end, after all children exist.
void ToolboxHandler::BuildToolList(const ToolListReply& reply, const std::vector<ToolInfo>& recommended)
{
    FillTopCards(recommended);
    if (SOUI::SWindow* top = Find(L"wnd_adv_top")) top->SetVisible(true, true);
    SOUI::SWindow* body = Find(L"wnd_adv_body");
    for (const ToolType& type : reply.types) {
        // The counter is not reset between builds, so no two grids share an id: the first two
        // types get 1888 and 1889.
        const int gridId = nextGridId_++;
        const std::wstring name = Utf8ToWide(type.name);
        if (body) body->CreateChildren(SectionXml(name, gridId).c_str());
        gridIdByTypeName_[name] = gridId;
    }
    for (const ToolInfo& tool : reply.tools) {
        for (const ToolType& type : reply.types) {
            // The first type with the tool's type id takes the item, so a tool appears in one
            // section at most. A tool whose type is not in the reply gets no item, though it may
            // still have a card.
            if (type.id != tool.tool_type) continue;
            AddToolItem(Utf8ToWide(type.name), tool);
            break;
        }
    }
    if (body) body->RequestRelayout();
}

void ToolboxHandler::FillTopCards(const std::vector<ToolInfo>& recommended)
{
    for (size_t i = 0; i < recommended.size(); ++i) {
        // Cards are named by position: the first recommended tool goes to wnd_adv_top0, the second
        // to wnd_adv_top1. A tool beyond the cards the page has finds no window and is skipped.
        SOUI::SWindow* card = Find((L"wnd_adv_top" + std::to_wstring(i)).c_str());
        if (!card) continue;
        const ToolInfo& tool = recommended[i];
        if (SOUI::SWindow* title = card->FindChildByName(L"text_title"))
            title->SetWindowText(Utf8ToWide(tool.tool_name).c_str());
        if (SOUI::SWindow* content = card->FindChildByName(L"text_content"))
            content->SetWindowText(Utf8ToWide(tool.description).c_str());
        if (SOUI::SWindow* icon = card->FindChildByName(L"img_icon")) icon->SetAttribute(L"url", LogoUrl(tool).c_str());
        // The window id carries the tool id; OnItemCommand has nothing else to tell which tool was
        // clicked.
        card->SetID(tool.id);
        // A recommended tool can have both a card and a grid item, so the map holds several
        // windows per id and SetToolItemState updates them all.
        windowsByToolId_.emplace(tool.id, card);
        card->SubscribeEvent(SOUI::EVT_CMD, SOUI::Subscriber(&ToolboxHandler::OnItemCommand, this));
    }
}

bool ToolboxHandler::AddToolItem(const std::wstring& typeName, const ToolInfo& tool)
{
    const auto found = gridIdByTypeName_.find(typeName);
    SOUI::SWindow* body = Find(L"wnd_adv_body");
    // Grids sit two levels below the body (body, section, grid); items
    // further down carry tool ids, which may equal a grid's id.
    SOUI::SWindow* grid = found == gridIdByTypeName_.end() || !body ? nullptr : body->FindChildByID(found->second, 2);
    if (!grid) return false;
    SOUI::SWindow* item = grid->CreateChildren(ItemXml(tool).c_str());
    if (!item) return false;
    windowsByToolId_.emplace(tool.id, item);
    item->SetID(tool.id);
    SOUI::SWindow* open = OpenButtonOf(item);
    if (open) {
        // The button gets the tool's id as well, so a click on it resolves to the same tool as a
        // click on the item around it.
        open->SetID(tool.id);
        open->SubscribeEvent(SOUI::EVT_CMD, SOUI::Subscriber(&ToolboxHandler::OnItemCommand, this));
    }
    item->SubscribeEvent(SOUI::EVT_CMD, SOUI::Subscriber(&ToolboxHandler::OnItemCommand, this));
    item->SubscribeEvent(SOUI::EVT_MOUSE_HOVER, SOUI::Subscriber(&ToolboxHandler::OnItemHover, this));
    item->SubscribeEvent(SOUI::EVT_MOUSE_LEAVE, SOUI::Subscriber(&ToolboxHandler::OnItemLeave, this));
    return true;
}

bool ToolboxHandler::OnScrollViewHover(SOUI::EventArgs*)
{
    if (SOUI::SWindow* scroll = Find(L"scrollview")) scroll->Invalidate();
    return true;
}

// Shows the button with the text that fits the tool now. The installed program is looked up at
// every hover, on the UI thread, so a tool installed or removed since the last one gets the right
// text.
bool ToolboxHandler::OnItemHover(SOUI::EventArgs* evt)
{
    OnScrollViewHover(evt);
    SOUI::SWindow* item = Sender(evt);
    // An item is disabled while its installer runs; its button then shows that state and must keep
    // its text.
    if (!item || item->IsDisabled()) return true;
    SOUI::SProgress* progress = ProgressOf(item);
    // A bar at 40 means a download is under way and the button stays hidden; at 0 the item counts
    // as idle.
    if (progress && progress->GetValue() != 0) return true;
    SOUI::SWindow* open = OpenButtonOf(item);
    if (!open) return true;
    open->SetVisible(true, true);
    const ToolInfo* tool = ToolById(item->GetID());
    const std::wstring installed = tool ? FindInstalledTool(*tool) : std::wstring();
    // The existence test matters for click type 3, where FindInstalledTool returns the file's path
    // even if it has not been downloaded.
    open->SetWindowText(!installed.empty() && PathExistsNoRedirect(installed) ? L"打开" : L"添加");
    return true;
}

// A disabled item keeps its button visible, so the installing text does not vanish when the mouse
// moves away.
bool ToolboxHandler::OnItemLeave(SOUI::EventArgs* evt)
{
    SOUI::SWindow* item = Sender(evt);
    if (item && !item->IsDisabled())
        if (SOUI::SWindow* open = OpenButtonOf(item)) open->SetVisible(false, true);
    return true;
}

// Shared by cards, items and their buttons. An id that matches no tool returns false and leaves
// the event unhandled.
bool ToolboxHandler::OnItemCommand(SOUI::EventArgs* evt)
{
    SOUI::SWindow* clicked = Sender(evt);
    const ToolInfo* found = clicked ? ToolById(clicked->GetID()) : nullptr;
    if (!found) return false;
    // The task runs later on a worker, so it captures its own copy and not a pointer into tools_.
    const ToolInfo tool = *found;
    // One click task per tool: while it runs, the scheduler refuses the id.
    scheduler_->Add(task_scheduler::MakeTopTask(
        toolbox::ToolTaskId(tool), [this, tool, clicked](const std::shared_ptr<task_scheduler::Context>& context) {
            OnToolClick(tool, clicked, context);
            return 0;
        }));
    OnScrollViewHover(evt);
    // The button lies inside an item subscribed to this same handler, so the event must not travel
    // up to it.
    if (evt) evt->bubbleUp = false;
    return true;
}

std::wstring ToolboxHandler::FindInstalledTool(const ToolInfo& tool) const
{
    const toolbox::LaunchSeams seams = Seams();
    // Type 3 tools have no uninstall entry to search: the file name is derived from the click
    // address, so the path is known without any lookup.
    if (tool.click_type == 3) return seams.toolboxFolder + L"\\" + toolbox::ToolFileName(tool.click_url);
    return toolbox::FindInstalledTool(tool.config, seams.uninstallRoots).path;
}

// The callbacks hold tool and context by reference, which works because RunToolClick returns only
// after the start, download or installation has ended. They are called on the worker and hand
// their control changes to the UI thread.
void ToolboxHandler::OnToolClick(const ToolInfo& tool, SOUI::SWindow* clicked,
                                 const std::shared_ptr<task_scheduler::Context>& context)
{
    toolbox::LaunchCallbacks callbacks;
    callbacks.notInstalled = [this, clicked] {
        RunOnUi([clicked] {
            if (SOUI::SWindow* open = OpenButtonOf(clicked)) open->SetVisible(false, true);
        });
    };
    callbacks.progress = [this, &tool](int32_t percent, int32_t) {
        // A report of 40 fills the bar to 40 and hides the button; a report of 0 leaves the bar
        // empty, which is the idle state.
        RunOnUi([this, &tool, percent] { SetToolItemState(tool, percent, false, percent == 0); });
        return true;
    };
    callbacks.installing = [this, &tool](bool on) {
        // The end of the installer, passed as false, returns the item to idle and enables it
        // again.
        RunOnUi([this, &tool, on] { SetToolItemState(tool, 0, on, !on); });
    };
    // A task without a context counts as not cancelled.
    callbacks.cancelled = [&context] { return context && context->IsCancelled(); };
    // Reports the click once the open, download or installation has ended.
    toolbox::RunToolClick(tool, Seams(), callbacks);
}

// Runs on the UI thread, which owns windowsByToolId_. Installing empties the bar and locks the
// item with its button shown; any other state hides the button, unlocks the item and sets the bar.
// A window lacking the button or the bar skips the steps for it.
void ToolboxHandler::SetToolItemState(const ToolInfo& tool, int percent, bool installing, bool done)
{
    const auto range = windowsByToolId_.equal_range(tool.id);
    for (auto it = range.first; it != range.second; ++it) {
        SOUI::SWindow* w = it->second;
        SOUI::SProgress* progress = ProgressOf(w);
        SOUI::SWindow* open = OpenButtonOf(w);
        if (installing) {
            if (progress) progress->SetValue(0);
            if (open) {
                open->SetWindowText(L"安装中");
                open->SetVisible(true, true);
                open->EnableWindow(false, true);
                // Disabling the item is also what makes OnItemHover and OnItemLeave leave the
                // button alone until the installer ends.
                w->EnableWindow(false, true);
            }
            continue;
        }
        if (open) {
            open->SetVisible(false, true);
            open->EnableWindow(true, true);
            // Undoes the lock of the installing state; without it the item would stay disabled and
            // hovering would no longer show its button.
            w->EnableWindow(true, true);
        }
        if (progress) progress->SetValue(done ? 0 : percent);
    }
}

bool ToolboxHandler::HandleEvent(SOUI::EventArgs* evt)
{
    SOUI::SWindow* sender = Sender(evt);
    if (!sender || !pageRoot_ || !sender->IsDescendantOf(pageRoot_)) return false;
    return false;
}
