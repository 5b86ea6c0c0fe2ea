/*
 * Builds a virtual stick, runs one make against it and records what the make shows. The
 * environment's constructor writes the partition table, plugs the stick in, installs the virtual
 * disks, device tree and clock, and only then scans for the drive record that the presence checks
 * are given. A test can fill the work folder, change the disks before or during the run, and read
 * the outcome from the returned host. The environment has to outlive the run, because the clock
 * writes into its waits and the disks belong to it.
 */
#include "tests/UI/udisk/MakeTestSupport.h"

#include "UI/udisk/UDiskDriveCheck.h"
#include "app/StringUtil.h"
#include "tests/disk/ImageBuilders.h"
#include "tests/disk/StickFixture.h"

#include <gtest/gtest.h>

namespace udisk_test {

using udisk_make::MakeFailure;
using udisk_make::MakeStatus;

bool RecordingMakeHost::IsSelectedDrivePresent()
{
    int n = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        n = ++checks_;
    }
    // Runs with lock_ released: the mutex is not recursive, so a change that reads Events() under
    // it would deadlock. Counting starts at 1, so the default changeBeforeCheck of 0 matches no
    // check.
    if (n == changeBeforeCheck && change) change();
    return check ? check() : true;
}

void RecordingMakeHost::ShowStatus(MakeStatus status)
{
    Add(std::wstring(L"status:") + udisk_make::MakeStatusText(status));
    // The status is recorded before the cancel is set, so the cancelling status still appears in
    // Events(). A non-empty cancelOnStatus needs context to be set, as it is dereferenced here.
    if (!cancelOnStatus.empty() && cancelOnStatus == udisk_make::MakeStatusText(status)) context->cancel = 1;
}

void RecordingMakeHost::ShowFailure(MakeFailure failure)
{
    Add(std::wstring(L"failure:") + udisk_make::MakeFailureText(failure));
}

void RecordingMakeHost::ShowDriveMissing()
{
    Add(L"missing");
}

void RecordingMakeHost::ShowFinish()
{
    Add(L"finish");
}

void RecordingMakeHost::ShowCommonError(const std::wstring& text)
{
    Add(L"common:" + text);
}

void RecordingMakeHost::Add(const std::wstring& event)
{
    std::lock_guard<std::mutex> guard(lock_);
    events_.push_back(event);
}

std::vector<std::wstring> RecordingMakeHost::Events() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return events_;
}

std::wstring RecordingMakeHost::Result() const
{
    std::wstring result;
    // Walks a copy taken under the lock, so events added meanwhile are not seen. Each later event
    // that lacks the prefix overwrites the earlier one: "status:a", "missing", "status:b" gives
    // "missing".
    for (const std::wstring& e : Events())
        if (e.rfind(L"status:", 0) != 0) result = e;
    return result;
}

std::vector<std::wstring> RecordingMakeHost::Statuses() const
{
    std::vector<std::wstring> statuses;
    for (const std::wstring& e : Events())
        if (e.rfind(L"status:", 0) == 0) statuses.push_back(e.substr(7));
    return statuses;
}

// Stands outside the unnamed namespace because the header's forward declaration names this same
// class in udisk_test.
class Scopes {
public:
    Scopes(MakeEnvironment& env) : disks_(&env.disks), tree_(&env.tree)
    {
        // Waits are recorded instead of slept, under a mutex because the make also has pool
        // threads. The lambda holds this object and the environment by reference, so it must be
        // uninstalled before either goes.
        previousClock_ = SetProgramClock({[&env, this](DWORD ms) {
            std::lock_guard<std::mutex> guard(waitLock_);
            env.waits.push_back(ms);
        }});
        env.letters.Install();
    }
    // The destructor body runs before the members are destroyed, so the clock is put back while
    // waitLock_ still exists.
    ~Scopes() { SetProgramClock(previousClock_); }

private:
    disktest::ScopedDiskSystem disks_;
    disktest::ScopedDeviceTree tree_;
    ProgramClock previousClock_;
    std::mutex waitLock_;
};

namespace {

constexpr char kOtherInstanceId[] = "USBSTOR\\DISK&VEN_OVTEST&PROD_STICK&REV_1.00\\OTHER0000001&0";
constexpr char kOtherUsbId[] = "USB\\VID_0781&PID_5567\\OTHER0000001";
constexpr char kSwappedInstanceId[] = "USBSTOR\\DISK&VEN_OVTEST&PROD_STICK&REV_1.00\\SWAPPED00001&0";
constexpr char kSwappedUsbId[] = "USB\\VID_0781&PID_5567\\SWAPPED00001";

void HangDevice(disktest::VirtualDeviceTree& tree, const char* usbId, const char* instanceId, ULONG port)
{
    tree.AddNode(usbId, disktest::kStickHubNode, port);
    // The list holds the first stick's USB id as well as the new one, so both devices stand under
    // the service.
    tree.AddServiceIds("USBSTOR", {disktest::kStickUsbId, usbId});
    disktest::VirtualDiskDevice d;
    d.instanceId = instanceId;
    d.parentId = usbId;
    d.enumerator = "USBSTOR";
    d.hardwareId = "USBSTOR\\DiskOVTEST__Stick___________1.00";
    d.friendlyName = L"OVTEST Stick USB Device";
    tree.AddDiskDevice(d);
}

std::string Fnv(const std::vector<uint8_t>& bytes)
{
    // The multiplication wraps modulo 2^64, and each byte's effect depends on its position, so
    // moved bytes change the hash too. The result serves only for comparing two readings of the
    // same disk.
    uint64_t h = 1469598103934665603ULL;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ULL;
    return std::to_string(h);
}

}  // namespace

