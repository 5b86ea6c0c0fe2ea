// The knobs and logs of the stand-ins for one test: a scratch folder that
// OV_STANDIN_DIR names while the object lives (child processes inherit it).
#pragma once

#include <string>
#include <vector>

#include "tests/fakes/TestScratch.h"

namespace ov_test {

class StandinFolder {
public:
    StandinFolder();
    ~StandinFolder();
    StandinFolder(const StandinFolder&) = delete;
    StandinFolder& operator=(const StandinFolder&) = delete;

    const ScratchDir& Dir() const { return dir_; }

    // Replaces the knobs of the stand-in "name" (e.g. L"adv") with a JSON text.
    void SetKnobs(const std::wstring& name, const std::string& json);
    // The stand-in's log, one entry per line, in order.
    std::vector<std::string> LogLines(const std::wstring& name) const;
    // Waits, at most timeoutMs, until the log holds at least count lines.
    std::vector<std::string> WaitForLines(const std::wstring& name, size_t count, unsigned timeoutMs) const;

private:
    ScratchDir dir_;
    std::wstring saved_;
    bool hadSaved_ = false;
};

}  // namespace ov_test
