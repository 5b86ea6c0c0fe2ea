// The host tests need the application's window class, as every host window
// is of that class.
#include <gtest/gtest.h>
#include <windows.h>

#include "kit/host/CSimpleWnd.h"

namespace {
class HostEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_NE(SOUI::CSimpleWnd::RegisterSimpleWnd(::GetModuleHandleW(nullptr), L"MainClsOVSysRefit"), 0);
    }
    void TearDown() override { SOUI::CSimpleWnd::UnregisterSimpleWnd(); }
};
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new HostEnvironment);
}  // namespace
