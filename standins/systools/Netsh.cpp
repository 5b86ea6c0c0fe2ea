// Stand-in of Windows' netsh.exe for the commands the program gives it.
//
// "wlan export profile ... folder=F" writes the profile of the demo
// machine's one wireless network, "Wi-Fi-OVDemo.xml", into F (its key in
// clear text with key=clear), as netsh exports each stored profile; "wlan
// add profile filename=F" stores nothing and succeeds when F exists.
// Anything else prints netsh's answer to an unknown command and exits 1.
#include "standins/systools/SystemTool.h"

#include "base/Handles.h"

#include <windows.h>

namespace {

using system_tool::Is;
using system_tool::StartsWith;

constexpr wchar_t kProfile[] = L"OVDemo";
constexpr char kDemoKey[] = "ovdemo-passphrase";

std::string ProfileXml(bool clearKey)
{
    std::string key = clearKey ? std::string("<keyMaterial>") + kDemoKey + "</keyMaterial>"
                               : std::string("<keyMaterial>01000000D08C9DDF0115D1118C7A00C04FC297EB</keyMaterial>");
    return "<?xml version=\"1.0\"?>\r\n"
           "<WLANProfile xmlns=\"http://www.microsoft.com/networking/WLAN/profile/v1\">\r\n"
           "\t<name>OVDemo</name>\r\n"
           "\t<SSIDConfig><SSID><name>OVDemo</name></SSID></SSIDConfig>\r\n"
           "\t<connectionType>ESS</connectionType>\r\n"
           "\t<connectionMode>auto</connectionMode>\r\n"
           "\t<MSM><security><authEncryption><authentication>WPA2PSK</authentication>"
           "<encryption>AES</encryption><useOneX>false</useOneX></authEncryption>\r\n"
           "\t<sharedKey><keyType>passPhrase</keyType><protected>" +
        std::string(clearKey ? "false" : "true") + "</protected>" + key +
        "</sharedKey></security></MSM>\r\n"
        "</WLANProfile>\r\n";
}

// The value of "name=value" among the arguments.
std::wstring Value(const std::vector<std::wstring>& args, const wchar_t* name)
{
    const std::wstring prefix = std::wstring(name) + L"=";
    for (const std::wstring& a : args)
        if (StartsWith(a, prefix.c_str())) return a.substr(prefix.size());
    return {};
}

int Export(const std::vector<std::wstring>& args)
{
    std::wstring folder = Value(args, L"folder");
    while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (folder.empty() || attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        system_tool::PrintText(L"系统找不到指定的路径。\r\n");
        return 1;
    }
    const std::wstring file = folder + L"\\Wi-Fi-" + kProfile + L".xml";
    const std::string xml = ProfileXml(Is(Value(args, L"key"), L"clear"));
    const base::UniqueFileHandle out(
        ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (!out || !::WriteFile(out.get(), xml.data(), static_cast<DWORD>(xml.size()), &written, nullptr) ||
        written != xml.size()) {
        system_tool::PrintText(L"拒绝访问。\r\n");
        return 1;
    }
    system_tool::PrintText(L"接口配置文件“" + std::wstring(kProfile) + L"”已成功保存在文件“" + file + L"”中。\r\n\r\n");
    return 0;
}

int Run(const std::vector<std::wstring>& args)
{
    const bool wlan = args.size() >= 4 && Is(args[1], L"wlan") && Is(args[3], L"profile");
    if (wlan && Is(args[2], L"export")) return Export(args);
    if (wlan && Is(args[2], L"add")) {
        const std::wstring file = Value(args, L"filename");
        if (!file.empty() && ::GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES) {
            system_tool::PrintText(L"配置文件 " + std::wstring(kProfile) + L" 已添加到接口 WLAN 上。\r\n");
            return 0;
        }
        system_tool::PrintText(L"系统找不到指定的文件。\r\n");
        return 1;
    }
    system_tool::PrintText(L"找不到下列命令: " + (args.size() > 1 ? args[1] : std::wstring()) + L"\r\n");
    return 1;
}

}  // namespace

int wmain()
{
    return system_tool::RunRecorded(L"netsh", Run);
}