SelectedSystemImageInfo Win7Image(int64_t size)
{
    // Fields not set below keep their values from the Windows 10 image.
    SelectedSystemImageInfo image = winpe_test::Win10Image();
    image.system_val = "win7";
    image.system_name = "Windows 7";
    image.mirror.mirror_val = "win7-sp1-ultimate";
    image.mirror.mirror_name = "旗舰版";
    image.mirror.mirror_index = 4;
    image.mirror.mirror_suffix = "esd";
    // A fixed text, not computed from the image's bytes; LayOutWork builds the image's file name
    // from the same constant.
    image.mirror.mirror_md5 = kImageMd5;
    image.mirror.mirror_size = size;
    image.mirror.mirror_version = 7601;
    return image;
}

MakeEnvironment::MakeEnvironment()
{
    stick = std::make_unique<disktest::TempImage>(kStickBytes, L"stick");
    // The data partition takes the rest of the stick: 64 MiB less 21 MiB is 43 MiB, or 88064
    // sectors. Starting at sector 43008, it ends exactly at sector 131072, the stick's end.
    const uint32_t dataSectors = static_cast<uint32_t>((kStickBytes - kDataOffset) / 512);
    disktest::WriteMbr(*stick, 0x4F565354,
                       {{0xEF, static_cast<uint32_t>(kPeOffset / 512), static_cast<uint32_t>(kPeSectors), false},
                        {0x0C, static_cast<uint32_t>(kDataOffset / 512), dataSectors, true}});
    disktest::VirtualDiskOptions options;
    options.imagePath = stick->path();
    disktest::PlugStick(disks, tree, 1, options);
    disks.AssignLetter('P', 1, kPeOffset);
    disks.AssignLetter('D', 1, kDataOffset);
    image = Win7Image(imageBytes);
    // Must come before the scan below, which would otherwise not see the virtual disks. As the
    // last member, scopes_ is destroyed first, while the disks, tree and waits it refers to still
    // exist.
    scopes_ = std::make_unique<Scopes>(*this);

    std::vector<RemovableDriveInfo> drives;
    EnumRemovableDrives(drives);
    EXPECT_EQ(drives.size(), 1u);
    if (!drives.empty()) chosen = drives[0];
}

// Defined here because destroying the unique_ptr needs the complete Scopes, which the header only
// declares.
MakeEnvironment::~MakeEnvironment() = default;

std::string MakeEnvironment::ToolMap() const
{
    return path_seam::FormatDriveFolders(letters.Map());
}

std::wstring MakeEnvironment::WorkPath(const std::wstring& rest) const
{
    // An empty rest gives the work folder itself, without a trailing backslash.
    return Real(L"W:\\$$OVSysRefitTeluroLy$$" + (rest.empty() ? std::wstring() : L"\\" + rest));
}

void MakeEnvironment::LayOutWork(const std::vector<zip_archive::Entry>& wimExtra, bool withWim)
{
    // The empty name comes first: CreateDirectoryW makes one level only, so the subfolders need
    // their parent.
    for (const wchar_t* folder : {L"", L"pe", L"image", L"upgrades", L"driver"})
        CreateDirectoryW(WorkPath(folder).c_str(), nullptr);
    std::vector<zip_archive::Entry> extra = wimExtra;
    if (!oldScript.empty()) extra.push_back({"Windows/System32/pecmd.ini", oldScript});
    std::vector<zip_archive::Entry> package = {{"bootmgr", "the boot manager"}, {"boot/", {}}, {"boot/bcd", "bcd"}};
    if (withWim) {
        package.push_back({"pe/", {}});
        package.push_back({"pe/winpe.wim", winpe_test::WinPeImage(extra)});
    }
    EXPECT_TRUE(ov_test::WriteFileBytes(WorkPath(L"pe\\OVWinPE_v2.3_udisk.7z"), zip_archive::WriteArchive(package)));
    for (const wchar_t* patch :
         {L"KB4490628-x64.msu", L"KB4474419-x64.msu", L"KB2990941-x64.msu", L"KB3087873-x64.msu"})
        EXPECT_TRUE(ov_test::WriteFileBytes(WorkPath(std::wstring(L"upgrades\\") + patch), ov_test::ToUtf8(patch)));
    EXPECT_TRUE(ov_test::WriteFileBytes(WorkPath(L"driver\\Devices_Win7x64_db.db"), "driver db"));
    EXPECT_TRUE(ov_test::WriteFileBytes(WorkPath(L"driver\\Devices_Win7x64_7z.7z"), "driver archive"));
    // Rebuilt because imageBytes may have changed since construction; set it before this call so
    // that the recorded size and the written file agree. Other edits made to image earlier are
    // lost.
    image = Win7Image(imageBytes);
    std::string bytes(static_cast<size_t>(imageBytes), '\0');
    // Bytes run 7, 38, 69 and so on modulo 256, so the content repeats only every 256 bytes.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + 7);
    EXPECT_TRUE(ov_test::WriteFileBytes(WorkPath(L"image\\" + Utf8ToWide(std::string(kImageMd5) + ".esd")), bytes));
}

