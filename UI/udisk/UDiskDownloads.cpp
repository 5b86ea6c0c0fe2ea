/*
 * Downloads the resources, then the image, and passes back the first outcome other than kDone at
 * once, before the counters are forced to their end values.
 */
#include "UI/udisk/UDiskDownloads.h"

#include "app/ProgramClock.h"

namespace {

constexpr DWORD kBeforeMakePageMs = 3000;

}  // namespace

DownloadOutcome RunUDiskDownloads(DownloadCore& core, DownloadCounters& counters, const RenewResourceMap& resources,
                                  const UDiskDownloadFolders& folders, const SelectedSystemImageInfo& image)
{
    DownloadOutcome step = core.DownloadResources(resources, ResourceFolders{folders.workFolder, folders.installRoot});
    if (step != DownloadOutcome::kDone) return step;
    step = core.DownloadImage(image.mirror, folders.workFolder + L"\\image");
    if (step != DownloadOutcome::kDone) return step;
    counters.systemPercent.exchange(100);
    counters.systemCount.exchange(1);
    counters.filePercent.exchange(100);
    counters.fileCount.exchange(static_cast<int32_t>(resources.size()));
    ClockWait(kBeforeMakePageMs);
    // The flag is read again because a cancel during the wait must not let the make page follow.
    return core.Cancelled() ? DownloadOutcome::kCancelled : DownloadOutcome::kDone;
}
