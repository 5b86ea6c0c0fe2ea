// Reference counting for the layer's shared objects (bitmaps, fonts, skins,
// style pools, factories, adapters, tooltip factories).
//
// An object starts with one reference, owned by whoever created it. Release
// of the last reference calls OnFinalRelease, which deletes the object unless
// a class overrides it (for example to return itself to a pool).
// The counter is atomic so that a worker may drop its reference to a decoded
// bitmap; every other use is on the UI thread.
#pragma once

#include <atomic>
#include <memory>
#include <utility>

namespace SOUI {

struct IObjRef {
    virtual long AddRef() = 0;
    virtual long Release() = 0;
    virtual void OnFinalRelease() = 0;

protected:
    virtual ~IObjRef() = default;
};

template <class T> class TObjRefImpl : public T {
public:
    template <class... Args> explicit TObjRefImpl(Args&&... args) : T(std::forward<Args>(args)...) {}
    virtual ~TObjRefImpl() = default;

    long AddRef() override { return ++m_cRef; }
    long Release() override
    {
        long n = --m_cRef;
        if (n == 0) this->OnFinalRelease();
        return n;
    }
    void OnFinalRelease() override { delete this; }
    long GetRefCount() const { return m_cRef; }

private:
    std::atomic<long> m_cRef{1};
};

// A smart pointer that holds one reference. Construction and assignment from a
// raw pointer add a reference; Attach adopts the caller's reference instead.
template <class T> class SAutoRefPtr {
public:
    SAutoRefPtr() = default;
    SAutoRefPtr(T* p) : m_p(p)
    {
        if (m_p) m_p->AddRef();
    }
    SAutoRefPtr(const SAutoRefPtr& o) : SAutoRefPtr(o.m_p) {}
    SAutoRefPtr(SAutoRefPtr&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    template <class U> SAutoRefPtr(const SAutoRefPtr<U>& o) : SAutoRefPtr(static_cast<T*>(o.get())) {}
    ~SAutoRefPtr()
    {
        if (m_p) m_p->Release();
    }

    SAutoRefPtr& operator=(T* p)
    {
        if (p) p->AddRef();
        T* old = std::exchange(m_p, p);
        if (old) old->Release();
        return *this;
    }
    SAutoRefPtr& operator=(const SAutoRefPtr& o) { return *this = o.m_p; }
    SAutoRefPtr& operator=(SAutoRefPtr&& o) noexcept
    {
        if (this != std::addressof(o)) {  // operator& is overloaded
            T* old = std::exchange(m_p, std::exchange(o.m_p, nullptr));
            if (old) old->Release();
        }
        return *this;
    }

    // Takes over a reference the caller already owns (a fresh object).
    void Attach(T* p)
    {
        T* old = std::exchange(m_p, p);
        if (old) old->Release();
    }
    [[nodiscard]] T* Detach() { return std::exchange(m_p, nullptr); }
    // For out-parameters of factory calls: drops the current object first.
    T** operator&()
    {
        Attach(nullptr);
        return &m_p;
    }

    T* get() const { return m_p; }
    operator T*() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

}  // namespace SOUI
