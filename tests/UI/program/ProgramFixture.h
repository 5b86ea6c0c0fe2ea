// The whole program in the test's own process: RunProgram with a scratch
// environment (a program folder with copies of the stand-ins and tools, a
// data folder with a config.ini, scratch registry roots, unique instance
// names). A driver on the UI thread runs the test's steps inside the
// program's message loop; the modal dialogs that the program opens are
// answered by a table of the test.
#pragma once

#include "UI/startup/ProgramEnvironment.h"
#include "tests/fakes/StandinFolder.h"
#include "tests/fakes/TestScratch.h"
#include "tests/fakes/FakeNetsh.h"

#include "kit/host/ModalDialogHook.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace program_test {

struct SeenDialog {
    std::wstring layout;
    std::vector<std::wstring> texts;
    INT_PTR result = 0;
};

// What a test does with a dialog: press a control, end with a code, or
// run its own check and then press or end.
struct DialogAnswer {
    std::wstring layout;
    std::wstring press;  // a control name; empty: end with `code`
    INT_PTR code = 0;
    std::function<void(SOUI::ModalDialog&)> inspect;
    // When set, it alone answers: asked once the dialog is up and then every
    // tick while it is the topmost dialog, until it returns false. The
    // dialog stays open meanwhile, and the run's steps go on.
    std::function<bool(SOUI::ModalDialog&)> handle;
};

class ProgramFixture : public testing::Test, public SOUI::IModalDialogObserver {
protected:
    void SetUp() override;
    void TearDown() override;

    // The scratch environment; tests change it before Run.
    ProgramEnvironment env_;
    // One step per tick of the driver until it returns true. The run ends
    // when the program does (the last step usually closes or quits it); a
    // program still running at the bound fails the test and is quit.
    using Step = std::function<bool()>;
    int Run(const std::wstring& commandLine, std::vector<Step> steps, unsigned boundMs = 30000);

    // Answers, first match by layout; unanswered dialogs are closed with 2.
    std::vector<DialogAnswer> answers_;
    std::vector<SeenDialog> seen_;
    std::vector<std::wstring> systemBoxes_;
    std::vector<std::wstring> opened_;
    bool timedOut_ = false;

    // Runs `action` from the message loop on a later tick, outside any step,
    // so that a modal dialog it opens lets the steps go on beneath it.
    void Defer(std::function<void()> action);

    void WriteServerIni(const std::string& lines);
    // The account stand-in's [Local] section (its login modes).
    void WriteLocalIni(const std::string& lines);
    // The account stand-in's lines of events, customer-service calls and
    // logouts.
    std::vector<std::string> AccountEvents() const;
    // A "/success" start registers into scratch places only: the scratch
    // roots, folders of this test, the fake netsh, no wait for a desktop.
    void UseScratchFirstStart();
    std::vector<std::string> AnimationLines() const;
    std::vector<nlohmann::json> StandinLog(const wchar_t* name) const;
    bool SawDialog(const std::wstring& layout) const;
    const SeenDialog* LastDialog(const std::wstring& layout) const;
    std::string ProgramLog() const;

    // The installation: the program folder inside a root of its own, which
    // also holds the folders "x64" and "x86" beside it.
    ov_test::ScratchDir install_{L"install"};
    ov_test::ScratchDir program_{install_, L"program"};
    ov_test::ScratchDir data_{L"data"};
    ov_test::ScratchRegistryKey machine_{L"hklm"};
    ov_test::ScratchRegistryKey user_{L"hkcu"};
    ov_test::StandinFolder standins_;
    ov_test::ScratchDir firstStartRoot_{L"firststart"};
    ov_test::FakeNetsh netsh_;

    bool OnModalDialog(SOUI::ModalDialog& dialog) override;
    void OnModalDialogEnded(const SOUI::ModalDialogInfo& info, INT_PTR result) override;

private:
    std::vector<Step> steps_;
    std::vector<std::function<void()>> deferred_;
    std::vector<HWND> answering_;  // dialogs whose handler asked to be asked again
    size_t step_ = 0;
    int runs_ = 0;  // Run calls of this test, for the watchdog's note
    DWORD deadline_ = 0;
    void NoteStep() const;
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
    static ProgramFixture* current_;
};

// Texts joined by "|".
std::wstring Joined(const std::vector<std::wstring>& texts);

}  // namespace program_test
