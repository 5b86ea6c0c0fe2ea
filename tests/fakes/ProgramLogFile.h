#pragma once
// The program's own log file, set up in a scratch folder for one test (each
// test case runs in its own process under ctest, and the log is set up once
// per process). Tests read back what the code under test logged.

#include "tests/fakes/TestScratch.h"

#include <string>
#include <string_view>
#include <vector>

namespace ov_test {

class ProgramLogFile {
public:
    ProgramLogFile();
    // Closes the log again, so that the next test of the same process (a
    // binary run whole) sets up its own.
    ~ProgramLogFile();
    ProgramLogFile(const ProgramLogFile&) = delete;
    ProgramLogFile& operator=(const ProgramLogFile&) = delete;

    const std::wstring& Path() const { return path_; }
    // The lines written so far that contain every one of `parts`.
    std::vector<std::string> LinesWith(std::initializer_list<std::string_view> parts) const;

private:
    ScratchDir folder_{L"programlog"};
    std::wstring path_;
};

}  // namespace ov_test
