// The hot-plug module from a scratch program folder: the init JSON, the user
// JSON and the events as our stand-in logs them; the fall-back file name; the
// box and the do-nothing interface without a library.
#include "tests/UI/AccountTestFixture.h"
#include "UI/modules/HotPlugModule.h"
#include "tests/fakes/StandinFolder.h"
#include "app/StringUtil.h"
#include "tests/fakes/DialogAnswers.h"
#include "tests/fakes/ScopedServiceSettings.h"
#include "app/ToolLocator.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using account_test::WriteText;

// Gives the path of a file that lies beside the running test program: the program's own path is
// cut after its last backslash and the name is added. For example, C:\out\tests.exe and
// KrHotPlug.dll give C:\out\KrHotPlug.dll.
std::wstring BuiltModule(const wchar_t* name)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    return path.substr(0, path.find_last_of(L'\\') + 1) + name;
}

// Each test gets an empty scratch folder as the program folder, so the module finds a library only
// if the test calls Install first. The usual order is Init, Install, then LoadHotPlugModule with
// the config.ini path in dir_.
class HotPlugTest : public account_test::AccountModuleFixture {
protected:
    void SetUp() override
    {
        AccountModuleFixture::SetUp();
        folders_.emplace(tool_locator::ToolFolders{program_.Path(), L"", L"", L""});
        settings_.emplace([](ServiceSettings& s) { s.cmsService = "http://127.0.0.1:9/cms/"; });
    }
    void TearDown() override
    {
        // The holder is released first, while the folder and service overrides and the account
        // module are still in place. Some tests have released it already, so this call must also
        // accept a holder that is null.
        ReleaseHotPlugModule(GetHotPlugModule());
        folders_.reset();
        settings_.reset();
        AccountModuleFixture::TearDown();
    }
    void Init(const std::string& pluginInfo)
    {
        // The plug-in text is written to the file before the account module is initialised. It
        // goes in as it is, so it may be JSON, broken text or empty.
        WriteText(dir_ / L"vip_server.ini", "[Server]\r\nPluginInfo=" + pluginInfo + "\r\n");
        ASSERT_TRUE(InitOnSites(L"http://127.0.0.1:9/acct/", L"http://127.0.0.1:9/mgmt/", L"http://127.0.0.1:9/page/"));
    }
    // Copies the built library under the given file name, which lets the same binary stand in for
    // either name the loader tries.
    void Install(const wchar_t* asName)
    {
        ASSERT_TRUE(CopyFileW(BuiltModule(L"KrHotPlug.dll").c_str(), program_.Join(asName).c_str(), FALSE));
    }
    std::vector<nlohmann::json> Log() const
    {
        std::vector<nlohmann::json> entries;
        for (const std::string& line : standins_.LogLines(L"KrHotPlug")) entries.push_back(nlohmann::json::parse(line));
        return entries;
    }
    // Builds the init JSON from the account module's current values, so it is called after Init.
    // The JSON library keeps object keys sorted and dump() adds no spaces, which makes the result
    // comparable as a plain string. An empty argument leaves doloadinfo out altogether.
    std::string Expected(const std::string& doloadinfo) const
    {
        IAccountDeviceInfo* device = account_->GetDeviceInfo();
        nlohmann::json init = {
            {"key", WideToUtf8(device->GetKey())},
            {"m_id", WideToUtf8(device->GetMachineId())},
            {"package_name", ""},
            {"savedir", WideToUtf8(dir_.str()) + "\\Plug"},
            {"u_id", WideToUtf8(account_->GetUser()->GetUserId())},
            {"version_information", WideToUtf8(device->GetVersionInfo())},
        };
        // The text is parsed before it is added, so it becomes a nested value and not a quoted
        // string.
        if (!doloadinfo.empty()) init["doloadinfo"] = nlohmann::json::parse(doloadinfo);
        return init.dump();
    }

    ov_test::StandinFolder standins_;
    ov_test::ScratchDir program_{L"program"};
    // Both overrides take effect when constructed. Holding them as optionals lets SetUp start them
    // after the base set-up and TearDown end them before the base tear-down.
    std::optional<tool_locator::ScopedToolFoldersForTesting> folders_;
    std::optional<ov_test::ScopedServiceSettings> settings_;
    ov_test::DialogAnswers answers_;
};

