// A toolbox tool as the service hands it out: it only records its start (and
// its end) in "tool_program_calls.txt" beside itself, whatever its file is
// named, and ends with code 0.
#include "tests/fakes/FakeToolCommon.h"

int wmain()
{
    return fake_tool::RunFake(L"tool_program",
                              [](const std::vector<std::wstring>&, const std::map<std::string, std::string>&,
                                 const std::wstring&) { return 0; });
}
