#include "base/Com.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

namespace {

// An interface that counts its references and disturbs the last error when
// it lets one go, as some system objects do.
class Counted : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (IsEqualIID(iid, IID_IUnknown)) {
            *out = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return --references;
    }

    ULONG references = 1;  // the creator's
};

static_assert(std::is_nothrow_move_constructible_v<base::ComPtr<IUnknown>>);
static_assert(!std::is_convertible_v<base::ComPtr<IUnknown>, IUnknown*>, "get() is spelled out");
static_assert(!std::is_convertible_v<IUnknown*, base::ComPtr<IUnknown>>, "adopting a reference is spelled out");

TEST(ComPtr, HoldsOneReferenceAndKeepsTheLastError)
{
    Counted object;
    {
        base::ComPtr<Counted> held(&object);
        EXPECT_EQ(object.references, 1u);
        base::ComPtr<Counted> copy = held;
        EXPECT_EQ(object.references, 2u);
        base::ComPtr<Counted> moved = std::move(copy);
        EXPECT_FALSE(copy);
        EXPECT_EQ(object.references, 2u);
        SetLastError(ERROR_FILE_NOT_FOUND);
        moved.reset();
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        EXPECT_EQ(object.references, 1u);
    }
    EXPECT_EQ(object.references, 0u);
}

TEST(ComPtr, PutReleasesFirstAndReleaseHandsOver)
{
    Counted first, second;
    base::ComPtr<Counted> held(&first);
    Counted** slot = held.put();
    EXPECT_EQ(first.references, 0u);
    EXPECT_EQ(*slot, nullptr);
    *slot = &second;
    EXPECT_EQ(held.get(), &second);
    Counted* raw = held.release();
    EXPECT_EQ(raw, &second);
    EXPECT_FALSE(held);
    EXPECT_EQ(second.references, 1u);
}

TEST(ComPtr, QueryIntoGivesTheInterfaceOrNothing)
{
    Counted object;
    base::ComPtr<Counted> held(&object);
    base::ComPtr<IUnknown> unknown;
    EXPECT_EQ(held.QueryInto(IID_IUnknown, unknown), S_OK);
    EXPECT_EQ(unknown.get(), static_cast<IUnknown*>(&object));
    EXPECT_EQ(object.references, 2u);

    base::ComPtr<IStream> stream;
    EXPECT_EQ(held.QueryInto(IID_IStream, stream), E_NOINTERFACE);
    EXPECT_FALSE(stream);
    EXPECT_EQ(base::ComPtr<Counted>().QueryInto(IID_IUnknown, unknown), E_POINTER);
    EXPECT_FALSE(unknown);
    EXPECT_EQ(object.references, 1u);
}

TEST(ComInitialization, UndoesOnlyWhatItDid)
{
    {
        const base::ComInitialization outer(COINIT_MULTITHREADED);
        ASSERT_TRUE(SUCCEEDED(outer.result()));
        {
            // Another model on the same thread: COM can be used, but this
            // call owes no CoUninitialize.
            const base::ComInitialization other(COINIT_APARTMENTTHREADED);
            EXPECT_EQ(other.result(), RPC_E_CHANGED_MODE);
            EXPECT_TRUE(other.usable());
        }
        base::ComPtr<IStream> stream;
        EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.put()), S_OK) << "COM still initialised";
    }
    // Both gone: the thread may now take the other model.
    const base::ComInitialization apartment(COINIT_APARTMENTTHREADED);
    EXPECT_TRUE(SUCCEEDED(apartment.result()));
}

TEST(UniqueVariant, ClearingLetsItsInterfaceGo)
{
    Counted object;
    base::UniqueVariant value;
    EXPECT_EQ(value->vt, VT_EMPTY);
    VARIANT* slot = value.put();
    slot->vt = VT_UNKNOWN;
    slot->punkVal = &object;
    object.AddRef();
    EXPECT_EQ(object.references, 2u);
    value.put();
    EXPECT_EQ(object.references, 1u);
    EXPECT_EQ(value->vt, VT_EMPTY);

    base::UniqueBstr text(SysAllocString(L"ROOT\\CIMV2"));
    ASSERT_TRUE(text);
    EXPECT_EQ(SysStringLen(text.get()), 10u);
}

}  // namespace
