/*
 * Gives C++ shapes to COM interfaces so that calls land in the right vtable slots. A search goes
 * from the loader to the service, its software providers, their packs and disks, and ends at the
 * advanced disk interface that lists and deletes partitions; enumerators carry the objects as
 * IUnknown, and QueryInterface with the ids below turns them into typed ones. Slot order and
 * parameter lists are the binary contract: a slot may not be moved, removed or inserted, even if
 * nothing calls it.
 */
#pragma once
// The Virtual Disk Service interfaces that the partition wiper uses. MinGW's
// vds.h carries the property structures but none of the interfaces (and its
// vdslun.h clashes with it), so the interfaces are declared here in the
// documented vtable order. Only the slots the program calls are typed.

#include <windows.h>
#include <objbase.h>
#define __vdslun_h__
#include <vds.h>

namespace vds {

// {9C38ED61-D565-4728-AEEE-C80952F0ECDE}
inline constexpr CLSID CLSID_VdsLoader = {0x9c38ed61, 0xd565, 0x4728, {0xae, 0xee, 0xc8, 0x09, 0x52, 0xf0, 0xec, 0xde}};
// QueryInterface matches these ids by value, so a changed digit makes the request fail even though
// the code still compiles.
inline constexpr IID IID_IVdsServiceLoader = {
    0xe0393303, 0x90d4, 0x4a97, {0xab, 0x71, 0xe9, 0xb6, 0x71, 0xee, 0x27, 0x29}};
inline constexpr IID IID_IVdsService = {0x0818a8ef, 0x9ba9, 0x40d8, {0xa6, 0xf9, 0xe2, 0x28, 0x33, 0xcc, 0x77, 0x1e}};
inline constexpr IID IID_IVdsProvider = {0x10c5e575, 0x7984, 0x4e81, {0xa5, 0x6b, 0x43, 0x1f, 0x5f, 0x92, 0xae, 0x42}};
inline constexpr IID IID_IVdsSwProvider = {
    0x9aa58360, 0xce33, 0x4f92, {0xb6, 0x58, 0xed, 0x24, 0xb1, 0x44, 0x25, 0xb8}};
inline constexpr IID IID_IVdsPack = {0x3b69d7f5, 0x9d94, 0x4648, {0x91, 0xca, 0x79, 0x93, 0x9b, 0xa2, 0x63, 0xbf}};
inline constexpr IID IID_IVdsDisk = {0x07e5c822, 0xf00c, 0x47a1, {0x8f, 0xce, 0xb2, 0x44, 0xda, 0x56, 0xfd, 0x06}};
inline constexpr IID IID_IVdsAdvancedDisk = {
    0x6e6f6b40, 0x977c, 0x4069, {0xbd, 0xdd, 0xac, 0x71, 0x00, 0x59, 0xf8, 0xc0}};

// A success code, since its top bit is clear: FAILED() is false for it, and a caller that cares
// must compare with it.
constexpr HRESULT VDS_S_PROPERTIES_INCOMPLETE = 0x00042711L;
constexpr DWORD VDS_QUERY_SOFTWARE_PROVIDERS = 0x1;

}  // namespace vds

// Declared ahead because the signatures below name them before their definitions. IVdsAsync stays
// incomplete, which is enough for passing pointers.
struct IVdsService;
struct IEnumVdsObject;
struct IVdsPack;
struct IVdsAsync;

struct IVdsServiceLoader : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE LoadService(LPWSTR machineName, IVdsService** service) = 0;
};

// The partition code calls WaitForServiceReady, QueryProviders, Reenumerate and Refresh; the slots
// before and between them must stay so that these keep their positions.
struct IVdsService : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE IsServiceReady() = 0;
    virtual HRESULT STDMETHODCALLTYPE WaitForServiceReady() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetProperties(void* serviceProp) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryProviders(DWORD masks, IEnumVdsObject** providers) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryMaskedDisks(IEnumVdsObject** disks) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryUnallocatedDisks(IEnumVdsObject** disks) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetObject(VDS_OBJECT_ID id, int type, IUnknown** object) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryDriveLetters(WCHAR first, DWORD count, void* props) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryFileSystemTypes(void** props, LONG* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reenumerate() = 0;
    virtual HRESULT STDMETHODCALLTYPE Refresh() = 0;
    virtual HRESULT STDMETHODCALLTYPE CleanupObsoleteMountPoints() = 0;
    virtual HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reboot() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFlags(ULONG flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE ClearFlags(ULONG flags) = 0;
};

// Next answers S_OK when it delivered the full count and S_FALSE when fewer were left. The caller
// owns a reference to the objects it receives.
struct IEnumVdsObject : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Next(ULONG count, IUnknown** objects, ULONG* fetched) = 0;
    virtual HRESULT STDMETHODCALLTYPE Skip(ULONG count) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IEnumVdsObject** copy) = 0;
};

struct IVdsProvider : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetProperties(void* providerProp) = 0;
};

struct IVdsSwProvider : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryPacks(IEnumVdsObject** packs) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreatePack(IVdsPack** pack) = 0;
};

struct IVdsPack : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetProperties(void* packProp) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetProvider(IVdsProvider** provider) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryVolumes(IEnumVdsObject** volumes) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryDisks(IEnumVdsObject** disks) = 0;
};

// The real interface goes on after this slot; the declaration can stop here because later slots do
// not shift earlier ones.
struct IVdsDisk : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetProperties(VDS_DISK_PROP* diskProp) = 0;
};

// Partitions are addressed by their byte offset on the disk, not by number. QueryPartitions
// allocates the array, and the caller has to free it.
struct IVdsAdvancedDisk : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetPartitionProperties(ULONGLONG offset, VDS_PARTITION_PROP* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryPartitions(VDS_PARTITION_PROP** props, LONG* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreatePartition(ULONGLONG offset, ULONGLONG size, void* params,
                                                      IVdsAsync** async) = 0;
    virtual HRESULT STDMETHODCALLTYPE DeletePartition(ULONGLONG offset, BOOL force, BOOL forceProtected) = 0;
};
