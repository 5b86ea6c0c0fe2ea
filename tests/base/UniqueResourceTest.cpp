#include "base/Handles.h"
#include "base/UniqueResource.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

namespace {

// A resource that only counts: which values were closed, and how often.
struct CountingTraits {
    using Type = int;
    static inline int closes = 0;
    static inline int lastClosed = 0;
    static int Empty() noexcept { return -1; }
    static void Close(int value) noexcept
    {
        ++closes;
        lastClosed = value;
        SetLastError(ERROR_INVALID_HANDLE);  // a closer that disturbs the last error
    }
};
using Counted = base::UniqueResource<CountingTraits>;

class UniqueResourceTest : public ::testing::Test {
protected:
    void SetUp() override { CountingTraits::closes = 0; }
};

bool IsOpenHandle(HANDLE h)
{
    DWORD flags = 0;
    return GetHandleInformation(h, &flags) != FALSE;
}

static_assert(!std::is_copy_constructible_v<base::UniqueHandle>);
static_assert(!std::is_copy_assignable_v<base::UniqueHandle>);
static_assert(std::is_nothrow_move_constructible_v<base::UniqueHandle>);
static_assert(std::is_nothrow_move_assignable_v<base::UniqueHandle>);
static_assert(!std::is_convertible_v<base::UniqueHandle, HANDLE>);
static_assert(!std::is_convertible_v<base::UniqueFileHandle, HANDLE>);
static_assert(!std::is_convertible_v<base::UniqueRegKey, HKEY>);
static_assert(!std::is_convertible_v<HANDLE, base::UniqueHandle>, "adopting a handle is spelled out");
static_assert(!std::is_convertible_v<base::UniqueHandle, bool>, "only an explicit test for emptiness");

TEST_F(UniqueResourceTest, EachOwnerStartsAtItsOwnEmptyValue)
{
    EXPECT_EQ(base::UniqueFileHandle().get(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(base::UniqueFindHandle().get(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(base::UniqueHandle().get(), nullptr);
    EXPECT_EQ(base::UniqueRegKey().get(), nullptr);
    EXPECT_EQ(base::UniqueModule().get(), nullptr);
    EXPECT_EQ(base::UniqueBitmap().get(), nullptr);

    // A null handle is not empty for an owner whose empty value is
    // INVALID_HANDLE_VALUE, and the other way round: mixing them up shows.
    base::UniqueHandle nullOwner(INVALID_HANDLE_VALUE);
    EXPECT_TRUE(nullOwner.is_valid());
    static_cast<void>(nullOwner.release());  // the pseudo handle of this process, not to be closed
    base::UniqueFileHandle fileOwner;
    EXPECT_FALSE(fileOwner);
}

TEST_F(UniqueResourceTest, ClosesOnceWhateverPathTheValueTakes)
{
    {
        Counted a(7);
        Counted b(std::move(a));
        EXPECT_FALSE(a.is_valid());
        Counted c;
        c = std::move(b);
        c = std::move(c);  // self-move keeps the value
        EXPECT_EQ(c.get(), 7);
        EXPECT_EQ(CountingTraits::closes, 0);
    }
    EXPECT_EQ(CountingTraits::closes, 1);
    EXPECT_EQ(CountingTraits::lastClosed, 7);

    Counted held(1);
    Counted other(2);
    held = std::move(other);  // the old value goes first
    EXPECT_EQ(CountingTraits::closes, 2);
    EXPECT_EQ(CountingTraits::lastClosed, 1);
    held.reset();
    held.reset();
    EXPECT_EQ(CountingTraits::closes, 3);

    Counted given(3);
    const int value = given.release();
    EXPECT_EQ(value, 3);
    EXPECT_FALSE(given);
    EXPECT_EQ(CountingTraits::closes, 3);
}

TEST_F(UniqueResourceTest, PutClosesTheHeldValueBeforeHandingOutTheStorage)
{
    Counted held(5);
    int* storage = held.put();
    EXPECT_EQ(CountingTraits::closes, 1);
    EXPECT_EQ(CountingTraits::lastClosed, 5);
    EXPECT_EQ(*storage, -1);
    *storage = 6;
    EXPECT_EQ(held.get(), 6);

    base::UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(event);
    const HANDLE old = event.get();
    HANDLE* out = event.put();
    EXPECT_FALSE(IsOpenHandle(old));
    EXPECT_EQ(*out, nullptr);
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), out, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    EXPECT_TRUE(IsOpenHandle(event.get()));
}

TEST_F(UniqueResourceTest, ClosingKeepsTheLastError)
{
    {
        Counted held(1);
        SetLastError(ERROR_SHARING_VIOLATION);
    }
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

    // A real close, including one that fails and sets an error of its own.
    base::UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(event);
    SetLastError(ERROR_FILE_NOT_FOUND);
    event.reset();
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    base::UniqueHandle bogus(reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(0x7ff0)));
    SetLastError(ERROR_ACCESS_DENIED);
    bogus.reset();
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(UniqueResourceTest, RealOwnersCloseTheirObjects)
{
    HANDLE raw = nullptr;
    {
        base::UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        raw = event.get();
        EXPECT_TRUE(IsOpenHandle(raw));
    }
    EXPECT_FALSE(IsOpenHandle(raw));

    wchar_t folder[MAX_PATH] = {};
    ASSERT_NE(GetTempPathW(MAX_PATH, folder), 0u);
    wchar_t path[MAX_PATH] = {};
    ASSERT_NE(GetTempFileNameW(folder, L"bas", 0, path), 0u);
    {
        base::UniqueFileHandle file(
            CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(file);
        // Opened without sharing: a second open fails while the owner lives.
        base::UniqueFileHandle second(CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        EXPECT_FALSE(second);
    }
    base::UniqueFileHandle reopened(CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_TRUE(reopened);
    reopened.reset();
    EXPECT_TRUE(DeleteFileW(path));

    base::UniqueRegKey key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, key.put()), ERROR_SUCCESS);
    EXPECT_TRUE(key);

    base::UniqueBitmap bitmap(CreateBitmap(4, 4, 1, 32, nullptr));
    ASSERT_TRUE(bitmap);
    const HBITMAP rawBitmap = bitmap.get();
    bitmap.reset();
    BITMAP info = {};
    EXPECT_EQ(GetObjectW(rawBitmap, sizeof(info), &info), 0) << "the bitmap is deleted";
}

}  // namespace
