// The whole program against the service emulator for the online tab's
// tests, with the machine behind its seams: the system disk (C: on a
// virtual disk, GPT or MBR, with or without a vendor partition and
// BitLocker, or with a layout nobody can read), the processor and the
// running Windows (machine facts a test changes between steps), the program
// clock that records its waits.
#pragma once

#include "tests/UI/program/ProgramFixture.h"

#include "app/ServiceSettings.h"
#include "disk/GptTypes.h"
#include "tests/disk/ImageBuilders.h"
#include "tests/disk/VirtualDisk.h"
#include "tests/fakes/RecordingClock.h"
#include "tests/service/TestService.h"

#include <winioctl.h>

#include <memory>
#include <mutex>
#include <string>

namespace online_test {

namespace svc = test_service;

// Puts the service emulator and a virtual system disk behind the program before a run. SetUp fills
// env_, which the base's Run hands to the program, with callbacks that read machine_ and with the
// address of disks_. UseSystemDisk and ChangeMachine can then alter the answers between steps
// while the program is running; the page shows a change only after it asks again, so tests press
// its refresh. TearDown puts the default service settings back for whatever test comes next.
class OnlineServiceFixture : public program_test::ProgramFixture {
protected:
    static constexpr uint64_t kMiB = 1ull << 20;
    // The partition entry, the boot sector and the drive letter's mapping all take this offset; if
    // one differed, C: would not lead to the partition described in the table.
    static constexpr uint64_t kSystemOffset = 2 * kMiB;

    // What the machine facts answer; a test changes it between steps.
    struct Machine {
        std::wstring caption = L"Windows 10 专业版";
        std::wstring displayVersion = L"22H2";
        int64_t build = 19045;
        bool sse42 = true;
        std::string brand = "Intel(R) Core(TM) i5-4590 CPU @ 3.30GHz";  // suits Windows 7
        bool brandThrows = false;
    };
    enum class DiskStyle { kMbr, kGpt, kUnreadable };

    void SetUp() override
    {
        ProgramFixture::SetUp();
        svc::Reset();
        const std::wstring ini = program_.Join(L"service.ini");
        ASSERT_TRUE(ov_test::WriteFileBytes(ini, svc::ServiceIniText()));
        env_.services = LoadServiceSettingsFile(ini);
        const nlohmann::json fixture = svc::Fixture();
        // WriteServerIni replaces the whole file, so both values must go in one call.
        WriteServerIni("downloadUA=" + fixture.value("downloadUA", "") +
                       "\r\ndownloadToken=" + fixture.value("downloadToken", "") + "\r\n");
        answers_ = {{L"LAYOUT:XML_DLG_WELCOME", L"btn_confirm"}};
        env_.clock = clock_.Clock();
        env_.diskSystem = &disks_;
        MachineFacts facts;
        facts.cpu = [this] {
            InstructionSet cpu;
            cpu.isIntel = true;
            // Bit 20 of ECX from CPUID function 1 is the processor's SSE4.2 flag.
            if (Read().sse42) cpu.f1Ecx = 1u << 20;
            return cpu;
        };
        facts.cpuBrand = [this] {
            // One copy serves both tests of the brand, so flag and text belong to the same state,
            // and the throw happens with the lock already released.
            const Machine m = Read();
            if (m.brandThrows) throw std::runtime_error("the brand text cannot be read");
            return m.brand;
        };
        facts.osCaption = [this] { return Read().caption; };
        facts.osDisplayVersion = [this] { return Read().displayVersion; };
        facts.osBuild = [this] { return Read().build; };
        facts.osBitness = [] { return 64; };
        env_.machine = facts;
        UseSystemDisk(DiskStyle::kMbr, false, false);
    }
    void TearDown() override
    {
        SetServiceSettings(DefaultServiceSettings());
        ProgramFixture::TearDown();
    }

    Machine Read() const
    {
        std::lock_guard<std::mutex> guard(machineLock_);
        return machine_;
    }
    template <typename Change> void ChangeMachine(Change change)
    {
        // The change runs under the lock, which is not recursive: it must work on its argument and
        // not call Read.
        std::lock_guard<std::mutex> guard(machineLock_);
        change(machine_);
    }

