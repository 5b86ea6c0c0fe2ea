#include "UI/modules/HotPlugModule.h"

#include "UI/modules/AccountModule.h"
#include "app/ObjJson.h"
#include "app/OutsideModule.h"
#include "app/PathUtil.h"
#include "base/ModuleLoad.h"
#include "app/ServiceSettings.h"
#include "app/StringUtil.h"
#include "kit/host/ModalDialogHook.h"

namespace {

KrHotPlugExportFake g_fake;
HotPlugModule* g_holder = nullptr;

std::wstring Text(const wchar_t* text)
{
    return text ? std::wstring(text) : std::wstring();
}

IKrHotPlugExport* InterfaceOf(HotPlugModule* holder)
{
    if (holder->iface) return holder->iface;
    IKrHotPlugExport* iface = holder->exportFunction ? holder->exportFunction() : nullptr;
    holder->iface = iface ? iface : &g_fake;
    return holder->iface;
}

// Either export may be missing: the module then runs without it.
template <typename Fn> Fn ExportOf(HMODULE module, const char* name)
{
    return base::FindExport<Fn>(base::Subsystem::ui, module, name, base::ExportNeed::optional);
}

}  // namespace

HotPlugModule** GetHotPlugModule()
{
    return &g_holder;
}

std::string BuildHotPlugInitJson(const std::wstring& configPath)
{
    CAccountModule* account = CAccountModule::Instance();
    IAccountDeviceInfo* device = account->GetDeviceInfo();
    IAccountServerConfig* server = account->GetServerConfig();
    IAccountSettings* settings = account->GetSettings();
    IAccountUser* user = account->GetUser();
    CObjJson init;
    CObjJson plugin;
    // "doloadinfo" is left out unless the plugin text parses to an object with a "res" member; the
    // other keys are always written, empty when their source is missing.
    if (server && plugin.Parse(WideToUtf8(Text(server->GetPluginInfo()))) && !plugin.IsArray() &&
        plugin.Value().is_object() && plugin.HasMember("res"))
        init.SetValue("doloadinfo", plugin.Value()["res"]);
    init.SetString("key", device ? Text(device->GetKey()) : std::wstring());
    init.SetString("m_id", device ? Text(device->GetMachineId()) : std::wstring());
    init.SetString("package_name", settings ? Text(settings->GetText(L"package_name")) : std::wstring());
    // The save folder sits beside the configuration file, not beside the program.
    init.SetString("savedir", JoinPath(GetParentDir(configPath), L"Plug"));
    init.SetString("u_id", user ? Text(user->GetUserId()) : std::wstring());
    init.SetString("version_information", device ? Text(device->GetVersionInfo()) : std::wstring());
    return WideToUtf8(init.ToWideString());
}

// The override text wins over the plain user JSON whenever it parses; text that does not parse,
// such as an empty one, leaves the earlier value in place.
std::string BuildHotPlugUserJson()
{
    IAccountUser* user = CAccountModule::Instance()->GetUser();
    nlohmann::json value;
    if (user) {
        // With exceptions switched off, a parse error yields a discarded value instead of
        // throwing.
        nlohmann::json parsed = nlohmann::json::parse(WideToUtf8(Text(user->GetUserJson())), nullptr, false);
        if (!parsed.is_discarded()) value = parsed;
        parsed = nlohmann::json::parse(WideToUtf8(Text(user->GetUserJsonOverride())), nullptr, false);
        if (!parsed.is_discarded()) value = parsed;
    }
    // Only an object can carry the user id; anything else is replaced.
    if (!value.is_object()) value = nlohmann::json::object();
    value["u_id"] = user ? WideToUtf8(Text(user->GetUserId())) : std::string();
    // The replace handler puts U+FFFD in place of invalid UTF-8, where the default handler would
    // make dump throw.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Only the loading is done once: a later call with the same holder skips it, failure box included,
// but builds fresh JSON and initialises the same interface again.
void LoadHotPlugModule(HotPlugModule** holder, const std::wstring& configPath)
{
    if (!holder) return;
    if (!*holder) {
        auto* created = new HotPlugModule;
        const std::wstring folder = OutsideModuleFolder();
        created->module = base::LoadModuleByPath(base::Subsystem::ui, JoinPath(folder, L"KrHotPlug.dll"));
        // The trailing dot keeps the system from appending ".dll".
        if (!created->module)
            created->module = base::LoadModuleByPath(base::Subsystem::ui, JoinPath(folder, L"KrHotPlug.node."));
        if (created->module) {
            created->exportFunction = ExportOf<GetHotPlugExportFn>(created->module.get(), kHotPlugGetExport);
            created->freeFunction = ExportOf<FreeHotPlugExportFn>(created->module.get(), kHotPlugFreeExport);
        } else {
            SOUI::ShowSystemModalBox(nullptr, L"can't load KrHotPlug", L"Tip", MB_OK);
        }
        *holder = created;
    }
    const std::wstring json = Utf8ToWide(BuildHotPlugInitJson(configPath));
    const std::wstring cms = Utf8ToWide(CurrentServiceSettings().cmsService);
    // The pointers passed here belong to local strings and are valid only until this function
    // returns.
    InterfaceOf(*holder)->Initialize(cms.c_str(), json.c_str(), 0);
}

void NotifyHotPlugEvent(HotPlugModule** holder, unsigned code)
{
    if (!holder || !*holder) return;
    InterfaceOf(*holder)->Notify(code, L"");
}

void SendUserToHotPlug(HotPlugModule** holder)
{
    if (!holder || !*holder) return;
    const std::wstring json = Utf8ToWide(BuildHotPlugUserJson());
    InterfaceOf(*holder)->SetUserInfo(json.c_str());
}

// The order matters: the interface's code lives in the library, so Release and the free export
// must run before the library is unloaded.
void ReleaseHotPlugModule(HotPlugModule** holder)
{
    if (!holder || !*holder) return;
    HotPlugModule* module = *holder;
    IKrHotPlugExport* iface = InterfaceOf(module);
    iface->Release();
    if (module->module) {
        if (module->freeFunction && iface != &g_fake) module->freeFunction(iface);
        module->module.reset();
        module->exportFunction = nullptr;
    }
    delete module;
    *holder = nullptr;
}