udisk_make::UDiskMakeInput MakeEnvironment::Input() const
{
    udisk_make::UDiskMakeInput in;
    in.image = image;
    // Keys and file names differ in places, such as the v3 in a key. Apart from boot.zip, the file
    // names must match those LayOutWork writes.
    for (const auto& [name, file] : std::map<std::string, std::string>{
             {"boot", "boot.zip"},
             {"OVWinPE_v2.3_udisk", "OVWinPE_v2.3_udisk.7z"},
             {"win7-fix-KB4490628-x64", "KB4490628-x64.msu"},
             {"win7-fix-KB4474419-v3-x64", "KB4474419-x64.msu"},
             {"Windows6.1-KB2990941-v3-x64", "KB2990941-x64.msu"},
             {"Windows6.1-KB3087873-v2-x64", "KB3087873-x64.msu"},
             {"Devices_Win7x64_db", "Devices_Win7x64_db.db"},
             {"Devices_Win7x64_7z", "Devices_Win7x64_7z.7z"},
         }) {
        RenewResourceInfo info;
        info.name = name;
        info.file_name = file;
        in.resources[name] = info;
    }
    in.dataRoot = L"D:\\$$OVSysRefitTeluroLy$$";
    in.peRoot = L"P:\\";
    in.workFolder = L"W:\\$$OVSysRefitTeluroLy$$";
    in.installation = install.Pe();
    return in;
}

void MakeEnvironment::AddOtherStick()
{
    other = std::make_unique<disktest::TempImage>(32ULL << 20, L"other");
    // 2048 + 63488 = 65536 sectors, the whole 32 MiB. The pattern below goes to 1 MiB, the
    // partition's first bytes, so that overwriting them shows in OtherDiskHash.
    disktest::WriteMbr(*other, 0x11223344, {{0x0C, 2048, 63488, true}});
    std::vector<uint8_t> pattern(4096);
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 13 + 1);
    other->Write(1 << 20, pattern.data(), pattern.size());
    disktest::VirtualDiskOptions options;
    options.imagePath = other->path();
    options.serial = "OTHER0000001";
    options.instanceId = kOtherInstanceId;
    disks.AddDisk(2, options);
    HangDevice(tree, kOtherUsbId, kOtherInstanceId, 4);
}

void MakeEnvironment::PullStick()
{
    disks.RemoveDisk(1);
}

void MakeEnvironment::SwapStick()
{
    disktest::VirtualDiskOptions options;
    // Same disk number and same contents; only the serial and device ids differ, so the swap can
    // be told by identity alone.
    options.imagePath = stick->path();
    options.serial = "SWAPPED00001";
    options.instanceId = kSwappedInstanceId;
    HangDevice(tree, kSwappedUsbId, kSwappedInstanceId, 5);
    disks.ReplaceDisk(1, options);
}

void MakeEnvironment::MoveDataLetterToOtherDisk()
{
    // Needs AddOtherStick first, as disk 2 is created there; the offset is the start of its
    // partition.
    disks.AssignLetter('D', 2, 2048ULL * 512);
}

std::string MakeEnvironment::OtherDiskHash() const
{
    // Without a second stick both readings are empty and compare equal, so a test of untouched
    // bytes needs AddOtherStick.
    return other ? Fnv(other->ReadAll()) : std::string();
}

MakeResult RunMake(MakeEnvironment& env, const std::function<void(RecordingMakeHost&)>& prepare,
                   const std::optional<udisk_make::UDiskMakeInput>& input)
{
    MakeResult result;
    result.host = std::make_shared<RecordingMakeHost>();
    const RemovableDriveInfo chosen = env.chosen;
    result.host->check = [chosen] { return IsSelectedDrivePresent(chosen, 'P', 'D'); };
    auto context = std::make_shared<task_scheduler::Context>();
    result.host->context = context;
    // Runs after check and context are set, so it can replace the check or capture the context to
    // cancel. It also precedes env.Input(), so changes it makes to the environment reach the
    // default input, but not the record already copied into chosen.
    if (prepare) prepare(*result.host);
    udisk_make::MakeProgress progress;
    task_scheduler::Scheduler pool(2);
    udisk_make::UDiskMakeTask task(*result.host, pool, input ? *input : env.Input(), progress);
    task.RunMakeTask(context);
    // The pool is shut down before the marker and the percentages are read.
    pool.Shutdown();
    result.marker = task.MarkerGuid();
    result.stagePercent = progress.stagePercent.load();
    result.copyPercent = progress.copyPercent.load();
    return result;
}

}  // namespace udisk_test
