/*
 * Builds one application object before the first test and deletes it after the last, through a
 * gtest global environment that is registered during static initialisation. App() hands out that
 * object and AddLayout() feeds its in-memory resource provider, so both calls are valid only
 * between SetUp and TearDown, not from static initialisers.
 */
#include "tests/uikit/dialog/DialogTestEnv.h"

#include <gtest/gtest.h>

#include "tests/kit/host/HostTestUtil.h"
#include "kit/render/SRenderFactory_Skia.h"

namespace dlg_test {

namespace {

SOUI::SApplication* g_app = nullptr;
SOUI::SResProviderMem* g_mem = nullptr;

class DialogEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        auto* factory = new SOUI::SRenderFactory_Skia;
        g_app = new SOUI::SApplication(factory, ::GetModuleHandleW(nullptr), L"MainClsOVSysRefit");
        g_app->Context().SetRenderFactory(factory);
        factory->Release();
        auto* pe = new SOUI::SResProviderPE;
        ASSERT_TRUE(pe->Init(::GetModuleHandleW(nullptr)));
        g_app->AddResProvider(pe, nullptr);
        pe->Release();
        g_mem = new SOUI::SResProviderMem;
        g_app->AddResProvider(g_mem, nullptr);
    }
    void TearDown() override
    {
        delete g_app;
        g_app = nullptr;
        // Gives up the reference kept since SetUp. The pe provider was released right after
        // registration, but g_mem is still needed by AddLayout.
        g_mem->Release();
        g_mem = nullptr;
    }
};

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new DialogEnvironment);

}  // namespace

SOUI::SApplication& App()
{
    return *g_app;
}

void AddLayout(LPCWSTR type, LPCWSTR name, const wchar_t* xml)
{
    g_mem->AddText(type, name, xml);
}

bool PumpUntil(const std::function<bool()>& pred, DWORD timeoutMs)
{
    return kit_test::PumpUntil(pred, timeoutMs);
}

}  // namespace dlg_test
