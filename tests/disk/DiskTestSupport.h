/*
 * Holds the fixture that puts the disk layer on fakes for the length of one test. SetUp saves the
 * global timings, shortens them, captures the log and installs the fake disk system and device
 * tree; TearDown undoes this in reverse. Tests plug in disks with MakeDisk and then look at the
 * images and at the log lines.
 */
#pragma once
// Shared fixture of the disk tests: one virtual disk over a temporary image,
// an empty device tree (no test reads the host's), the disk log captured,
// and the layer's waits shortened.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "disk/DiskIo.h"
#include "tests/disk/VirtualDeviceTree.h"
#include "tests/disk/VirtualDisk.h"

namespace disktest {

class DiskFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = disk::Timings();
        disk::Timings().writeRetryPauseMs = 1;
        disk::Timings().openRetryPauseMs = 0;
        disk::Timings().lockTimeoutMs = 50;
        disk::Timings().lockRetryPauseMs = 1;
        disk::Timings().volumeWaitMs = 200;
        disk::SetDiskLogSink([this](const std::string& line) { log_.push_back(line); });
        scope_ = std::make_unique<ScopedDiskSystem>(&vds_);
        treeScope_ = std::make_unique<ScopedDeviceTree>(&noDevices_);
    }
    void TearDown() override
    {
        // The scopes end first, while the fakes they point to still exist. The log sink holds a
        // pointer to this fixture, so it has to be removed before the fixture is destroyed.
        treeScope_.reset();
        scope_.reset();
        disk::SetDiskLogSink(nullptr);
        disk::Timings() = saved_;
    }

    // Disk 1 (drive index 0x81) over a new image.
    TempImage& MakeDisk(uint64_t size, uint32_t sectorSize = 512, bool removable = true)
    {
        images_.push_back(std::make_unique<TempImage>(size));
        VirtualDiskOptions o;
        o.imagePath = images_.back()->path();
        o.sectorSize = sectorSize;
        o.removable = removable;
        // The image has already been added, so the first call makes disk 1 and the second disk 2,
        // opened as 0x81 and 0x82.
        vds_.AddDisk(static_cast<uint32_t>(images_.size()), o);
        return *images_.back();
    }
    TempImage& image(size_t i = 0) { return *images_[i]; }

    bool Logged(const std::string& line) const
    {
        for (const auto& l : log_)
            if (l == line) return true;
        return false;
    }
    bool LoggedContaining(const std::string& part) const
    {
        for (const auto& l : log_)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    int CountLogged(const std::string& line) const
    {
        int n = 0;
        for (const auto& l : log_)
            if (l == line) ++n;
        return n;
    }
    std::string LogText() const
    {
        std::string all;
        for (const auto& l : log_) all += l + "\n";
        return all;
    }

    VirtualDiskSystem vds_;
    std::vector<std::string> log_;
    // Held by pointer, so a reference from MakeDisk stays valid when a later call makes the vector
    // grow.
    std::vector<std::unique_ptr<TempImage>> images_;

private:
    disk::DiskTimings saved_;
    std::unique_ptr<ScopedDiskSystem> scope_;
    VirtualDeviceTree noDevices_;
    std::unique_ptr<ScopedDeviceTree> treeScope_;
};

}  // namespace disktest
