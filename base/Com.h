#pragma once
// The owners of what COM hands out: interface pointers, the thread's COM
// and OLE initialisation, strings (BSTR), variants and task memory.
//
//     base::ComInitialization com(COINIT_MULTITHREADED);
//     base::ComPtr<IWbemLocator> locator;
//     HRESULT hr = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
//                                   locator.put_void());
//
// Every system interface the program holds (WMI, VDS, the shell, streams)
// is held in a ComPtr; the owners keep the thread's last error as it was
// when they let go.

#include "base/UniqueResource.h"

#include <objbase.h>
#include <ole2.h>
#include <oleauto.h>

#include <utility>

namespace base {

// One reference to a COM interface (any type with AddRef and Release).
// Copying takes another reference; moving hands the one over.
template <typename T> class ComPtr {
public:
    ComPtr() noexcept = default;
    // Takes over one reference that the caller owned.
    explicit ComPtr(T* p) noexcept : p_(p) {}
    ComPtr(const ComPtr& other) noexcept : p_(other.p_)
    {
        if (p_) p_->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept
    {
        swap(other);
        return *this;
    }
    ~ComPtr() { reset(); }

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

    [[nodiscard]] T* release() noexcept { return std::exchange(p_, nullptr); }

    // Releases what is held and takes over `p`'s reference.
    void reset(T* p = nullptr) noexcept
    {
        T* old = std::exchange(p_, p);
        if (old) {
            const DWORD lastError = GetLastError();
            old->Release();
            SetLastError(lastError);
        }
    }

    // Releases what is held and gives the storage for an out-parameter.
    T** put() noexcept
    {
        reset();
        return &p_;
    }
    void** put_void() noexcept { return reinterpret_cast<void**>(put()); }
    IUnknown** put_unknown() noexcept { return reinterpret_cast<IUnknown**>(put()); }

    // QueryInterface into `out` (emptied first); the call's result.
    template <typename U> HRESULT QueryInto(REFIID iid, ComPtr<U>& out) const noexcept
    {
        if (!p_) {
            out.reset();
            return E_POINTER;
        }
        return p_->QueryInterface(iid, out.put_void());
    }

    void swap(ComPtr& other) noexcept { std::swap(p_, other.p_); }

private:
    T* p_ = nullptr;
};

// The thread's COM initialisation, undone by the destructor when this
// call did it. A thread that is already in the other apartment model
// (RPC_E_CHANGED_MODE) can still use COM, so that counts as usable too.
class ComInitialization {
public:
    explicit ComInitialization(DWORD model) noexcept : result_(CoInitializeEx(nullptr, model)) {}
    ComInitialization(const ComInitialization&) = delete;
    ComInitialization& operator=(const ComInitialization&) = delete;
    ~ComInitialization()
    {
        if (SUCCEEDED(result_)) CoUninitialize();
    }

    HRESULT result() const noexcept { return result_; }
    bool usable() const noexcept { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

private:
    HRESULT result_;
};

// OleInitialize for the thread (a single-threaded apartment with OLE's
// clipboard and drag and drop), undone by the destructor when it succeeded.
class OleInitialization {
public:
    OleInitialization() noexcept : result_(OleInitialize(nullptr)) {}
    OleInitialization(const OleInitialization&) = delete;
    OleInitialization& operator=(const OleInitialization&) = delete;
    ~OleInitialization()
    {
        if (SUCCEEDED(result_)) OleUninitialize();
    }

    HRESULT result() const noexcept { return result_; }

private:
    HRESULT result_;
};

namespace close_fn {
inline void Bstr(BSTR text) noexcept
{
    SysFreeString(text);
}
template <typename T> inline void CoTaskMemory(T* memory) noexcept
{
    CoTaskMemFree(memory);
}
}  // namespace close_fn

// SysAllocString and the BSTRs that COM calls return.
using UniqueBstr = UniqueResource<ResourceTraits<BSTR, &close_fn::Bstr, &NullValue<BSTR>>>;

// Memory that a COM or shell call allocated with CoTaskMemAlloc
// (SHGetKnownFolderPath, IVdsDisk::GetProperties' texts, ...).
template <typename T>
using UniqueCoTaskMemory = UniqueResource<ResourceTraits<T*, &close_fn::CoTaskMemory<T>, &NullValue<T*>>>;

// A VARIANT, cleared (its string or interface let go) when the owner goes
// or is reused.
class UniqueVariant {
public:
    UniqueVariant() noexcept { VariantInit(&value_); }
    UniqueVariant(const UniqueVariant&) = delete;
    UniqueVariant& operator=(const UniqueVariant&) = delete;
    ~UniqueVariant() { reset(); }

    const VARIANT& get() const noexcept { return value_; }
    const VARIANT* operator->() const noexcept { return &value_; }

    void reset() noexcept
    {
        const DWORD lastError = GetLastError();
        VariantClear(&value_);
        SetLastError(lastError);
    }
    // Cleared first, for calls that fill a VARIANT.
    VARIANT* put() noexcept
    {
        reset();
        return &value_;
    }

private:
    VARIANT value_;
};

}  // namespace base
