/*
 * Builds the UI kit's objects into a UiKitSession step by step and releases them again at
 * shutdown. Each step leaves its result in the session or in a global such as DpiScalePercent or
 * ThemeName, and later steps rely on it: the application needs the render factory, and the theme
 * loaders need the application and the theme name. TeardownUiKit therefore follows the
 * dependencies and not simply the reverse of the creation order.
 */
#include "app/startup/UiKitBootstrap.h"

#include "base/Handles.h"

#include <vector>

#include "uikit/CustomControlRegistration.h"
#include "NamedIdTable.h"
#include "app/Log.h"
#include "uikit/WkeEngine.h"
#include "kit/core/SKitLog.h"
#include "kit/core/SLayoutSize.h"
#include "kit/core/SNamedValues.h"
#include "kit/host/SApplication.h"
#include "kit/render/SImgDecoderFactory_GDIP.h"
#include "kit/render/SRenderFactory_Skia.h"
#include "uikit/theme/ThemeName.h"
#include "uikit/tooltip/ToolTipFactory.h"

int DpiPercentFromLogPixels(int logPixels)
{
    // Multiplying first keeps the fraction: 144 gives 14400 / 96 = 150, while 144 / 96 * 100 would
    // give 100.
    return logPixels * 100 / 96;
}

int ScreenDpiPercent()
{
    const base::WindowDc screen(nullptr);
    // Without a screen DC the result is that of 96 DPI, 100 percent.
    const int logPixels = screen ? ::GetDeviceCaps(screen.get(), LOGPIXELSX) : 96;
    return DpiPercentFromLogPixels(logPixels);
}

void SetDefaultLayoutUnitDp()
{
    SOUI::SLayoutSize::SetDefaultUnit(SOUI::LayoutUnit::dp);
}

namespace {

// The kit copies the rows; its row type points at the names.
std::vector<SOUI::SNamedID> NamedIdRows()
{
    std::vector<SOUI::SNamedID> rows;
    rows.reserve(kNamedIdCount);
    for (const NamedIdRow& row : NamedIdTable) rows.push_back({row.name, row.id});
    return rows;
}

}  // namespace

void BootstrapUiKit(HINSTANCE module, UiKitSession* s, const UiKitStepObserver& onStep)
{
    auto step = [&](const char* name) {
        // Calling an empty std::function throws, and the observer is empty by default.
        if (onStep) onStep(name);
    };
    using namespace SOUI;

    // Installed before anything else, so that kit messages from all the steps below reach the log
    // as warnings.
    SetKitLogSink([](const wchar_t* line) { OV_LOG_WARN(L"{}", line); });

    s->toolTipFactory.Attach(new ToolTipFactory);
    step("tooltip factory");

    s->renderFactory.Attach(new SRenderFactory_Skia);
    step("render factory");

    CreateImgDecoderFactory(SImgDecoderFactory_GDIP::kName, &s->imgDecoderFactory);
    s->renderFactory->SetImgDecoderFactory(s->imgDecoderFactory);
    step("image decoder");

    s->application =
        std::make_unique<SApplication>(s->renderFactory, module, kHostWindowClass, SObjectDefaultRegister(), FALSE);
    // Skins, fonts and text measuring of the application's windows draw
    // through the same factory.
    s->application->Context().SetRenderFactory(s->renderFactory);
    step("application");

    SObjectFactoryMgr& factories = s->application->Context().Factories();
    // The three registration calls split one run of numbers at two constants. Each later call
    // starts one past the previous end, so no number is skipped or registered twice; keep the
    // bounds in step when adding a control.
    custom_controls::RegisterCustomControls(factories, 1, custom_controls::kLastBeforeWebEngine);
    step("controls before the web engine");

    s->webEngineLoaded = LoadWkeEngine(nullptr) != 0;
    // The engine's functions are pointers, so this one is tested before the call even when the
    // engine has loaded.
    if (s->webEngineLoaded && wkeEnableHighDPISupport) wkeEnableHighDPISupport();
    step("web engine");

    DpiScalePercent = ScreenDpiPercent();
    step("dpi");

    custom_controls::RegisterCustomControls(factories, custom_controls::kLastBeforeWebEngine + 1,
                                            custom_controls::kLastBeforeToolTipFactory);
    step("controls");

    s->application->SetToolTipFactory(s->toolTipFactory);
    step("tooltip factory set");

    custom_controls::RegisterCustomControls(factories, custom_controls::kLastBeforeToolTipFactory + 1,
                                            custom_controls::kLastRegistration);
    step("last control");

    {
        // This provider serves the one call below and its reference ends with the block, unlike
        // appResources, which the session holds until teardown.
        SAutoRefPtr<SResProviderPE> system;
        system.Attach(new SResProviderPE);
        system->Init(module);
        s->application->LoadSystemNamedResource(system);
    }
    step("system resources");

    s->appResources.Attach(new SResProviderPE);
    s->appResources->Init(module);
    const std::vector<SNamedID> rows = NamedIdRows();
    s->application->InitXmlNamedID(rows.data(), static_cast<int>(rows.size()), true);
    s->application->AddResProvider(s->appResources, L"uidef:xml_init");
    step("application resources");

    s->translator.Attach(new STranslatorMgr);
    s->application->SetTranslator(s->translator);
    step("translator");

    // Must come before the global theme resources: the theme-style loader reads ThemeName when it
    // picks its style.
    ThemeName = L"default";
    DialogThemeName = L"default";
    step("theme names");

    LoadGlobalThemeResources(&s->themeResources, module);
    step("global theme resources");
}

void TeardownUiKit(UiKitSession* s)
{
    // The loaders go first because their destructors take their providers out of the application,
    // which must still exist for that.
    ReleaseGlobalThemeResources(&s->themeResources);
    s->application.reset();
    s->translator = nullptr;
    s->appResources = nullptr;
    if (s->webEngineLoaded && wkeShutdown) wkeShutdown();
    // With the flag cleared and the pointers empty, a second teardown does nothing and does not
    // shut the engine down twice.
    s->webEngineLoaded = false;
    // The application was given these factories, so they are let go only after it is gone.
    s->toolTipFactory = nullptr;
    s->renderFactory = nullptr;
    s->imgDecoderFactory = nullptr;
}
