/*
 * Runs the whole program inside the test process and drives it from its own message loop. Run
 * starts a timer and calls RunProgram, which returns only when the program ends; meanwhile Tick
 * performs deferred actions and tries the current step until it returns true. Modal dialogs arrive
 * at OnModalDialog, which records them in seen_ and answers them from answers_. Whatever a test
 * changes in env_ must be set after SetUp and before Run, unless the program reads it through a
 * callback or pointer.
 */
#include "tests/UI/program/ProgramFixture.h"

#include "UI/modules/AccountModule.h"
#include "app/GlobalParamsMgr.h"
#include "app/Log.h"
#include "app/PathUtil.h"
#include "UI/startup/ProgramStartup.h"
#include "app/StringUtil.h"
#include "tests/fakes/ToolCopy.h"
#include "tests/harness/TestProgress.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace program_test {

// A timer callback gets no user pointer, so this leads Tick to the fixture. It is null outside
// Run, and only one run can be under way.
ProgramFixture* ProgramFixture::current_ = nullptr;

std::wstring Joined(const std::vector<std::wstring>& texts)
{
    // The texts "a" and "b" give "a|b"; empty texts at the front leave no bar.
    std::wstring out;
    for (const auto& t : texts) out += (out.empty() ? L"" : L"|") + t;
    return out;
}

