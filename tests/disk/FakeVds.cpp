/*
 * Plays the Virtual Disk Service with COM objects built over the plain data of a FakeVds. A walk
 * starts at CreateLoader, whose loader gives a service; from there each played query wraps the
 * matching entries in new objects and hands them out through an enumerator, from providers to
 * packs to disks. The objects keep references to the FakeVds and to their own entry, so result
 * codes and answer flags are read when a call comes in, and both must outlive the object. Counters
 * and the deletion record live in the FakeVds. Calls that are not played return E_NOTIMPL.
 */
#include "tests/disk/FakeVds.h"

#include <cstring>

namespace disktest {

// The objects' way into the service's counters.
struct FakeVdsAccess {
    // FakeVds befriends this one struct by name because the classes that need its counters sit in
    // an unnamed namespace, which the header cannot name. Each accessor returns a reference, so
    // callers count in place.
    static int& Live(FakeVds& vds) { return vds.live_; }
    static int& Refreshes(FakeVds& vds) { return vds.refreshes_; }
    static int& Reenumerations(FakeVds& vds) { return vds.reenumerations_; }
    static std::vector<FakeVdsDeletion>& Deletions(FakeVds& vds) { return vds.deletions_; }
};

namespace {

// Reference counting and the live count shared by every object; the
// bases are the interfaces it may answer to, Interface says which it does.
template <typename First, typename... More> class Object : public First, public More... {
public:
    // Counting in the constructor and destructor covers enumerators as well as service objects.
    // The destructor writes to vds_, so the FakeVds has to be there until the last object is
    // released.
    explicit Object(FakeVds& vds) : vds_(vds) { ++FakeVdsAccess::Live(vds_); }
    virtual ~Object() { --FakeVdsAccess::Live(vds_); }

    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is copied first because refs_ is gone once the object has deleted itself.
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        *out = nullptr;
        // With several interface bases there are several IUnknown parts. Answering always with the
        // one under First gives the object a single identity, as COM requires.
        if (IsEqualIID(iid, IID_IUnknown)) {
            *out = static_cast<First*>(this);
        } else {
            *out = Interface(iid);
            if (!*out) return E_NOINTERFACE;
        }
        // The caller owns the reference added here; a refused interface adds none.
        AddRef();
        return S_OK;
    }

protected:
    // The interface asked for when the object answers to it, else null.
    virtual void* Interface(REFIID iid) = 0;
    // A reference, so a change a test makes to the FakeVds shows in the next call on an object
    // already held.
    FakeVds& vds_;

private:
    // A new object starts with the one reference its creator hands on, so nothing calls AddRef
    // after new.
    ULONG refs_ = 1;
};

// Owns one reference to each item until it is destroyed, whatever was fetched. A caller that drops
// the enumerator but keeps an item still holds a valid object through the reference Next added.
class Enum final : public Object<IEnumVdsObject> {
public:
    // Takes the references of `items`.
    Enum(FakeVds& vds, std::vector<IUnknown*> items) : Object(vds), items_(std::move(items)) {}
    ~Enum() override
    {
        for (IUnknown* item : items_) item->Release();
    }
    HRESULT STDMETHODCALLTYPE Next(ULONG count, IUnknown** objects, ULONG* fetched) override
    {
        // Fetching goes on from next_. With three items and a count of two, the first call gives
        // two and S_OK, the second gives one and S_FALSE, and the third gives none and S_FALSE. A
        // caller therefore has to look at the fetched number, not just at the result.
        ULONG n = 0;
        while (n < count && next_ < items_.size()) {
            objects[n] = items_[next_++];
            objects[n]->AddRef();
            ++n;
        }
        *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reset() override
    {
        next_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumVdsObject**) override { return E_NOTIMPL; }

private:
    // An enumerator answers to IUnknown only, which QueryInterface settles before asking here.
    void* Interface(REFIID) override { return nullptr; }
    std::vector<IUnknown*> items_;
    size_t next_ = 0;
};

// A new enumeration holding one new object for each of `entries`, unless
// the call is set to fail.
template <typename Entries, typename Make>
HRESULT Enumerate(FakeVds& vds, HRESULT result, Entries& entries, IEnumVdsObject** out, Make make)
{
    *out = nullptr;
    if (FAILED(result)) return result;
    std::vector<IUnknown*> items;
    // Taken by reference, since the new object keeps a reference to the entry; a copy would be
    // gone after the loop step. The new object's first reference passes to the enumerator.
    for (auto& entry : entries) items.push_back(make(entry));
    *out = new Enum(vds, std::move(items));
    return S_OK;
}

// The text and its terminator in COM task memory, which the receiver frees with CoTaskMemFree. Two
// characters take three wchar_t, six bytes on Windows.
wchar_t* CoCopy(const std::wstring& text)
{
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    return copy;
}

class Disk final : public Object<IVdsDisk, IVdsAdvancedDisk> {
public:
    Disk(FakeVds& vds, FakeVdsDisk& disk) : Object(vds), disk_(disk) {}

