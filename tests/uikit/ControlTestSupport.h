// Helpers of the custom-control tests: an application with the Skia render
// factory and in-memory resources, a skin that records where it was drawn,
// and pixel probes of a host's surface.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/core/SResProvider.h"
#include "kit/core/SSkinObjBase.h"
#include "kit/core/SValueParser.h"
#include "kit/core/SXml.h"
#include "kit/host/SApplication.h"
#include "kit/host/SHostWnd.h"
#include "kit/render/IRenderTarget.h"
#include "kit/render/SRenderFactory_Skia.h"

namespace uikit_test {

// A skin of a fixed size ("size" = "w,h" at 100 %) that fills its rectangle
// with "color" and logs each draw (rectangle and state) under its name.
class RecordingSkin : public SOUI::SSkinObjBase {
    SOUI_CLASS_NAME(RecordingSkin, SOUI::SSkinObjBase, L"testskin")

public:
    struct Draw {
        SOUI::CRect rc;
        int state;
    };
    static std::map<std::wstring, std::vector<Draw>>& Log()
    {
        static std::map<std::wstring, std::vector<Draw>> log;
        return log;
    }
    static std::vector<Draw> DrawsOf(const std::wstring& name)
    {
        auto it = Log().find(name);
        return it == Log().end() ? std::vector<Draw>() : it->second;
    }

    SOUI::CSize GetSkinSize() const override { return SOUI::CSize(m_w * m_nScale / 100, m_h * m_nScale / 100); }
    int GetStates() const override { return m_states; }
    HRESULT SetAttribute(const SOUI::SStringW& name, const SOUI::SStringW& value, bool loading) override
    {
        if (name.EqualsNoCase(L"size")) {
            SOUI::ParseIntPair(value.view(), &m_w, &m_h);
            return S_FALSE;
        }
        if (name.EqualsNoCase(L"states")) {
            m_states = SOUI::ParseInt(value.view());
            return S_FALSE;
        }
        if (name.EqualsNoCase(L"color")) {
            SOUI::ParseColor(value.view(), &m_color);
            return S_FALSE;
        }
        return SSkinObjBase::SetAttribute(name, value, loading);
    }

protected:
    void DrawState(SOUI::IRenderTarget* rt, const SOUI::CRect& rc, int state, BYTE) const override
    {
        Log()[m_strName.c_str()].push_back({rc, state});
        if (m_color != SOUI::CR_INVALID) rt->FillSolidRect(&rc, m_color);
    }

private:
    int m_w = 0, m_h = 0, m_states = 4;
    COLORREF m_color = SOUI::CR_INVALID;
};

// One application per test: the Skia render factory, the recording skin,
// and a memory package for layouts and images.
class UiEnv {
public:
    UiEnv()
        : m_factory(new SOUI::SRenderFactory_Skia), app(m_factory, ::GetModuleHandleW(nullptr), L"MainClsOVSysRefit")
    {
        m_factory->Release();
        app.RegisterSkinClass<RecordingSkin>();
        res = new SOUI::SResProviderMem;
        app.AddResProvider(res, nullptr);
        res->Release();
        RecordingSkin::Log().clear();
    }
    ~UiEnv() { RecordingSkin::Log().clear(); }

    // <skins>...</skins> into the global skin pool.
    void LoadSkins(const wchar_t* xml)
    {
        SOUI::SXmlDoc doc;
        doc.LoadText(xml);
        app.Context().LoadSkins(doc.FirstChild());
    }
    // A host window (not shown) from a layout text.
    std::unique_ptr<SOUI::SHostWnd> MakeHost(const wchar_t* name, const wchar_t* layout)
    {
        res->AddText(L"LAYOUT", name, layout);
        auto host = std::make_unique<SOUI::SHostWnd>((std::wstring(L"LAYOUT:") + name).c_str());
        if (!host->Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0)) return nullptr;
        return host;
    }

private:
    SOUI::SRenderFactory_Skia* m_factory;

public:
    SOUI::SApplication app;
    SOUI::SResProviderMem* res;
};

// The colour at x,y of a render target as 0xRRGGBB.
inline DWORD PixelAt(SOUI::IRenderTarget* rt, int x, int y)
{
    HDC dc = rt->GetDC();
    const COLORREF c = ::GetPixel(dc, x, y);
    rt->ReleaseDC(dc);
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

inline LPARAM PointParam(int x, int y)
{
    return MAKELPARAM(x, y);
}

}  // namespace uikit_test