TEST_F(HotPlugTest, InitUserAndEventsReachTheModule)
{
    // Only the value of "res" is expected to reach the module as doloadinfo; "other" is dropped.
    Init(R"({"res":{"url":"http://127.0.0.1:9/p","n":2},"other":1})");
    Install(L"KrHotPlug.dll");
    HotPlugModule** holder = GetHotPlugModule();
    LoadHotPlugModule(holder, dir_ / L"config.ini");
    NotifyHotPlugEvent(holder, kHotPlugEventInitialized);
    SendUserToHotPlug(holder);
    // The override file is written between two sends through the same holder, so the second send
    // shows that the file is read at the time of sending, not at load.
    WriteText(dir_ / L"vip_local.ini", "[Local]\r\nUserJsonOverride={\"nick\":\"zhang\",\"u_id\":\"x\"}\r\n");
    SendUserToHotPlug(holder);
    NotifyHotPlugEvent(holder, kHotPlugEventMainClosing);
    ReleaseHotPlugModule(holder);
    EXPECT_EQ(*holder, nullptr);
    EXPECT_TRUE(answers_.SeenDialogs().empty());

    const std::string uid = WideToUtf8(account_->GetUser()->GetUserId());
    const std::vector<nlohmann::json> log = Log();
    // The seven entries are Initialize, one event, two user messages, one event, Release and
    // FreeHotPlugExport.
    ASSERT_EQ(log.size(), 7u);
    EXPECT_EQ(log[0]["call"], "Initialize");
    EXPECT_EQ(log[0]["cms"], "http://127.0.0.1:9/cms/");
    EXPECT_EQ(log[0]["json"], Expected(R"({"url":"http://127.0.0.1:9/p","n":2})")) << "compact, keys ascending";
    EXPECT_EQ(log[0]["reserved"], 0);
    EXPECT_EQ(log[1], (nlohmann::json{{"call", "Notify"}, {"code", 0}, {"text", ""}}));
    EXPECT_EQ(log[2]["json"], "{\"login_kind\":\"8\",\"u_id\":\"" + uid + "\"}");
    // The override replaces the default user JSON as a whole, so login_kind is gone. Its u_id "x"
    // gives way to the account's real id.
    EXPECT_EQ(log[3]["json"], "{\"nick\":\"zhang\",\"u_id\":\"" + uid + "\"}") << "the override, with the real id";
    EXPECT_EQ(log[4]["code"], 6);
    EXPECT_EQ(log[5]["call"], "Release");
    EXPECT_EQ(log[6], (nlohmann::json{{"call", "FreeHotPlugExport"}, {"known", true}}));
}

// Any JSON value under "res" is passed on, be it an array or a string. In [{"res":1}] the key sits
// inside an array element, not in a top-level object, so doloadinfo is absent, as it is for text
// that does not parse.
TEST_F(HotPlugTest, DoLoadInfoOnlyFromAnObjectWithRes)
{
    const struct {
        const char* pluginInfo;
        const char* doloadinfo;  // "" = absent
    } cases[] = {
        {R"({"res":[1,"a"]})", R"([1,"a"])"},
        {R"({"res":"text"})", R"("text")"},
        {R"([{"res":1}])", ""},
        {R"({"other":1})", ""},
        {"not json", ""},
        {"", ""},
    };
    Init("");
    for (const auto& c : cases) {
        // Only the file changes from case to case, with no new initialisation, so
        // BuildHotPlugInitJson has to read it on each call.
        WriteText(dir_ / L"vip_server.ini", std::string("[Server]\r\nPluginInfo=") + c.pluginInfo + "\r\n");
        EXPECT_EQ(BuildHotPlugInitJson(dir_ / L"config.ini"), Expected(c.doloadinfo)) << c.pluginInfo;
    }
}

// The second file name, with its trailing dot, loads "KrHotPlug.node".
TEST_F(HotPlugTest, NodeFileIsTheFallBack)
{
    Init("");
    Install(L"KrHotPlug.node");
    LoadHotPlugModule(GetHotPlugModule(), dir_ / L"config.ini");
    ASSERT_NE(*GetHotPlugModule(), nullptr);
    // A holder exists even when no library could be loaded, so the module handle is what shows
    // that the file was really loaded.
    EXPECT_NE((*GetHotPlugModule())->module.get(), nullptr);
    EXPECT_TRUE(answers_.SeenDialogs().empty());
    ASSERT_FALSE(Log().empty());
    EXPECT_EQ(Log()[0]["call"], "Initialize");
}

TEST_F(HotPlugTest, WithoutALibraryOneBoxThenNothing)
{
    Init("");
    HotPlugModule** holder = GetHotPlugModule();
    NotifyHotPlugEvent(holder, 0);  // no holder yet: nothing at all
    SendUserToHotPlug(holder);
    EXPECT_EQ(*holder, nullptr);
    answers_.Expect(L"Tip", ov_test::DialogAnswers::EndWith(IDOK));
    LoadHotPlugModule(holder, dir_ / L"config.ini");
    // Loading again into a holder that is already filled must not show a second box.
    LoadHotPlugModule(holder, dir_ / L"config.ini");
    ASSERT_EQ(answers_.SeenDialogs().size(), 1u) << "one box";
    const auto& box = answers_.SeenDialogs()[0];
    EXPECT_TRUE(box.info.systemBox);
    EXPECT_EQ(box.info.owner, nullptr);
    EXPECT_TRUE(box.expected);
    EXPECT_NE(std::find(box.texts.begin(), box.texts.end(), L"can't load KrHotPlug"), box.texts.end());
    ASSERT_NE(*holder, nullptr) << "the holder stays, with the do-nothing interface";
    EXPECT_EQ((*holder)->module.get(), nullptr);
    // From here on the calls go through the do-nothing interface, and they must neither crash nor
    // leave anything in the log.
    NotifyHotPlugEvent(holder, 3);
    SendUserToHotPlug(holder);
    ReleaseHotPlugModule(holder);
    EXPECT_EQ(*holder, nullptr);
    EXPECT_TRUE(Log().empty());
}

}  // namespace
