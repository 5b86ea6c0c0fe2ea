#pragma once
// A Virtual Disk Service for tests: software providers holding packs holding
// disks, each disk named as the service names it ("\\?\PhysicalDriveN") with
// its partitions. Every object of the walk can refuse its interface or fail
// its call; the service counts what it was asked to do and how many of its
// objects are still held, so a test sees a leak on any path.
// VirtualDiskSystem::SetVds hands it to the code under test.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "disk/VdsApi.h"

namespace disktest {

struct FakeVdsPartition {
    ULONG number;
    ULONGLONG offset;
    ULONGLONG size;
};

struct FakeVdsDisk {
    std::wstring name;
    std::vector<FakeVdsPartition> partitions;
    bool answersDisk = true;      // IVdsDisk
    bool answersAdvanced = true;  // IVdsAdvancedDisk
    HRESULT properties = S_OK;    // GetProperties' result (the name is given unless it failed)
    HRESULT queryPartitions = S_OK;
    HRESULT deletePartition = S_OK;  // every DeletePartition's result
};

struct FakeVdsPack {
    std::vector<FakeVdsDisk> disks;
    bool answersPack = true;
    HRESULT queryDisks = S_OK;
};

struct FakeVdsProvider {
    std::vector<FakeVdsPack> packs;
    bool answersProvider = true;
    bool answersSoftware = true;  // IVdsSwProvider
    HRESULT queryPacks = S_OK;
};

struct FakeVdsDeletion {
    std::wstring disk;
    ULONGLONG offset;
    BOOL force;
    BOOL forceProtected;
};

class FakeVds {
public:
    FakeVds();
    ~FakeVds();
    FakeVds(const FakeVds&) = delete;
    FakeVds& operator=(const FakeVds&) = delete;

    // Read at each walk: a test may change them between calls.
    std::vector<FakeVdsProvider> providers;
    HRESULT loadService = S_OK;
    HRESULT serviceReady = S_OK;
    HRESULT queryProviders = S_OK;
    HRESULT refresh = S_OK;
    HRESULT reenumerate = S_OK;
    // Runs after each Reenumerate: what a rescan finds.
    std::function<void()> onRescan;

    int Refreshes() const { return refreshes_; }
    int Reenumerations() const { return reenumerations_; }
    const std::vector<FakeVdsDeletion>& Deletions() const { return deletions_; }
    // Objects handed out and not yet released.
    int LiveObjects() const { return live_; }

    HRESULT CreateLoader(IVdsServiceLoader** loader);

private:
    friend struct FakeVdsAccess;
    int refreshes_ = 0;
    int reenumerations_ = 0;
    int live_ = 0;
    std::vector<FakeVdsDeletion> deletions_;
};

}  // namespace disktest
