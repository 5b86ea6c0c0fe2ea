#include "tests/fakes/ProgramLogFile.h"

#include "app/Log.h"

namespace ov_test {

ProgramLogFile::ProgramLogFile()
{
    // A logger that an earlier case of the process set up without this
    // class would keep writing into its own folder.
    ResetLogRegistryForTests();
    const std::wstring folder = folder_.Join(L"logs");
    SetLogDirectory(folder);
    InitFileLogger(kLogFileName);
    path_ = folder + L"\\" + kLogFileName;
}

ProgramLogFile::~ProgramLogFile()
{
    ResetLogRegistryForTests();
}

std::vector<std::string> ProgramLogFile::LinesWith(std::initializer_list<std::string_view> parts) const
{
    FlushDefaultLogger();
    const std::string text = ReadFileBytes(path_);
    std::vector<std::string> found;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        bool all = true;
        for (std::string_view part : parts) all = all && line.find(part) != std::string::npos;
        if (all) found.push_back(line);
        start = end + 1;
    }
    return found;
}

}  // namespace ov_test