namespace {

void CopyInto(const std::wstring& from, const std::wstring& folder, const std::wstring& name)
{
    ASSERT_TRUE(CopyFileW(from.c_str(), (folder + L"\\" + name).c_str(), FALSE)) << ov_test::ToUtf8(from);
}

std::string ReadAll(const std::wstring& path)
{
    // A file that cannot be opened gives an empty string, so a log not yet written reads as one
    // without lines.
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

void ProgramFixture::SetUp()
{
    // Each run logs into its own program folder; the account module is made
    // afresh by every run.
    ResetLogRegistryForTests();
    std::wstring bin;
    ASSERT_TRUE(GetModuleDir(bin));
    // The folder and the name are joined without a separator, so bin has to end in a backslash.
    for (const wchar_t* dll : {L"adv.dll", L"catchhelper.dll", L"KrHotPlug.dll", L"dk.dll"})
        CopyInto(bin + dll, program_.Path(), dll);
    for (const wchar_t* exe : {L"KrSetupLoading.exe", L"KrUp.exe"})
        CopyInto(ov_test::BuiltFakePath(exe), program_.Path(), exe);
    ASSERT_TRUE(ov_test::WriteFileBytes(data_.Join(L"config.ini"), ""));
    WriteServerIni("");

    env_.module = GetModuleHandleW(nullptr);
    env_.programFolder = program_.Path();
    env_.dataFolder = data_.Path();
    env_.localMachine = machine_.Handle();
    env_.currentUser = user_.Handle();
    env_.toolFolders = tool_locator::MakeToolFolders(L"", program_.Path());
    // One unique name feeds the mutex, title, pipe and job, which keeps this run apart from
    // another copy of the program on the same machine.
    const std::wstring unique = ov_test::UniqueName(L"ovprog");
    env_.mutexName = L"MUTEX_" + unique;
    env_.windowClass = L"MainClsOVSysRefit";
    env_.windowTitle = L"Osvin一键系统重装(联运版) " + unique;
    env_.loading.pipeName = L"\\\\.\\pipe\\" + unique;
    env_.loading.jobName = unique + L"Loading";
    // The animation's lines are checked, so a slow start on a busy machine
    // must not run out its hello budget: here only a hang reaches it (the
    // budget itself is tested on its own).
    env_.loading.helloBudgetMs = 60000;
    env_.cacheRoots = {};
    env_.enumNetworkAdapters = [](std::vector<NetAdapterInfo>& adapters) {
        NetAdapterInfo adapter;
        adapter.description = L"Loopback Ethernet";
        adapter.hardwareIds = {L"PCI\\VEN_8086&DEV_100E"};
        adapters.push_back(adapter);
        return 0u;
    };
    env_.urlOpener = [this](HWND, const std::wstring& url) {
        opened_.push_back(url);
        return true;
    };
    env_.stopDownloadEngine = nullptr;
    SOUI::SetModalDialogObserverForTesting(this);
}

void ProgramFixture::TearDown()
{
    // The observer is a plain pointer to this fixture and must be withdrawn before the fixture is
    // destroyed.
    SOUI::SetModalDialogObserverForTesting(nullptr);
    CAccountModule::ResetForTests();
    ResetLogRegistryForTests();
}

void ProgramFixture::Defer(std::function<void()> action)
{
    // For actions that open a dialog: run inside a step, they would block all further steps until
    // the dialog closed.
    deferred_.push_back(std::move(action));
}

void ProgramFixture::WriteLocalIni(const std::string& lines)
{
    ASSERT_TRUE(ov_test::WriteFileBytes(data_.Join(L"vip_local.ini"), "[Local]\r\n" + lines));
}

std::vector<std::string> ProgramFixture::AccountEvents() const
{
    std::vector<std::string> lines;
    std::istringstream in(ReadAll(data_.Join(L"vip_events.log")));
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

void ProgramFixture::UseScratchFirstStart()
{
    // SetUp does not do this; a test that wants the first-start work kept to scratch folders and
    // keys calls it before Run.
    FirstStartEnvironment& first = env_.firstStart;
    first.programFolder = program_.Path();
    first.configIniPath = data_.Join(L"config.ini");
    first.localMachine = machine_.Handle();
    first.classesRoot = machine_.Handle();
    first.currentUser = user_.Handle();
    first.buildNumber = 19045;
    for (const wchar_t* dir : {L"Desktop", L"Programs"}) CreateDirectoryW(firstStartRoot_.Join(dir).c_str(), nullptr);
    first.commonDesktopFolder = firstStartRoot_.Join(L"Desktop\\");
    first.commonProgramsFolder = firstStartRoot_.Join(L"Programs\\");
    first.leftoverFolders = {};
    first.netsh.exePath = netsh_.ExePath();
    first.netsh.timeoutMs = 30000;
    first.desktop.timeoutMs = 0;
}

void ProgramFixture::WriteServerIni(const std::string& lines)
{
    ASSERT_TRUE(ov_test::WriteFileBytes(data_.Join(L"vip_server.ini"), "[Server]\r\n" + lines));
}

int ProgramFixture::Run(const std::wstring& commandLine, std::vector<Step> steps, unsigned boundMs)
{
    // Each run, also a second one in a test, initialises the account module
    // afresh, as a new process does.
    CAccountModule::ResetForTests();
    steps_ = std::move(steps);
    step_ = 0;
    ++runs_;
    NoteStep();
    timedOut_ = false;
    deadline_ = GetTickCount() + boundMs;
    current_ = this;
    // Without a window, the timer's messages go to this thread's queue, so a modal dialog's loop
    // dispatches Tick as well.
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, &ProgramFixture::Tick);
    const int code = RunProgram(env_, commandLine);
    KillTimer(nullptr, timer);
    current_ = nullptr;
    return code;
}

void CALLBACK ProgramFixture::Tick(HWND, UINT, UINT_PTR, DWORD)
{
    ProgramFixture* self = current_;
    if (!self) return;
    // The signed difference survives the tick counter's wrap: at 0xFFFFFFF0 with a deadline of
    // 0x10 it is -32, not yet due.
    if (static_cast<int>(GetTickCount() - self->deadline_) > 0) {
        if (!self->timedOut_) {
            self->timedOut_ = true;
            ADD_FAILURE() << "the run did not finish its steps in time; at step " << self->step_;
        }
        // The failure is reported once, but the quit is posted on every later tick, in case a
        // nested loop took the earlier one.
        PostQuitMessage(0);
        return;
    }
    // A step may open a modal dialog, whose loop ticks again meanwhile.
    static bool inStep = false;
    if (!inStep && !self->deferred_.empty()) {
        // The action leaves the queue before it runs, since a dialog it opens ticks again and
        // would otherwise start it a second time.
        std::function<void()> action = std::move(self->deferred_.front());
        self->deferred_.erase(self->deferred_.begin());
        action();
        return;
    }
    if (inStep || self->step_ >= self->steps_.size()) return;
    inStep = true;
    // A step that returns false is repeated on a later tick, so one with side effects should
    // return true at once.
    if (self->steps_[self->step_]()) {
        ++self->step_;
        self->NoteStep();
    }
    inStep = false;
}

void ProgramFixture::NoteStep() const
{
    char note[96];
    if (step_ < steps_.size())
        wsprintfA(note, "run %d of the program, waiting at step %u", runs_, static_cast<unsigned>(step_));
    else
        wsprintfA(note, "run %d of the program, past its last step", runs_);
    ov_test::NoteTestProgress(note);
}

bool ProgramFixture::OnModalDialog(SOUI::ModalDialog& dialog)
{
    // Returning true asks to be called again for the same dialog; false means it has been
    // answered.
    const SOUI::ModalDialogInfo& info = dialog.Info();
    if (info.systemBox) {
        systemBoxes_.push_back(Joined(dialog.Texts()));
        dialog.End(IDOK);
        return false;
    }
    const auto asking = std::find(answering_.begin(), answering_.end(), info.hwnd);
    // Only the first call for a window is recorded, so a handler that waits for loading still
    // leaves one entry. Its result stays 0 until the dialog ends.
    if (asking == answering_.end()) seen_.push_back({info.layout, dialog.Texts(), 0});
    // The first answer with a matching layout wins; to change an answer, remove the old one rather
    // than append.
    for (const DialogAnswer& answer : answers_) {
        if (answer.layout != info.layout) continue;
        if (answer.handle) {
            const bool again = answer.handle(dialog);
            if (again && asking == answering_.end()) answering_.push_back(info.hwnd);
            if (!again && asking != answering_.end()) answering_.erase(asking);
            return again;
        }
        if (answer.inspect) answer.inspect(dialog);
        if (!answer.press.empty())
            dialog.Press(answer.press);
        else
            dialog.End(answer.code);
        return false;
    }
    // A dialog nobody prepared for is ended too, so it cannot hold up the run; the test can find
    // it in seen_.
    dialog.End(2);
    return false;
}

void ProgramFixture::OnModalDialogEnded(const SOUI::ModalDialogInfo& info, INT_PTR result)
{
    // Window handles can be reused, so a stale one would keep a later dialog out of seen_.
    answering_.erase(std::remove(answering_.begin(), answering_.end(), info.hwnd), answering_.end());
    // The same layout may have been opened before; the search from the back gives the result to
    // the newest entry.
    for (auto it = seen_.rbegin(); it != seen_.rend(); ++it)
        if (it->layout == info.layout) {
            it->result = result;
            break;
        }
}

std::vector<std::string> ProgramFixture::AnimationLines() const
{
    std::vector<std::string> lines;
    std::istringstream in(ReadAll(program_.Join(L"KrSetupLoading.calls.log")));
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        // With exceptions off, a broken or half-written line parses to a discarded value, which
        // the next check skips.
        const auto entry = nlohmann::json::parse(line, nullptr, false);
        if (entry.is_object() && entry.contains("line")) lines.push_back(entry["line"]);
    }
    return lines;
}

std::vector<nlohmann::json> ProgramFixture::StandinLog(const wchar_t* name) const
{
    std::vector<nlohmann::json> entries;
    // Unparsable lines are kept as discarded values, so the entries match the log line by line.
    for (const std::string& line : standins_.LogLines(name))
        entries.push_back(nlohmann::json::parse(line, nullptr, false));
    return entries;
}

bool ProgramFixture::SawDialog(const std::wstring& layout) const
{
    return LastDialog(layout) != nullptr;
}

const SeenDialog* ProgramFixture::LastDialog(const std::wstring& layout) const
{
    // The pointer goes into seen_ and may dangle once another dialog is recorded; use it at once.
    for (auto it = seen_.rbegin(); it != seen_.rend(); ++it)
        if (it->layout == layout) return &*it;
    return nullptr;
}

std::string ProgramFixture::ProgramLog() const
{
    // Lines still buffered in the logger would be missing from the file without this flush.
    FlushDefaultLogger();
    return ReadAll(program_.Join(L"logs\\OVLog.log"));
}

}  // namespace program_test
