// How long a fake tool in mode "hang=1" stays before it ends by itself.
// Tests that end such a tool wait for their own event, bounded well short of
// this: a wait that ends long before it was ended by its caller, not by the
// tool's own end.
#pragma once

namespace ov_test {

inline constexpr unsigned kFakeHangMs = 120000;

// A bound for a wait that a hanging fake would hold: reached only when the
// caller waits for the tool (or hangs itself), never by a busy machine.
inline constexpr unsigned kWaitShortOfFakeHangMs = kFakeHangMs / 4;

}  // namespace ov_test
