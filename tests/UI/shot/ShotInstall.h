// The program as an installation leaves it, for the screenshot programs that
// run the whole program inside their own process.
#pragma once

#include "UI/startup/ProgramEnvironment.h"
#include "kit/host/ModalDialogHook.h"
#include "tests/fakes/TestScratch.h"

#include <string>

namespace shot {

// The stand-in DLLs of the build folder and the fake helper programs beside
// the program, and an empty config.ini in the data folder.
void InstallProgram(const ov_test::ScratchDir& program, const ov_test::ScratchDir& data);

// A vip_server.ini whose download values are the emulator fixture's.
std::string VipServerIniWithFixtureDownloads();

// The environment that runs the installed program: its settings from the
// program folder's service.ini (written before this is called), mutex, window
// and pipe names of its own made from `tag`, no browser opened and no network
// adapter found. The tool folders are the caller's to set.
ProgramEnvironment InstalledEnvironment(const ov_test::ScratchDir& program, const ov_test::ScratchDir& data,
                                        const ov_test::ScratchDir& temp, const ov_test::ScratchRegistryKey& machine,
                                        const ov_test::ScratchRegistryKey& user, const std::wstring& tag);

// Answers the boxes the start-up shows (the welcome dialog and system boxes)
// so that the screenshot programs reach the main window.
class WelcomeAnswer : public SOUI::IModalDialogObserver {
public:
    bool OnModalDialog(SOUI::ModalDialog& dialog) override;
    void OnModalDialogEnded(const SOUI::ModalDialogInfo&, INT_PTR) override {}
};

}  // namespace shot
