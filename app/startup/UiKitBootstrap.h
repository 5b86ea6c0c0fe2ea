// Prepares the UI kit before any window opens, in a fixed order: the
// tooltip factory, the render factory with the GDI+ image decoder, the one
// application object with the host window class, the program's element
// classes around the web engine and the DPI percent, the resources built
// into the executable with the named-ID table, the translator, the theme
// names and the global theme resources. TeardownUiKit takes it all down in
// the order shutdown needs.
//
// Everything here runs on the UI thread.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "app/DpiScalePercent.h"
#include "app/startup/SSouiResourceLoader.h"
#include "kit/core/SObjRef.h"
#include "kit/core/SResProvider.h"
#include "kit/host/IToolTip.h"
#include "kit/host/STranslator.h"
#include "kit/render/IImgDecoder.h"
#include "kit/render/IRenderFactory.h"

namespace SOUI {
class SApplication;
}

// The class of every host window; the single-instance check finds the
// running main window by it.
inline constexpr wchar_t kHostWindowClass[] = L"MainClsOVSysRefit";

// logPixels * 100 / 96, truncated (120 gives 125, 168 gives 175).
int DpiPercentFromLogPixels(int logPixels);
// The percent of the screen's horizontal logical DPI.
int ScreenDpiPercent();

// Layout sizes without a unit are dp from now on, so that they follow the
// DPI. Start-up calls this before the bootstrap.
void SetDefaultLayoutUnitDp();

// What the bootstrap makes; start-up keeps it until shutdown.
struct UiKitSession {
    SOUI::SAutoRefPtr<SOUI::IToolTipFactory> toolTipFactory;
    SOUI::SAutoRefPtr<SOUI::IRenderFactory> renderFactory;
    SOUI::SAutoRefPtr<SOUI::IImgDecoderFactory> imgDecoderFactory;
    std::unique_ptr<SOUI::SApplication> application;
    SOUI::SAutoRefPtr<SOUI::SResProviderPE> appResources;  // the package with "uidef:xml_init"
    SOUI::SAutoRefPtr<SOUI::ITranslatorMgr> translator;
    GlobalThemeResources themeResources;
    bool webEngineLoaded = false;
};

// Told after each step of the bootstrap, with the step's name.
using UiKitStepObserver = std::function<void(const char* step)>;

// module: the executable whose resources hold the UI. The results of the
// kit's operations are not examined: a missing piece leaves its part of the
// UI absent and start-up goes on.
void BootstrapUiKit(HINSTANCE module, UiKitSession* session, const UiKitStepObserver& onStep = {});

// Shutdown's part: the global theme resources (skin, style, colour, theme
// style), the application, the translator and the application resources,
// the web engine's shutdown when it was loaded, then the tooltip, render
// and image decoder factories.
void TeardownUiKit(UiKitSession* session);
