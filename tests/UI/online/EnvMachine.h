// A computer for the environment test, built per test: the system drive C
// as a partition of a fixed virtual disk (MBR or GPT, BitLocker or not, its
// size and free space), further fixed drives, a folder per drive letter
// (the path seam), system folders with the fake dism and bcdedit, and
// machine facts of a computer that passes every check. The facts read the
// members below at each call, so a test changes them between runs.
#pragma once

#include "app/probes/MachineFacts.h"
#include "tests/disk/ImageBuilders.h"
#include "tests/disk/VirtualDisk.h"
#include "tests/fakes/DriveLetterFolders.h"
#include "tests/fakes/FakeTools.h"

#include "disk/GptTypes.h"

#include <functional>
#include <stdexcept>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace env_test {

constexpr uint64_t kGiB = 1ull << 30;
constexpr uint64_t kMiB = 1ull << 20;

class EnvMachine {
public:
    EnvMachine()
    {
        disks.AddDisk(1, SystemDiskOptions());
        disks.AssignLetter('C', 1, kMiB);
        SetSystemDisk(false, false);
        SetSystemSpace(100 * kGiB, 50 * kGiB);
        disks.AddFixedDrive({'D', "NTFS", 200 * kGiB, 50 * kGiB});
        tools.AddDism(tools.Folders().system32);
        tools.AddBcdedit(tools.Folders().system32);
    }

    // The system disk's layout and the BitLocker signature of C.
    void SetSystemDisk(bool gpt, bool bitlocker)
    {
        if (gpt) {
            const GUID id = {7, 7, 7, {7, 7, 7, 7, 7, 7, 7, 7}};
            disktest::WriteGpt(image_, 512, kImageBytes, id, {{kGptTypeMsBasicData, id, 2048, 2048 * 100, L"Windows"}});
        } else {
            disktest::WriteMbr(image_, 0x5EED, {{0x07, 2048, 2048 * 100, true}});
        }
        disktest::WriteBootSector(image_, kMiB, bitlocker ? "-FVE-FS-" : "NTFS    ");
    }
    void SetSystemSpace(uint64_t totalBytes, uint64_t freeBytes)
    {
        disks.SetVolumeSpace(1, kMiB, totalBytes, freeBytes);
    }

    // Facts of the machine that read the members below.
    MachineFacts Facts()
    {
        MachineFacts facts;
        facts.nativeMachine = [this] { return nativeMachine; };
        facts.computerSystems = [this] { return computerSystems; };
        facts.administrator = [this] { return administrator; };
        facts.memoryGiB = [this] {
            if (memoryGiB < 0) throw std::runtime_error("no memory figure");
            return memoryGiB;
        };
        facts.cores = [this] { return cores; };
        facts.cpu = [this] {
            InstructionSet cpu;
            cpu.isIntel = true;
            if (sse42) cpu.f1Ecx = 1u << 20;
            return cpu;
        };
        facts.cpuBrand = [this] {
            if (!cpuBrand) throw std::runtime_error("no brand text");
            return std::string(cpuBrand);
        };
        return facts;
    }

    USHORT nativeMachine = IMAGE_FILE_MACHINE_AMD64;
    std::vector<std::pair<std::wstring, std::wstring>> computerSystems = {{L"LENOVO", L"ThinkCentre M720"}};
    bool administrator = true;
    double memoryGiB = 16.0;  // below 0: the figure cannot be read
    ProcessorCores cores = {true, 4, 3000};
    bool sse42 = true;
    const char* cpuBrand = "Intel(R) Core(TM) i5-4590 CPU @ 3.30GHz";  // null: the brand cannot be read

    disktest::VirtualDiskSystem disks;
    ov_test::DriveLetterFolders letters{L"CDEF"};
    ov_test::FakeSystemFolders tools;

private:
    disktest::VirtualDiskOptions SystemDiskOptions() const
    {
        disktest::VirtualDiskOptions options;
        options.imagePath = image_.path();
        options.removable = false;
        return options;
    }

    static constexpr uint64_t kImageBytes = 128 * kMiB;
    disktest::TempImage image_{kImageBytes};
};

}  // namespace env_test
