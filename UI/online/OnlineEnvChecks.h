// The checks that decide whether this computer may be reinstalled online
// with the chosen image, in their fixed order; the first that fails ends
// the test. A wrong pass sends the user into a restart that fails, a wrong
// failure blocks a reinstall that would work.
//
//   1 not an ARM64 computer          8 the network probe answers
//   2 not an Apple computer          image rule A (Windows 7, or an "x86"
//   3 run as administrator             image; not for Windows 11):
//   4 system drive not BitLocker     9 the system disk is not GPT
//   5 system drive > 1 GiB free     10 (Windows 7) the processor runs it
//   6 the work folder (laid out)    image rule B (Windows 11):
//   7 dism.exe and bcdedit.exe      11 SSE4.2 for build 26100 or later
//                                   12 memory of 3.5 GiB or more
//                                   13 system drive of 48 GiB or more
//                                   14 x64, 2 cores and 1000 MHz or more
//
// A check that throws counts as failed, with its own cause and page; so a
// network probe that cannot be set up gives the no-network page. The facts
// come from the machine facts (app/probes/MachineFacts.h), the disk layer,
// the tool locator and the network probe.
#pragma once

#include "BLL/SystemImageCatalog.h"

#include <functional>
#include <optional>
#include <string>

struct EnvCheckFailure {
    int check = 0;           // 1 to 14
    std::wstring cause;      // "condition_cause" of the usage event
    std::wstring logText;    // written at error level
    int errorCode = 0;       // the online error page: 1, 2, 4, 5, 8 or 9
    std::wstring pageText;   // code 9: the page's text
    std::wstring driveSize;  // code 8: the system drive's size ("47.00GB")
};

// What code 8 shows as the size the system drive needs.
inline constexpr wchar_t kNeededSystemDriveText[] = L"49GB";

// Check 4: false only when the system partition's boot sector carries the
// BitLocker signature (an unreadable one passes).
bool TestSysDriveNotEncrypted();
// Check 5: the system drive's fixed-drive entry has more than 1 GiB free
// (the whole volume's figure); no fixed drives ("没有可用分区" logged) or
// no entry of that letter fail.
bool TestSysDriveFreeSpace();
// Check 7: dism.exe in System32 or SysWOW64 and bcdedit.exe in System32,
// asked of the tool locator.
bool TestNecessaryTools();

// Runs checks 1 to 14 (`workSpaceAvailable` is check 6, which lays out the
// folders); none when every check that applies passed. Each failure and
// each throw is logged.
std::optional<EnvCheckFailure> RunEnvironmentChecks(const SelectedSystemImageInfo& image,
                                                    const std::function<bool()>& workSpaceAvailable);
