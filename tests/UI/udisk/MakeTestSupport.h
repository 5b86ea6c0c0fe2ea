// What the boot-drive make tests share: a stick with a WinPE and a data
// partition on the virtual disk system, hanging in a device tree as the
// scan finds it, with the letters P (WinPE) and D (data); a local work
// folder on W; each of the three letters a folder through the path seam,
// which the fake tools read too. The installation, the downloads in the
// work folder as the download step leaves them, the fake 7z or dism, and a
// host that records what the make shows.
#pragma once

#include "UI/udisk/UDiskMakeTask.h"
#include "app/ProgramClock.h"
#include "app/TaskScheduler.h"
#include "disk/RemovableDrives.h"
#include "tests/UI/winpe/WinPeTestSupport.h"
#include "tests/disk/VirtualDeviceTree.h"
#include "tests/disk/VirtualDisk.h"
#include "tests/fakes/DriveLetterFolders.h"
#include "tests/fakes/FakeTools.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace udisk_test {

// What the make showed, one text per call, in order: "status:<text>",
// "failure:<reason>", "missing", "finish", "common:<text>".
class RecordingMakeHost : public udisk_make::IUDiskMakeHost {
public:
    bool IsSelectedDrivePresent() override;
    void ShowStatus(udisk_make::MakeStatus status) override;
    void ShowFailure(udisk_make::MakeFailure failure) override;
    void ShowDriveMissing() override;
    void ShowFinish() override;
    void ShowCommonError(const std::wstring& text) override;

    std::vector<std::wstring> Events() const;
    // The result: the last event that is no status ("" when none).
    std::wstring Result() const;
    std::vector<std::wstring> Statuses() const;
    int PresenceChecks() const { return checks_; }

    // The real check of the drive, for the stick's record and letters.
    std::function<bool()> check;
    // Runs right before presence check number N (1-based) asks the scan.
    int changeBeforeCheck = 0;
    std::function<void()> change;
    // The run's task context (set by RunMake), for a change that cancels.
    std::shared_ptr<task_scheduler::Context> context;
    // The status (its text) whose showing cancels the run, as a close of the
    // program would while that step runs.
    std::wstring cancelOnStatus;

private:
    void Add(const std::wstring& event);
    mutable std::mutex lock_;
    std::vector<std::wstring> events_;
    int checks_ = 0;
};

inline constexpr uint64_t kStickBytes = 64ULL << 20;
inline constexpr uint64_t kPeOffset = 2048ULL * 512;
inline constexpr uint64_t kPeSectors = 40960;
inline constexpr uint64_t kDataOffset = kPeOffset + kPeSectors * 512;
inline constexpr char kImageMd5[] = "0123456789ABCDEF0123456789ABCDEF";

struct MakeEnvironment {
    MakeEnvironment();
    ~MakeEnvironment();

    // The stick's record as the drive page bound it.
    RemovableDriveInfo chosen;
    udisk_make::UDiskMakeInput Input() const;

    // The fake tools' map: "map:X:=<folder>" for the three letters.
    std::string ToolMap() const;
    // The drive's folders: "D:\..." as the test sees them.
    std::wstring Real(const std::wstring& drivePath) const { return letters.Real(drivePath); }

    // The downloads, as the download step leaves them: the WinPE package
    // (an archive holding pe\winpe.wim and `extraPackage`), the patches,
    // the drivers and an image of `imageBytes` bytes.
    void LayOutWork(const std::vector<zip_archive::Entry>& wimExtra = {}, bool withWim = true);
    std::wstring WorkPath(const std::wstring& rest) const;

    // Another removable disk for the swaps: disk 2 with its own serial.
    void AddOtherStick();
    void PullStick();
    void SwapStick();
    void MoveDataLetterToOtherDisk();
    std::string OtherDiskHash() const;

    SelectedSystemImageInfo image;
    int64_t imageBytes = 300000;
    std::string oldScript;

    disktest::VirtualDiskSystem disks;
    disktest::VirtualDeviceTree tree;
    std::unique_ptr<disktest::TempImage> stick;
    std::unique_ptr<disktest::TempImage> other;
    winpe_test::Installation install;
    ov_test::FakeSystemFolders sys{install.ProgramFolder()};
    ov_test::DriveLetterFolders letters{L"DPW"};
    std::vector<DWORD> waits;

private:
    std::unique_ptr<class Scopes> scopes_;
};

// A Windows 7 x64 image (patches and Windows 7 drivers).
SelectedSystemImageInfo Win7Image(int64_t size);

// Runs one make on a fresh pool with the test's clock; returns its host.
struct MakeResult {
    std::shared_ptr<RecordingMakeHost> host;
    std::wstring marker;
    int32_t stagePercent = 0;
    int32_t copyPercent = 0;
};
MakeResult RunMake(MakeEnvironment& env, const std::function<void(RecordingMakeHost&)>& prepare = {},
                   const std::optional<udisk_make::UDiskMakeInput>& input = std::nullopt);

}  // namespace udisk_test
