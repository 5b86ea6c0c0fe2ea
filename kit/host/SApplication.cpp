#include "kit/host/SApplication.h"

#include "kit/controls/SEdit.h"
#include "kit/controls/SGifPlayer.h"
#include "kit/controls/SHeaderCtrl.h"
#include "kit/controls/SIconWnd.h"
#include "kit/controls/SImageButton.h"
#include "kit/controls/SImageWnd.h"
#include "kit/controls/SLink.h"
#include "kit/controls/SListBox.h"
#include "kit/controls/SMCListView.h"
#include "kit/controls/SPanel.h"
#include "kit/controls/SProgress.h"
#include "kit/controls/SScrollView.h"
#include "kit/controls/SStatic.h"
#include "kit/controls/STabCtrl.h"
#include "kit/controls/STileView.h"
#include "kit/core/SCoreObjects.h"
#include "kit/host/CSimpleWnd.h"

namespace SOUI {

namespace {
SApplication* g_app = nullptr;
}  // namespace

void SObjectDefaultRegister::RegisterWindows(SObjectFactoryMgr& factories) const
{
    // The plain window and the skins of the core, then the controls.
    RegisterCoreObjects(factories);
    factories.Register<SButton>();
    factories.Register<SImageButton>();
    factories.Register<SCheckBox>();
    factories.Register<SCaption>();
    factories.Register<STabCtrl>();
    factories.Register<STabPage>();
    factories.Register<SGifPlayer>();
    factories.Register<SPanel>();
    factories.Register<SScrollView>();
    factories.Register<SRichEdit>();
    factories.Register<SEdit>();
    factories.Register<SStatic>();
    factories.Register<SLink>();
    factories.Register<SImageWnd>();
    factories.Register<SIconWnd>();
    factories.Register<SProgress>();
    factories.Register<SHeaderCtrl>();
    factories.Register<SListBox>();
    factories.Register<STileView>();
    factories.Register<SMCListView>();
}

void SObjectDefaultRegister::RegisterSkins(SObjectFactoryMgr&) const
{
}

SApplication::SApplication(IRenderFactory* renderFactory, HINSTANCE hInst, LPCWSTR hostClassName,
                           const SObjectDefaultRegister& registrar, BOOL)
    : m_hInst(hInst), m_className(hostClassName ? hostClassName : L""), m_renderFactory(renderFactory)
{
    g_app = this;
    // Skins, fonts and text measuring of the trees draw with the same factory.
    m_context.SetRenderFactory(renderFactory);
    m_bOwnsClass = CSimpleWnd::GetSimpleWndClassName()[0] == 0;
    m_atom = CSimpleWnd::RegisterSimpleWnd(hInst, m_className.c_str());
    registrar.RegisterWindows(m_context.Factories());
    registrar.RegisterSkins(m_context.Factories());
}

SApplication::~SApplication()
{
    m_translator = nullptr;
    m_tipFactory = nullptr;
    m_renderFactory = nullptr;
    // Windows of the class may still exist in a test; the class then stays.
    if (m_atom && m_bOwnsClass) CSimpleWnd::UnregisterSimpleWnd();
    if (g_app == this) g_app = nullptr;
}

SApplication* SApplication::getSingletonPtr()
{
    return g_app;
}

void SApplication::SetToolTipFactory(IToolTipFactory* factory)
{
    m_tipFactory = factory;
}

void SApplication::SetTranslator(ITranslatorMgr* translator)
{
    m_translator = translator;
}

SStringW SApplication::Tr(const SStringW& text, const SStringW& context) const
{
    return m_translator ? m_translator->Tr(text, context) : text;
}

void SApplication::AddResProvider(IResProvider* provider, LPCWSTR uidef)
{
    m_context.AddResProvider(provider, uidef);
}

bool SApplication::RemoveResProvider(IResProvider* provider)
{
    return m_context.RemoveResProvider(provider);
}

bool SApplication::LoadSystemNamedResource(IResProvider* provider)
{
    if (!provider) return false;
    // The package is asked for the system skins' document; without one the
    // controls draw their defaults in code.
    std::vector<BYTE> buf;
    if (!provider->GetRawBuffer(L"UIDEF", L"sys_xml_skin", &buf)) return false;
    SXmlDoc doc;
    if (!doc.LoadBuffer(buf.data(), buf.size())) return false;
    // The skins' images are in the same package as their document, which
    // is not one of the application's packages: it is searched for them
    // while they load, and only then.
    m_context.AddResProvider(provider);
    m_context.LoadSkins(doc.FirstChild());
    m_context.RemoveResProvider(provider);
    return true;
}

int SApplication::Run(HWND hMainWnd)
{
    m_hMainWnd = hMainWnd;
    const int code = GetMsgLoop()->Run();
    m_hMainWnd = nullptr;
    return code;
}

}  // namespace SOUI
