#pragma once
// A fixture that catches the program log's lines, as
// "[subsystem][level][file:line] text", for the tests of what base logs:
// the program file's pattern with the logger's name where the file has the
// time, so a test sees which subsystem's logger wrote a line.

#include "base/SubsystemLog.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <memory>
#include <sstream>
#include <string>

namespace base_test {

class LogLinesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(lines_);
        sink_->set_pattern("[%n][%l][%s:%#] %v");
        base::SetProgramLogSinks({sink_});
    }
    void TearDown() override { base::SetProgramLogSinks({}); }
    std::string Lines() const { return lines_.str(); }

private:
    std::ostringstream lines_;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

}  // namespace base_test
