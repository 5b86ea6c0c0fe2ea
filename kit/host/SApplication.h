#pragma once
// The application object of the UI layer: one per process, made on the UI
// thread before any host window.
//
// It registers the host window class, owns the layer's context (factories,
// resources, named values, style pools), the main message loop, and holds a
// reference to the render factory, the tooltip factory and the translator.
//
// Teardown: the application is deleted after the program has released its
// global resources and before the translator, resource providers and
// factories go; it drops its own references in its destructor, so each of
// those lives as long as someone still holds one.

#include <windows.h>

#include "kit/core/SNamedValues.h"
#include "kit/core/SObjRef.h"
#include "kit/core/SString.h"
#include "kit/core/SUiContext.h"
#include "kit/core/SXml.h"
#include "kit/host/IToolTip.h"
#include "kit/host/SMessageLoop.h"
#include "kit/host/STranslator.h"
#include "kit/render/IRenderFactory.h"

namespace SOUI {

// Registers the kit's own windows and skins with a context's factories.
class SObjectDefaultRegister {
public:
    virtual ~SObjectDefaultRegister() = default;
    virtual void RegisterWindows(SObjectFactoryMgr& factories) const;
    virtual void RegisterSkins(SObjectFactoryMgr& factories) const;
};

class SApplication {
public:
    // renderFactory: taken with a reference of its own. hostClassName: the
    // window class of every host ("MainClsOVSysRefit" in this program).
    // imeEnabled is accepted for the program's call; the hosts take no IME
    // input of their own either way.
    SApplication(IRenderFactory* renderFactory, HINSTANCE hInst, LPCWSTR hostClassName,
                 const SObjectDefaultRegister& registrar = SObjectDefaultRegister(), BOOL imeEnabled = FALSE);
    virtual ~SApplication();
    SApplication(const SApplication&) = delete;
    SApplication& operator=(const SApplication&) = delete;

    // The live application, or null.
    static SApplication* getSingletonPtr();
    static SApplication& getSingleton() { return *getSingletonPtr(); }

    HINSTANCE GetModule() const { return m_hInst; }
    const SStringW& GetHostClassName() const { return m_className; }
    bool IsHostClassRegistered() const { return m_atom != 0; }
    SUiContext& Context() { return m_context; }

    IRenderFactory* GetRenderFactory() const { return m_renderFactory; }
    void SetToolTipFactory(IToolTipFactory* factory);
    IToolTipFactory* GetToolTipFactory() const { return m_tipFactory; }
    void SetTranslator(ITranslatorMgr* translator);
    ITranslatorMgr* GetTranslator() const { return m_translator; }
    // A text through the translator (unchanged without one).
    SStringW Tr(const SStringW& text, const SStringW& context = SStringW()) const;

    // Window and skin classes by element name; an existing name is kept
    // unless replace is set.
    template <class T> bool RegisterWindowClass(bool replace = false)
    {
        return m_context.Factories().Register<T>(replace);
    }
    template <class T> bool RegisterSkinClass(bool replace = false)
    {
        return m_context.Factories().Register<T>(replace);
    }

    // Resource packages; see SUiContext.
    void AddResProvider(IResProvider* provider, LPCWSTR uidef = L"uidef:xml_init");
    bool RemoveResProvider(IResProvider* provider);
    // The kit's system resources (scroll bars, check marks...) from a package,
    // their images from the same package; missing ones are drawn in code.
    bool LoadSystemNamedResource(IResProvider* provider);
    // The named-ID table of control names.
    void InitXmlNamedID(const SNamedID* rows, int count, bool sorted)
    {
        m_context.Named().SetNamedIds(rows, count, sorted);
    }
    // "TYPE:NAME" (a bare name is a layout); false when missing.
    bool LoadXmlDocment(SXmlDoc& doc, const SStringW& resId) const { return m_context.LoadXmlDoc(doc, resId); }

    SMessageLoop* GetMsgLoop() { return SMessageLoop::MainLoop(); }
    // Runs the main loop until WM_QUIT; returns its exit code.
    int Run(HWND hMainWnd);
    HWND GetMainWnd() const { return m_hMainWnd; }

private:
    HINSTANCE m_hInst;
    SStringW m_className;
    ATOM m_atom = 0;
    bool m_bOwnsClass = false;  // false when the class was there before
    SUiContext m_context;
    SAutoRefPtr<IRenderFactory> m_renderFactory;
    SAutoRefPtr<IToolTipFactory> m_tipFactory;
    SAutoRefPtr<ITranslatorMgr> m_translator;
    HWND m_hMainWnd = nullptr;
};

}  // namespace SOUI
