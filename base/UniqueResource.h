#pragma once
// A move-only owner of one Windows resource, parameterised by a traits type
// that names the resource's type, its empty value and how it is closed:
//
//     struct Traits {
//         using Type = HANDLE;
//         static Type Empty() noexcept;        // the value that owns nothing
//         static void Close(Type) noexcept;    // called only on a non-empty value
//     };
//
// The aliases in Handles.h (and InternetHandle.h, WinHttpHandle.h) say in
// their names which empty value they use; pick the one that matches the
// function that returned the value (CreateFileW: INVALID_HANDLE_VALUE,
// CreateEventW and OpenProcess: null).
//
// - No implicit conversion to the raw type: call get().
// - release() hands the value over and leaves the owner empty; ignoring its
//   result would leak, so it is [[nodiscard]].
// - put() closes what is held first and gives the address of the storage,
//   for functions that return the value through an out-parameter.
// - Closing leaves the thread's last error as it was, so a failure can be
//   reported after the clean-up that follows it.

#include <windows.h>

#include <utility>

namespace base {

template <typename Traits> class UniqueResource {
public:
    using Type = typename Traits::Type;

    UniqueResource() noexcept : value_(Traits::Empty()) {}
    explicit UniqueResource(Type value) noexcept : value_(value) {}
    UniqueResource(UniqueResource&& other) noexcept : value_(other.Take()) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept
    {
        if (this != &other) reset(other.Take());
        return *this;
    }
    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;
    ~UniqueResource() { reset(); }

    Type get() const noexcept { return value_; }
    bool is_valid() const noexcept { return value_ != Traits::Empty(); }
    explicit operator bool() const noexcept { return is_valid(); }

    [[nodiscard]] Type release() noexcept { return Take(); }

    // Closes what is held (keeping the last error) and holds `value`.
    void reset(Type value = Traits::Empty()) noexcept
    {
        const Type old = value_;
        value_ = value;
        if (old != Traits::Empty()) {
            const DWORD lastError = GetLastError();
            Traits::Close(old);
            SetLastError(lastError);
        }
    }

    Type* put() noexcept
    {
        reset();
        return &value_;
    }

    void swap(UniqueResource& other) noexcept { std::swap(value_, other.value_); }

private:
    Type Take() noexcept
    {
        const Type value = value_;
        value_ = Traits::Empty();
        return value;
    }

    Type value_;
};

// Traits from a closing function and an empty value, both given as plain
// functions (INVALID_HANDLE_VALUE is not a constant expression, and the
// address of an imported Windows function is not one either).
template <typename T, void (*CloseFn)(T) noexcept, T (*EmptyFn)() noexcept> struct ResourceTraits {
    using Type = T;
    static Type Empty() noexcept { return EmptyFn(); }
    static void Close(Type value) noexcept { CloseFn(value); }
};

template <typename T> constexpr T NullValue() noexcept
{
    return nullptr;
}

inline HANDLE InvalidHandleValue() noexcept
{
    return INVALID_HANDLE_VALUE;
}

}  // namespace base
