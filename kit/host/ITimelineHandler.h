#pragma once
// Per-frame callbacks of a host: while at least one handler is registered,
// the host calls every handler about every 10 ms, and each call stands for
// 10 ms of animation time.

namespace SOUI {

struct ITimelineHandler {
    virtual void OnNextFrame() = 0;

protected:
    ~ITimelineHandler() = default;
};

}  // namespace SOUI
