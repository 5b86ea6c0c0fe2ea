// The program's whole life: start-up in a fixed order, the main window's
// message loop, and shutdown in reverse. wWinMain builds the Windows
// environment and calls RunProgram; tests call it with a scratch one.
//
// Notes (ends of a run):
//  - EXIT POINT registration: a "/success" start while another instance
//    runs returns 0 before anything else.
//  - EXIT POINT second instance: the running instance's window comes to the
//    front; shutdown, 0.
//  - EXIT POINT incomplete: the re-download box; shutdown, 0.
//  - EXIT POINT engine: the environment's last step, the download engine's
//    shutdown, ends the process with 0; only when it returns does RunProgram
//    return the message loop's result.
#pragma once

#include "UI/startup/ProgramEnvironment.h"
#include "app/FileUtil.h"

#include <string>

class CSetupLoading;

int RunProgram(const ProgramEnvironment& env, const std::wstring& commandLine);

// The free bytes of a drive root as the disk layer's seam reports them; the
// source that start-up gives GetDriveFreeBytes (app/FileUtil.h), which may
// not reach the disk layer itself.
DriveFreeBytes DiskSystemFreeBytes(const std::wstring& root);

// The start-up animation of the run in progress (the default one outside a
// run).
CSetupLoading& ProgramAnimation();
