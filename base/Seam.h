#pragma once
// A process-wide implementation of an interface that tests can replace:
// the disk driver, the device tree, the firmware. One rule for all of them:
// null stands for the system's own, in both directions.
//
//     IDiskSystem& DiskSystem();                          // the one in force
//     IDiskSystem* SetDiskSystem(IDiskSystem* driver);    // the one before, null: the system's
//
// are defined, with WindowsDiskSystem() (a static Win32DiskSystem), in the
// namespace that declares them, by
//
//     OV_SYSTEM_SEAM(IDiskSystem, Win32DiskSystem, WindowsDiskSystem, DiskSystem, SetDiskSystem)

#include <atomic>

namespace base {

template <typename Interface> class Seam {
public:
    explicit constexpr Seam(Interface& (*system)()) noexcept : system_(system) {}
    Seam(const Seam&) = delete;
    Seam& operator=(const Seam&) = delete;

    // The one in force: the installed one, else the system's own.
    Interface& Get() const noexcept
    {
        Interface* installed = installed_.load(std::memory_order_acquire);
        return installed ? *installed : system_();
    }

    // Installs `replacement` for the whole process (null: back to the
    // system's own) and returns the one installed before, null when the
    // system's own was in force; handing that back restores the state.
    Interface* Set(Interface* replacement) noexcept
    {
        return installed_.exchange(replacement, std::memory_order_acq_rel);
    }

private:
    Interface& (*system_)();
    std::atomic<Interface*> installed_{nullptr};
};

}  // namespace base

// The system's own implementation (one static `SystemType`), and the
// getter and the setter of the seam over it.
#define OV_SYSTEM_SEAM(Interface, SystemType, system, getter, setter)                                                  \
    Interface& system()                                                                                                \
    {                                                                                                                  \
        static SystemType instance;                                                                                    \
        return instance;                                                                                               \
    }                                                                                                                  \
    namespace {                                                                                                        \
    constinit ::base::Seam<Interface> g_##getter##Seam(&system);                                                       \
    }                                                                                                                  \
    Interface& getter()                                                                                                \
    {                                                                                                                  \
        return g_##getter##Seam.Get();                                                                                 \
    }                                                                                                                  \
    Interface* setter(Interface* replacement)                                                                          \
    {                                                                                                                  \
        return g_##getter##Seam.Set(replacement);                                                                      \
    }
