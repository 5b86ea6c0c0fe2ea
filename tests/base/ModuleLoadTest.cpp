#include "base/ModuleLoad.h"
#include "tests/base/LogLinesTest.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <sstream>
#include <string>

namespace {

class ModuleLoadTest : public base_test::LogLinesTest {};

using TickFn = DWORD(WINAPI*)();

TEST_F(ModuleLoadTest, AMissingExportIsLoggedOnlyWhenItIsNeeded)
{
    const base::UniqueModule kernel = base::LoadSystemModule(base::Subsystem::app, L"kernel32.dll");
    ASSERT_TRUE(kernel);
    const auto tick = base::FindExport<TickFn>(base::Subsystem::app, kernel.get(), "GetTickCount");
    ASSERT_NE(tick, nullptr);
    EXPECT_GT(tick(), 0u);

    EXPECT_EQ(base::FindExport<TickFn>(base::Subsystem::net, kernel.get(), "NoSuchExport", base::ExportNeed::optional),
              nullptr);
    EXPECT_EQ(base::FindExport<TickFn>(base::Subsystem::net, nullptr, "GetTickCount"), nullptr);
    EXPECT_EQ(Lines(), "");

    SetLastError(ERROR_SUCCESS);
    const int line = __LINE__ + 1;
    EXPECT_EQ(base::FindExport<TickFn>(base::Subsystem::net, kernel.get(), "NoSuchExport"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    const std::string lines = Lines();
    EXPECT_NE(lines.find("[net][error][ModuleLoadTest.cpp:" + std::to_string(line) + "] GetProcAddress failed on '"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("kernel32.dll!NoSuchExport': [0x0000007F]"), std::string::npos) << lines;
}

TEST_F(ModuleLoadTest, LoadedExportsComeFromModulesThatAreThereAlready)
{
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    EXPECT_NE(base::FindLoadedExport<RtlGetVersionFn>(L"ntdll.dll", "RtlGetVersion"), nullptr);
    EXPECT_EQ(base::FindLoadedExport<TickFn>(L"no-such-module.dll", "GetTickCount"), nullptr);
    EXPECT_EQ(base::FindLoadedExport<TickFn>(L"kernel32.dll", "NoSuchExport"), nullptr);
    EXPECT_EQ(Lines(), "");
    const std::wstring missing = L"C:\\no-such-folder\\missing.dll";
    EXPECT_FALSE(base::LoadModuleByPath(base::Subsystem::ui, missing));
    EXPECT_NE(Lines().find("[ui][error][ModuleLoadTest.cpp:"), std::string::npos) << Lines();
    EXPECT_NE(Lines().find("] LoadLibraryExW failed on 'C:\\no-such-folder\\missing.dll': "), std::string::npos)
        << Lines();
}

}  // namespace
