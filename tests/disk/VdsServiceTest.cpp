// The Virtual Disk Service part of the wipe over a fake service: the walk
// through providers, packs and disks to the drive's disk, deleting its
// partitions, the rescan of a lost disk, and every object released on every
// path.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "disk/VdsService.h"
#include "tests/disk/DiskTestSupport.h"
#include "tests/disk/FakeVds.h"

namespace disktest {
namespace {

constexpr char kNoInterface[] = ": [0x80004002]";  // E_NOINTERFACE
constexpr char kFailed[] = ": [0x80004005]";       // E_FAIL

class VdsServiceTest : public DiskFixture {
protected:
    void SetUp() override
    {
        DiskFixture::SetUp();
        vds_.SetVds(&service_);
        disk::SetPauseHook([this](DWORD ms) { pauses_.push_back(ms); });
    }
    void TearDown() override
    {
        disk::SetPauseHook(nullptr);
        vds_.SetVds(nullptr);
        DiskFixture::TearDown();
    }

    static FakeVdsDisk Disk(const wchar_t* name, std::vector<FakeVdsPartition> partitions = {})
    {
        FakeVdsDisk d;
        d.name = name;
        d.partitions = std::move(partitions);
        return d;
    }
    static FakeVdsProvider OnePack(std::vector<FakeVdsDisk> disks)
    {
        FakeVdsProvider p;
        p.packs.push_back({});
        p.packs[0].disks = std::move(disks);
        return p;
    }

    // FindVdsDisk with the interface it hands out released at once.
    bool Find(int driveIndex, bool* found)
    {
        IVdsAdvancedDisk* disk = nullptr;
        const bool ok = FindVdsDisk(driveIndex, &disk);
        *found = disk != nullptr;
        if (disk) disk->Release();
        return ok;
    }

