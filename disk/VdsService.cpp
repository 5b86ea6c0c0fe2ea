/*
 * Finds a physical drive among the Virtual Disk Service's objects and deletes its partitions
 * through it. A search or a refresh starts COM and loads the service anew; FindVdsDisk then nests
 * three walks, over providers, packs and disks, and hands out the advanced interface of the disk
 * whose name matches. One HRESULT runs through the whole search and decides its result, while the
 * disk pointer tells whether the drive was found. DeleteAllPartitions builds on this search and,
 * when the service does not list the drive, on one rescan.
 */
#include "disk/VdsService.h"

#include <cwchar>

#include "base/Com.h"
#include "disk/DiskIo.h"
#include "disk/DiskSystem.h"
#include "disk/VdsApi.h"

using disk::DiskSystem;

namespace {

using base::ComPtr;

// The texts that IVdsDisk::GetProperties allocated.
struct DiskPropTexts {
    // Takes over the five pointers from prop, so they are released when this object goes out of
    // scope; prop's own copies must not be freed, nor used after that.
    explicit DiskPropTexts(const VDS_DISK_PROP& prop)
        : address(prop.pwszDiskAddress), name(prop.pwszName), friendlyName(prop.pwszFriendlyName),
          adaptorName(prop.pwszAdaptorName), devicePath(prop.pwszDevicePath)
    {
    }
    base::UniqueCoTaskMemory<wchar_t> address, name, friendlyName, adaptorName, devicePath;
};

void InitComForVds()
{
    // Results ignored on purpose: a thread already in COM, or security set
    // earlier in the process, is fine for the calls that follow. COM stays
    // initialised: the disk interface found goes back to the caller.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_CONNECT, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,
                         0, nullptr);
}

// Passes the code through the thread's last error, since last_error_text() reads it from there; a
// last error that is still needed has to be saved before the call.
const char* HresultText(HRESULT hr)
{
    SetLastError(static_cast<DWORD>(hr));
    return last_error_text();
}

// WaitForServiceReady blocks until the service has started, so a true result means that the calls
// that follow can be answered.
bool LoadVdsService(ComPtr<IVdsService>& service)
{
    ComPtr<IVdsServiceLoader> loader;
    HRESULT hr = DiskSystem().CreateVdsLoader(loader.put());
    if (FAILED(hr) || !loader) {
        disk_log_printf("Could not create VDS Loader Instance: %s", HresultText(hr));
        return false;
    }
    hr = loader->LoadService(nullptr, service.put());
    if (FAILED(hr) || !service) {
        disk_log_printf("Could not load VDS Service: %s", HresultText(hr));
        return false;
    }
    hr = service->WaitForServiceReady();
    if (FAILED(hr)) {
        disk_log_printf("VDS Service is not ready: %s", HresultText(hr));
        return false;
    }
    return true;
}

// Hands each object of `objects` that answers to `iid` to `visit`, in turn,
// until `visit` returns true, and then returns true itself. An object that
// does not answer is logged with `failure` and passed over. `last` keeps
// the result of the walk's last call, which the search reports.
template <typename T, typename Visit>
bool ForEachObject(IEnumVdsObject* objects, const IID& iid, const char* failure, HRESULT* last, Visit visit)
{
    ComPtr<IUnknown> unknown;
    ULONG fetched = 0;
    // Next gives S_FALSE at the end, so the loop stops there as well as on an error. Its result is
    // not put into last, which keeps the outcome of the last QueryInterface or of whatever visit
    // stored.
    while (objects->Next(1, unknown.put(), &fetched) == S_OK && fetched == 1) {
        ComPtr<T> object;
        *last = unknown->QueryInterface(iid, object.put_void());
        if (FAILED(*last)) {
            disk_log_printf("%s: %s", failure, HresultText(*last));
            continue;
        }
        if (visit(object.get())) return true;
    }
    return false;
}

// The packs of a software provider; false (logged) when it is none or has none.
bool QueryPacks(IVdsProvider* provider, ComPtr<IEnumVdsObject>& packs, HRESULT* last)
{
    ComPtr<IVdsSwProvider> software;
    *last = provider->QueryInterface(vds::IID_IVdsSwProvider, software.put_void());
    if (FAILED(*last)) {
        disk_log_printf("Could not get VDS Software Provider: %s", HresultText(*last));
        return false;
    }
    *last = software->QueryPacks(packs.put());
    if (FAILED(*last)) {
        disk_log_printf("Could not get VDS Software Provider Packs: %s", HresultText(*last));
        return false;
    }
    return true;
}

// Whether the disk's name is `wanted`; properties the service could not
// complete still carry the name.
bool IsNamed(IVdsDisk* disk, const wchar_t* wanted, HRESULT* last)
{
    VDS_DISK_PROP prop{};
    *last = disk->GetProperties(&prop);
    // The incomplete-properties code is a success code, so FAILED() lets it through; it is turned
    // into S_OK to keep the search result plain.
    if (FAILED(*last) || *last == vds::VDS_S_PROPERTIES_INCOMPLETE) {
        if (*last != vds::VDS_S_PROPERTIES_INCOMPLETE)
            disk_log_printf("Could not query VDS Disk Properties: %s", HresultText(*last));
        if (FAILED(*last)) return false;
        *last = S_OK;
    }
    const DiskPropTexts texts(prop);
    return texts.name && _wcsicmp(texts.name.get(), wanted) == 0;
}

