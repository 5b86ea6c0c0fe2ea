// A 32-bit flag word that state objects shared between a pool's users and
// their tasks derive from (the URL image control's picture holder, for one).
#pragma once

#include <atomic>
#include <cstdint>

class CStateUtil {
public:
    virtual ~CStateUtil() = default;
    virtual void SetState(uint32_t state);
    virtual void AddState(uint32_t bits);
    virtual void RemoveState(uint32_t bits);
    // True when every given bit is set.
    virtual bool HasState(uint32_t bits) const;
    virtual uint32_t GetState() const;

private:
    std::atomic<uint32_t> state_{0};
};