    FakeVds service_;
    std::vector<DWORD> pauses_;
};

TEST_F(VdsServiceTest, TheWalkFindsTheDiskPastEveryObjectThatDoesNotAnswer)
{
    FakeVdsProvider noProvider;
    noProvider.answersProvider = false;
    FakeVdsProvider hardware;  // a provider, but no software one
    hardware.answersSoftware = false;
    FakeVdsProvider noPacks;
    noPacks.queryPacks = E_FAIL;
    FakeVdsProvider software;
    software.packs.resize(3);
    software.packs[0].answersPack = false;
    software.packs[1].queryDisks = E_FAIL;
    FakeVdsDisk notADisk = Disk(L"\\\\?\\PhysicalDrive1");
    notADisk.answersDisk = false;
    FakeVdsDisk incomplete = Disk(L"\\\\?\\physicaldrive1");  // the name is compared ignoring case
    incomplete.properties = vds::VDS_S_PROPERTIES_INCOMPLETE;
    software.packs[2].disks = {notADisk, Disk(L"\\\\?\\PhysicalDrive2"), incomplete};
    service_.providers = {noProvider, hardware, noPacks, software};

    bool found = false;
    EXPECT_TRUE(Find(0x81, &found));
    EXPECT_TRUE(found);
    const std::vector<std::string> lines = {
        std::string("Could not get VDS Provider") + kNoInterface,
        std::string("Could not get VDS Software Provider") + kNoInterface,
        std::string("Could not get VDS Software Provider Packs") + kFailed,
        std::string("Could not query VDS Software Provider Pack") + kNoInterface,
        std::string("Could not query VDS disks") + kFailed,
        std::string("Could not query VDS Disk Interface") + kNoInterface,
    };
    ASSERT_EQ(log_.size(), lines.size()) << LogText();
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(log_[i].rfind(lines[i], 0), 0u) << log_[i];
    EXPECT_EQ(service_.LiveObjects(), 0);
}

TEST_F(VdsServiceTest, TheResultSaysWhetherTheServiceAnsweredAndTheLastCallWorked)
{
    FakeVdsDisk unreadable = Disk(L"\\\\?\\PhysicalDrive3");
    unreadable.properties = E_FAIL;
    FakeVdsDisk notAdvanced = Disk(L"\\\\?\\PhysicalDrive1");
    notAdvanced.answersAdvanced = false;
    const struct {
        const char* what;
        std::function<void(FakeVds&)> arrange;
        int driveIndex;
        bool result, found;
        const char* line;  // the last line logged (null: none)
    } cases[] = {
        {"no provider", [](FakeVds&) {}, 0x81, true, false, nullptr},
        {"another disk", [](FakeVds& s) { s.providers = {OnePack({Disk(L"\\\\?\\PhysicalDrive2")})}; }, 0x81, true,
         false, nullptr},
        {"the last disk unreadable", [&](FakeVds& s) { s.providers = {OnePack({unreadable})}; }, 0x81, false, false,
         "Could not query VDS Disk Properties"},
        {"found without the advanced interface", [&](FakeVds& s) { s.providers = {OnePack({notAdvanced})}; }, 0x81,
         false, false, "Could not access the requested Disk interface"},
        {"the highest drive index", [](FakeVds& s) { s.providers = {OnePack({Disk(L"\\\\?\\PhysicalDrive64")})}; },
         0xC0, true, true, nullptr},
        {"below the drive indexes", [](FakeVds&) {}, 0x7F, false, false, nullptr},
        {"above the drive indexes", [](FakeVds&) {}, 0xC1, false, false, nullptr},
        {"no service", [](FakeVds& s) { s.loadService = E_FAIL; }, 0x81, false, false, "Could not load VDS Service"},
        {"not ready", [](FakeVds& s) { s.serviceReady = E_FAIL; }, 0x81, false, false, "VDS Service is not ready"},
        {"no providers", [](FakeVds& s) { s.queryProviders = E_FAIL; }, 0x81, false, false,
         "Could not query VDS Service Providers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log_.clear();
        FakeVds service;
        c.arrange(service);
        vds_.SetVds(&service);
        bool found = true;
        EXPECT_EQ(Find(c.driveIndex, &found), c.result);
        EXPECT_EQ(found, c.found);
        if (c.line) {
            ASSERT_FALSE(log_.empty());
            EXPECT_EQ(log_.back().rfind(std::string(c.line) + ": [0x", 0), 0u) << log_.back();
        } else {
            EXPECT_TRUE(log_.empty()) << LogText();
        }
        EXPECT_EQ(service.LiveObjects(), 0);
    }
}

TEST_F(VdsServiceTest, EveryPartitionIsDeletedByItsOffsetWithForce)
{
    FakeVdsDisk stick = Disk(L"\\\\?\\PhysicalDrive1", {{1, 1ULL << 20, 100ULL << 20}, {2, 101ULL << 20, 50ULL << 20}});
    service_.providers = {OnePack({Disk(L"\\\\?\\PhysicalDrive0", {{1, 1ULL << 20, 1ULL << 30}}), stick})};
    EXPECT_TRUE(DeleteAllPartitions(0x81));
    ASSERT_EQ(service_.Deletions().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(service_.Deletions()[i].disk, L"\\\\?\\PhysicalDrive1");
        EXPECT_EQ(service_.Deletions()[i].offset, stick.partitions[i].offset);
        EXPECT_TRUE(service_.Deletions()[i].force);
        EXPECT_TRUE(service_.Deletions()[i].forceProtected);
    }
    EXPECT_EQ(
        log_,
        (std::vector<std::string>{"Deleting partitions:", "\xE2\x97\x8F Partition 1 (offset: 1048576, size: 100.00MB)",
                                  "\xE2\x97\x8F Partition 2 (offset: 105906176, size: 50.00MB)"}));
    EXPECT_EQ(service_.LiveObjects(), 0);

    // A deletion the service refuses is logged; the last one decides.
    log_.clear();
    service_.providers[0].packs[0].disks[1].deletePartition = E_ACCESSDENIED;
    EXPECT_FALSE(DeleteAllPartitions(0x81));
    EXPECT_EQ(
        std::count_if(log_.begin(), log_.end(),
                      [](const std::string& l) { return l.rfind("Could not delete partition: [0x80070005]", 0) == 0; }),
        2);
    EXPECT_EQ(service_.LiveObjects(), 0);

    // Nothing to delete, or the partitions cannot be listed: done.
    for (HRESULT query : {S_OK, E_FAIL}) {
        log_.clear();
        service_.providers[0].packs[0].disks[1].partitions.clear();
        service_.providers[0].packs[0].disks[1].queryPartitions = query;
        EXPECT_TRUE(DeleteAllPartitions(0x81));
        EXPECT_EQ(log_, std::vector<std::string>{"No partition to delete on disk"});
    }
    EXPECT_EQ(service_.Refreshes(), 0);
    EXPECT_EQ(service_.LiveObjects(), 0);
}

TEST_F(VdsServiceTest, ALostDiskIsSoughtOnceMoreAfterARescan)
{
    service_.providers = {OnePack({})};
    service_.onRescan = [this] {
        service_.providers[0].packs[0].disks = {Disk(L"\\\\?\\PhysicalDrive1", {{1, 1ULL << 20, 8ULL << 20}})};
    };
    EXPECT_TRUE(DeleteAllPartitions(0x81));
    EXPECT_EQ(log_.front(), "Looks like Windows has \"lost\" our disk - Forcing a VDS rescan...");
    EXPECT_EQ(service_.Refreshes(), 1);
    EXPECT_EQ(service_.Reenumerations(), 1);
    EXPECT_EQ(pauses_, std::vector<DWORD>{1000});
    EXPECT_EQ(service_.Deletions().size(), 1u);

    // Still lost after the rescan.
    log_.clear();
    service_.providers[0].packs[0].disks.clear();
    service_.onRescan = [this] { service_.providers[0].packs[0].disks.clear(); };
    EXPECT_FALSE(DeleteAllPartitions(0x81));
    EXPECT_EQ(log_.back(), "Could not locate disk - Aborting.");
    EXPECT_EQ(service_.Refreshes(), 2);

    // A search that fails outright is no reason to rescan.
    service_.loadService = E_FAIL;
    EXPECT_FALSE(DeleteAllPartitions(0x81));
    EXPECT_EQ(service_.Refreshes(), 2);
    EXPECT_EQ(service_.LiveObjects(), 0);
}

TEST_F(VdsServiceTest, TheRefreshReportsEachFailingCallAndAlwaysLetsTheServiceSettle)
{
    const struct {
        HRESULT refresh, reenumerate;
        bool result;
        std::vector<std::string> lines;
    } cases[] = {
        {S_OK, S_OK, true, {}},
        {E_FAIL, S_OK, false, {"VDS Refresh failed"}},
        {S_OK, E_FAIL, false, {"VDS Re-enumeration failed"}},
        {E_FAIL, E_FAIL, false, {"VDS Refresh failed", "VDS Re-enumeration failed"}},
    };
    for (const auto& c : cases) {
        log_.clear();
        pauses_.clear();
        service_.refresh = c.refresh;
        service_.reenumerate = c.reenumerate;
        EXPECT_EQ(RefreshVdsService(), c.result);
        ASSERT_EQ(log_.size(), c.lines.size()) << LogText();
        for (size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(log_[i].rfind(c.lines[i] + kFailed, 0), 0u);
        EXPECT_EQ(pauses_, std::vector<DWORD>{1000});
    }
    // A service that cannot be had is not waited for.
    pauses_.clear();
    service_.serviceReady = E_FAIL;
    EXPECT_FALSE(RefreshVdsService());
    EXPECT_TRUE(pauses_.empty());
    EXPECT_EQ(service_.LiveObjects(), 0);
}

}  // namespace
}  // namespace disktest
