// Switch object of the transfer trace written to the debugger output.
#pragma once

class CDebugStr {
public:
    CDebugStr() = default;
    virtual ~CDebugStr() = default;
    virtual bool Open() { return true; }
    virtual bool Close() { return true; }
    virtual bool Flush() { return true; }
    virtual void Enable(bool enabled) { enabled_ = enabled; }
    virtual bool Reset() { return true; }

    bool IsEnabled() const { return enabled_; }

private:
    bool enabled_ = false;
};
