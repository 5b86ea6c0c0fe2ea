// Usage events that both reinstall workflows send alike.
#pragma once

struct SelectedSystemImageInfo;

// The "process" event of a workflow that went through with `image`:
// condition_result 1, no cause, and the image's description
// ("system version arch") as "system".
void ReportProcessWithImage(const SelectedSystemImageInfo& image);
