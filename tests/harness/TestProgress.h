// A note of how far the running test has come, which the test main's
// watchdog adds to its line when the test overruns its limit: a test that
// waits for a step that never comes is then named with the step, not only
// with the test. Cheap enough to call on every step; any thread.
#pragma once

namespace ov_test {

void NoteTestProgress(const char* text);

}  // namespace ov_test
