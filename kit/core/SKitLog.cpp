/*
 * Hands each kit warning to the installed sink, or to the debugger's output when none is set.
 */
#include "kit/core/SKitLog.h"

#include "base/SubsystemLog.h"

#include <windows.h>

#include <atomic>

namespace SOUI {

namespace {

std::atomic<KitLogSink> g_sink{nullptr};

}  // namespace

KitLogSink SetKitLogSink(KitLogSink sink)
{
    return g_sink.exchange(sink);
}

void KitLog(const wchar_t* line)
{
    // The pointer is loaded once, so a swap between the test and the call cannot turn it null.
    if (KitLogSink sink = g_sink.load()) {
        sink(line);
        return;
    }
    base::LogText(base::Subsystem::kit, spdlog::level::warn, OV_SOURCE_LOC, std::wstring(line ? line : L"") + L"\n",
                  base::LogTarget::debugger);
}

}  // namespace SOUI
