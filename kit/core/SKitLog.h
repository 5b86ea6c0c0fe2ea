// The kit's own warnings (an include refused, ...). The program routes them
// into its log; until it does, they go to the debugger's output.
#pragma once

namespace SOUI {

using KitLogSink = void (*)(const wchar_t* line);

// Installs the sink (null: back to the debugger) and returns the previous one.
KitLogSink SetKitLogSink(KitLogSink sink);
// One line, from any thread.
void KitLog(const wchar_t* line);

}  // namespace SOUI