// True when the pack holds the disk named `wanted`; `out` then gets its
// advanced interface, or null when it has none.
bool FindInPack(IVdsPack* pack, const wchar_t* wanted, IVdsAdvancedDisk** out, HRESULT* last)
{
    ComPtr<IEnumVdsObject> disks;
    *last = pack->QueryDisks(disks.put());
    if (FAILED(*last)) {
        disk_log_printf("Could not query VDS disks: %s", HresultText(*last));
        return false;
    }
    return ForEachObject<IVdsDisk>(
        disks.get(), vds::IID_IVdsDisk, "Could not query VDS Disk Interface", last, [&](IVdsDisk* disk) {
            if (!IsNamed(disk, wanted, last)) return false;
            *last = disk->QueryInterface(vds::IID_IVdsAdvancedDisk, reinterpret_cast<void**>(out));
            // The disk has been found, so the walk ends with true even without the interface; the
            // failure left in last makes FindVdsDisk return false.
            if (FAILED(*last)) {
                *out = nullptr;
                disk_log_printf("Could not access the requested Disk interface: %s", HresultText(*last));
            }
            return true;
        });
}

}  // namespace

bool FindVdsDisk(int driveIndex, IVdsAdvancedDisk** out)
{
    *out = nullptr;
    // Drive indexes are the disk number plus 0x80, up to 0xC0: 0x82 searches for
    // \\?\PhysicalDrive2. Other values are refused before COM is touched.
    if (driveIndex < 0x80 || driveIndex > 0xC0) return false;
    wchar_t wanted[32];
    swprintf(wanted, 32, L"\\\\?\\PhysicalDrive%lu", static_cast<unsigned long>(driveIndex - 0x80));

    InitComForVds();
    ComPtr<IVdsService> service;
    if (!LoadVdsService(service)) return false;

    ComPtr<IEnumVdsObject> providers;
    HRESULT hr = service->QueryProviders(vds::VDS_QUERY_SOFTWARE_PROVIDERS, providers.put());
    if (FAILED(hr)) {
        disk_log_printf("Could not query VDS Service Providers: %s", HresultText(hr));
        return false;
    }
    HRESULT last = S_OK;
    // The walk's own result is not needed: last and the out pointer tell the whole outcome. With
    // no provider at all last stays S_OK, giving true with a null disk.
    ForEachObject<IVdsProvider>(
        providers.get(), vds::IID_IVdsProvider, "Could not get VDS Provider", &last, [&](IVdsProvider* provider) {
            ComPtr<IEnumVdsObject> packs;
            if (!QueryPacks(provider, packs, &last)) return false;
            return ForEachObject<IVdsPack>(packs.get(), vds::IID_IVdsPack, "Could not query VDS Software Provider Pack",
                                           &last, [&](IVdsPack* pack) { return FindInPack(pack, wanted, out, &last); });
        });
    return SUCCEEDED(last);
}

bool RefreshVdsService()
{
    InitComForVds();
    ComPtr<IVdsService> service;
    if (!LoadVdsService(service)) return false;
    bool ok = true;
    // Refresh rereads the disks' layout and ownership, Reenumerate looks for added and removed
    // disks; the second runs even if the first failed.
    HRESULT hr = service->Refresh();
    if (FAILED(hr)) {
        disk_log_printf("VDS Refresh failed: %s", HresultText(hr));
        ok = false;
    }
    hr = service->Reenumerate();
    if (FAILED(hr)) {
        disk_log_printf("VDS Re-enumeration failed: %s", HresultText(hr));
        ok = false;
    }
    disk::Pause(disk::Timings().vdsRescanSettleMs);
    return ok;
}

bool DeleteAllPartitions(int driveIndex)
{
    ComPtr<IVdsAdvancedDisk> vdsDisk;
    if (!FindVdsDisk(driveIndex, vdsDisk.put())) return false;
    // True with a null pointer: the service works but does not list the drive. The rescan's result
    // is ignored, since the second search shows whether it helped.
    if (!vdsDisk) {
        disk_log_printf("Looks like Windows has \"lost\" our disk - Forcing a VDS rescan...");
        RefreshVdsService();
        if (!FindVdsDisk(driveIndex, vdsDisk.put()) || !vdsDisk) {
            disk_log_printf("Could not locate disk - Aborting.");
            return false;
        }
    }
    base::UniqueCoTaskMemory<VDS_PARTITION_PROP> owner;
    LONG count = 0;
    HRESULT hr = vdsDisk->QueryPartitions(owner.put(), &count);
    const VDS_PARTITION_PROP* props = owner.get();
    if (FAILED(hr) || count <= 0) {
        disk_log_printf("No partition to delete on disk");
        return true;
    }
    disk_log_printf("Deleting partition%s:", "s");
    hr = S_OK;
    // The list is a copy taken before the first deletion, and partitions are named by offset, so
    // removing one does not disturb the entries still to come. A failure is logged and the loop
    // goes on with the rest.
    for (LONG i = 0; i < count; ++i) {
        disk_log_printf("\xE2\x97\x8F Partition %d (offset: %lld, size: %s)",
                        static_cast<int>(props[i].ulPartitionNumber), static_cast<long long>(props[i].ullOffset),
                        disk::SizeText(props[i].ullSize).c_str());
        // The two flags force the deletion of volumes in use and of protected partitions, such as
        // the EFI system partition.
        hr = vdsDisk->DeletePartition(props[i].ullOffset, TRUE, TRUE);
        if (FAILED(hr)) disk_log_printf("Could not delete partition: %s", HresultText(hr));
    }
    return SUCCEEDED(hr);
}
