// The overall percent of a run over several files: each file has an equal
// share, and the file in progress adds its own percent of that share.
#pragma once

#include <cstdint>

class MultiFileProgress {
public:
    void Reset();
    void SetTotal(uint64_t count);
    void NextFile();

    // (current - 1) * 100 / total + percent / total, truncated; `percent` is
    // the current file's own (0-100). 0 before the first file or without
    // files, never above 100.
    uint64_t GetTotalPercent(uint64_t percent) const;

    uint64_t total = 0;
    uint64_t current = 0;  // 1-based index of the file in progress
};