    // C: on disk 1: one partition at 2 MiB, a vendor partition after it
    // when asked, the BitLocker signature in its boot sector when asked.
    void UseSystemDisk(DiskStyle style, bool bitLocker, bool oem)
    {
        // The image and its letter are made once; later calls rewrite the same image, so a running
        // program sees its disk change in place.
        if (!image_) {
            image_ = std::make_unique<disktest::TempImage>(64 * kMiB, L"sysdisk");
            disktest::VirtualDiskOptions o;
            o.imagePath = image_->path();
            o.removable = false;
            disks_.AddDisk(1, o);
            wchar_t windows[MAX_PATH] = {};
            GetWindowsDirectoryW(windows, MAX_PATH);
            // The letter is that of the Windows folder on the testing machine, so it is not C:
            // everywhere.
            disks_.AssignLetter(static_cast<char>(windows[0]), 1, kSystemOffset);
        }
        // In 512-byte sectors the partition starts at 4096 and has 81920, so a vendor partition
        // begins at 86016. Its 2048 sectors end well before the image's 131072.
        const uint32_t first = static_cast<uint32_t>(kSystemOffset / 512),
                       count = static_cast<uint32_t>(40 * kMiB / 512);
        if (style == DiskStyle::kGpt) {
            const GUID disk = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
            // GPT entries name their last sector, inclusive, hence the minus one: 4096 to 86015.
            // The MBR entries below take a count instead.
            std::vector<disktest::GptEntry> entries = {
                {kGptTypeMsBasicData, {2, 2, 2, {2, 2, 2, 2, 2, 2, 2, 2}}, first, first + count - 1, L"Windows"}};
            if (oem)
                entries.push_back({kGptTypeLenovoBoot,
                                   {3, 3, 3, {3, 3, 3, 3, 3, 3, 3, 3}},
                                   first + count,
                                   first + count + 2047,
                                   L"LENOVO_PART"});
            disktest::WriteGpt(*image_, 512, 64 * kMiB, disk, entries);
        } else {
            std::vector<disktest::MbrEntry> entries = {{0x07, first, count, true}};
            if (oem) entries.push_back({0x12, first + count, 2048, false});
            disktest::WriteMbr(*image_, 0x4F564F4E, entries);
        }
        disktest::WriteBootSector(*image_, kSystemOffset, bitLocker ? "-FVE-FS-" : "NTFS    ");
        // An unreadable disk still gets a valid MBR above; only the layout query fails, often
        // enough to outlast a test. The other styles pass 0, so that an earlier unreadable disk
        // does not linger.
        disks_.FailControl(IOCTL_DISK_GET_DRIVE_LAYOUT_EX, ERROR_INVALID_FUNCTION,
                           style == DiskStyle::kUnreadable ? 1000000 : 0);
    }

    // Every coming catalogue request gets this "result".
    static void ServeCatalogue(const nlohmann::json& result)
    {
        // A times of 0 sets no limit here; the answer holds until svc::Reset.
        svc::Fault("catalogue", {{"kind", "set"}, {"member", "result"}, {"value", result}, {"times", 0}});
    }
    static nlohmann::json Image(const std::string& val, const std::string& name, const std::string& arch,
                                int64_t version, int64_t size = 5368709120, int recommend = 0)
    {
        // The version goes in twice, as a number and as text: 3 gives mirror_version 3 and version
        // "V3".
        return {{"mirror_val", val},
                {"mirror_name", name},
                {"is_recommend", recommend},
                {"mirror_index", 1},
                {"arch", arch},
                {"mirror_size", size},
                {"update_time", "2024-05-01"},
                {"mirror_url", "https://127.0.0.1/x.iso"},
                {"mirror_suffix", "iso"},
                {"mirror_md5", "00"},
                {"mirror_version", version},
                {"version", "V" + std::to_string(version)}};
    }
    static nlohmann::json Group(const std::string& val, const std::string& name, nlohmann::json images)
    {
        return {{"system_val", val}, {"system_name", name}, {"logo_url", ""}, {"data", std::move(images)}};
    }

    ov_test::RecordingClock clock_;
    disktest::VirtualDiskSystem disks_;
    std::unique_ptr<disktest::TempImage> image_;
    // Mutable because Read is const and still has to lock.
    mutable std::mutex machineLock_;
    Machine machine_;
};

}  // namespace online_test