    HRESULT STDMETHODCALLTYPE GetProperties(VDS_DISK_PROP* prop) override
    {
        // Cleared before the result is looked at, so a failed call leaves null strings and nothing
        // to free.
        memset(prop, 0, sizeof(*prop));
        if (FAILED(disk_.properties)) return disk_.properties;
        // The name and an address, both the caller's to free.
        prop->pwszName = CoCopy(disk_.name);
        prop->pwszDiskAddress = CoCopy(L"Port0Path0Target0Lun0");
        return disk_.properties;
    }
    HRESULT STDMETHODCALLTYPE GetPartitionProperties(ULONGLONG, VDS_PARTITION_PROP*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryPartitions(VDS_PARTITION_PROP** props, LONG* count) override
    {
        *props = nullptr;
        *count = 0;
        if (FAILED(disk_.queryPartitions)) return disk_.queryPartitions;
        // A disk without partitions is a success with a null array and a count of zero, so there
        // is nothing to free.
        if (disk_.partitions.empty()) return S_OK;
        const size_t n = disk_.partitions.size();
        *props = static_cast<VDS_PARTITION_PROP*>(CoTaskMemAlloc(n * sizeof(VDS_PARTITION_PROP)));
        // Only number, offset and size are filled in; the other fields stay zero.
        memset(*props, 0, n * sizeof(VDS_PARTITION_PROP));
        for (size_t i = 0; i < n; ++i) {
            (*props)[i].ulPartitionNumber = disk_.partitions[i].number;
            (*props)[i].ullOffset = disk_.partitions[i].offset;
            (*props)[i].ullSize = disk_.partitions[i].size;
        }
        *count = static_cast<LONG>(n);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreatePartition(ULONGLONG, ULONGLONG, void*, IVdsAsync**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeletePartition(ULONGLONG offset, BOOL force, BOOL forceProtected) override
    {
        // Recorded before the result is given, so a deletion set to fail is still seen by the
        // test. The disk's partition list stays as it is.
        FakeVdsAccess::Deletions(vds_).push_back({disk_.name, offset, force, forceProtected});
        return disk_.deletePartition;
    }

private:
    // The result travels as a void pointer, so each branch has to cast to the exact interface
    // first: the two bases lie at different addresses in the object. Each flag is checked on its
    // own, so a disk can refuse IVdsAdvancedDisk and still answer to IVdsDisk.
    void* Interface(REFIID iid) override
    {
        if (IsEqualIID(iid, vds::IID_IVdsDisk) && disk_.answersDisk) return static_cast<IVdsDisk*>(this);
        if (IsEqualIID(iid, vds::IID_IVdsAdvancedDisk) && disk_.answersAdvanced)
            return static_cast<IVdsAdvancedDisk*>(this);
        return nullptr;
    }
    FakeVdsDisk& disk_;
};

class Pack final : public Object<IVdsPack> {
public:
    Pack(FakeVds& vds, FakeVdsPack& pack) : Object(vds), pack_(pack) {}
    HRESULT STDMETHODCALLTYPE GetProperties(void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetProvider(IVdsProvider**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryVolumes(IEnumVdsObject**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryDisks(IEnumVdsObject** disks) override
    {
        // The cast to IVdsDisk picks one of the disk's two IUnknown bases; without it the
        // conversion to the enumerator's IUnknown pointer would be ambiguous.
        return Enumerate(vds_, pack_.queryDisks, pack_.disks, disks,
                         [this](FakeVdsDisk& d) { return static_cast<IVdsDisk*>(new Disk(vds_, d)); });
    }

private:
    void* Interface(REFIID iid) override
    {
        return IsEqualIID(iid, vds::IID_IVdsPack) && pack_.answersPack ? static_cast<IVdsPack*>(this) : nullptr;
    }
    FakeVdsPack& pack_;
};

class Provider final : public Object<IVdsProvider, IVdsSwProvider> {
public:
    Provider(FakeVds& vds, FakeVdsProvider& provider) : Object(vds), provider_(provider) {}
    HRESULT STDMETHODCALLTYPE GetProperties(void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryPacks(IEnumVdsObject** packs) override
    {
        return Enumerate(vds_, provider_.queryPacks, provider_.packs, packs,
                         [this](FakeVdsPack& p) { return static_cast<IVdsPack*>(new Pack(vds_, p)); });
    }
    HRESULT STDMETHODCALLTYPE CreatePack(IVdsPack**) override { return E_NOTIMPL; }

private:
    void* Interface(REFIID iid) override
    {
        if (IsEqualIID(iid, vds::IID_IVdsProvider) && provider_.answersProvider)
            return static_cast<IVdsProvider*>(this);
        if (IsEqualIID(iid, vds::IID_IVdsSwProvider) && provider_.answersSoftware)
            return static_cast<IVdsSwProvider*>(this);
        return nullptr;
    }
    FakeVdsProvider& provider_;
};

class Service final : public Object<IVdsService> {
public:
    explicit Service(FakeVds& vds) : Object(vds) {}
    // Both readiness calls give the same set result at once; no waiting is played.
    HRESULT STDMETHODCALLTYPE IsServiceReady() override { return vds_.serviceReady; }
    HRESULT STDMETHODCALLTYPE WaitForServiceReady() override { return vds_.serviceReady; }
    HRESULT STDMETHODCALLTYPE GetProperties(void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryProviders(DWORD masks, IEnumVdsObject** providers) override
    {
        // Every provider here is a software one.
        std::vector<FakeVdsProvider> none;
        // Both choices are lvalues of one type, so the providers are passed on by reference and
        // not copied. The objects made from them may then keep references after this call returns.
        // The local list is empty, so nothing can refer to it.
        return Enumerate(vds_, vds_.queryProviders, masks & vds::VDS_QUERY_SOFTWARE_PROVIDERS ? vds_.providers : none,
                         providers,
                         [this](FakeVdsProvider& p) { return static_cast<IVdsProvider*>(new Provider(vds_, p)); });
    }
    HRESULT STDMETHODCALLTYPE QueryMaskedDisks(IEnumVdsObject**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryUnallocatedDisks(IEnumVdsObject**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetObject(VDS_OBJECT_ID, int, IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryDriveLetters(WCHAR, DWORD, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryFileSystemTypes(void**, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reenumerate() override
    {
        ++FakeVdsAccess::Reenumerations(vds_);
        // The hook runs before the result is returned and also when that result is a failure. It
        // may change the providers, so no object below the service should be held across this
        // call.
        if (vds_.onRescan) vds_.onRescan();
        return vds_.reenumerate;
    }
    HRESULT STDMETHODCALLTYPE Refresh() override
    {
        ++FakeVdsAccess::Refreshes(vds_);
        return vds_.refresh;
    }
    HRESULT STDMETHODCALLTYPE CleanupObsoleteMountPoints() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Advise(IUnknown*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reboot() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetFlags(ULONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ClearFlags(ULONG) override { return E_NOTIMPL; }

private:
    void* Interface(REFIID iid) override
    {
        return IsEqualIID(iid, vds::IID_IVdsService) ? static_cast<IVdsService*>(this) : nullptr;
    }
};

class Loader final : public Object<IVdsServiceLoader> {
public:
    explicit Loader(FakeVds& vds) : Object(vds) {}
    HRESULT STDMETHODCALLTYPE LoadService(LPWSTR, IVdsService** service) override
    {
        *service = nullptr;
        if (FAILED(vds_.loadService)) return vds_.loadService;
        *service = new Service(vds_);
        return S_OK;
    }

private:
    void* Interface(REFIID iid) override
    {
        return IsEqualIID(iid, vds::IID_IVdsServiceLoader) ? static_cast<IVdsServiceLoader*>(this) : nullptr;
    }
};

}  // namespace

FakeVds::FakeVds() = default;
FakeVds::~FakeVds() = default;

// Succeeds in every case; a service that cannot be loaded is played one step later, by
// LoadService. The caller owns the loader's one reference.
HRESULT FakeVds::CreateLoader(IVdsServiceLoader** loader)
{
    *loader = new Loader(*this);
    return S_OK;
}

}  // namespace disktest
