#pragma once
// The container's accelerator manager: targets register key codes (see
// ParseAccelerator: virtual key plus MOD_* flags), and a key press is offered
// to the targets of its code, the latest registration first, until one
// reports it consumed.

#include <windows.h>

#include <vector>

namespace SOUI {

struct IAcceleratorTarget {
    // TRUE when the target took the key.
    virtual BOOL OnAcceleratorPressed(DWORD accel) = 0;

protected:
    ~IAcceleratorTarget() = default;
};

class SAccelMgr {
public:
    // Registering the same (code, target) twice keeps one entry.
    void RegisterAccelerator(DWORD accel, IAcceleratorTarget* target);
    void UnregisterAccelerator(DWORD accel, IAcceleratorTarget* target);
    // Drops every registration of a target (it is going away).
    void UnregisterTarget(IAcceleratorTarget* target);

    // Offers a key; TRUE when a target consumed it. Targets may unregister
    // (themselves or others) while being told.
    BOOL ProcessAccelerator(DWORD accel);
    // The code of a key-down message with the current modifier state.
    static DWORD AccelFromKey(UINT vk);

private:
    struct Entry {
        DWORD accel;
        IAcceleratorTarget* target;
    };
    bool Has(DWORD accel, IAcceleratorTarget* target) const;
    std::vector<Entry> m_entries;
};

}  // namespace SOUI
