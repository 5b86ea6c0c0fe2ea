// Stand-in of the maker's hot-plug module: its interface logs every call
// (KrHotPlug.standin.log, one JSON line each: the init JSON, the user JSON,
// the events). Knob (KrHotPlug.standin.json): "no_interface" makes
// GetHotPlugExport answer null.
#include "UI/modules/HotPlugInterfaces.h"
#include "standins/common/StandinFiles.h"

#include <windows.h>

#include <type_traits>

namespace {

constexpr wchar_t kName[] = L"KrHotPlug";

std::string Utf8(const wchar_t* text)
{
    return text ? standin::ToUtf8(text) : std::string();
}

class HotPlug final : public IKrHotPlugExport {
public:
    void Release() override { standin::LogJson(kName, {{"call", "Release"}}); }

    int Initialize(const wchar_t* cmsBaseUrl, const wchar_t* initJson, int reserved) override
    {
        standin::LogJson(
            kName,
            {{"call", "Initialize"}, {"cms", Utf8(cmsBaseUrl)}, {"json", Utf8(initJson)}, {"reserved", reserved}});
        return 0;
    }

    void SetUserInfo(const wchar_t* userJson) override
    {
        standin::LogJson(kName, {{"call", "SetUserInfo"}, {"json", Utf8(userJson)}});
    }

    void Notify(unsigned code, const wchar_t* text) override
    {
        standin::LogJson(kName, {{"call", "Notify"}, {"code", code}, {"text", Utf8(text)}});
    }
};

HotPlug g_hotPlug;

}  // namespace

extern "C" {

__declspec(dllexport) IKrHotPlugExport* GetHotPlugExport()
{
    if (standin::KnobBool(kName, "no_interface")) return nullptr;
    return &g_hotPlug;
}

__declspec(dllexport) void FreeHotPlugExport(IKrHotPlugExport* iface)
{
    standin::LogJson(kName, {{"call", "FreeHotPlugExport"}, {"known", iface == &g_hotPlug}});
}

}  // extern "C"

static_assert(std::is_same_v<decltype(&GetHotPlugExport), GetHotPlugExportFn>);
static_assert(std::is_same_v<decltype(&FreeHotPlugExport), FreeHotPlugExportFn>);
