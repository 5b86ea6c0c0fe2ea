// The engine wrapper against the service emulator's token routes (strict:
// a bad signature, nonce or machine id is refused) and our engine; UnInit,
// which ends its process, in the child program.
#include "net/engine/XLDownloaderHelper.h"

#include "tests/net/download/DownloadTestSupport.h"
#include "app/FileUtil.h"
#include "app/Log.h"
#include "BLL/RequestSigning.h"
#include "app/ServiceSettings.h"
#include "app/SqliteHelper.h"
#include "app/StringUtil.h"
#include "tests/fakes/TestScratch.h"
#include "tests/service/TestService.h"
#include "net/XlTaskTable.h"

#include <gtest/gtest.h>

namespace {

using namespace download_test;

constexpr char kMachineId[] = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
constexpr char kVersion[] = "3.5.0.0_198";

size_t Logins()
{
    return test_service::RequestsForRoute("login_token").size();
}
size_t Downloads()
{
    return test_service::RequestsForRoute("download_token").size();
}

// As a map, the form can be checked for its exact number of fields, and a field that was not sent
// reads as an empty string instead of failing the lookup.
std::map<std::string, std::string> Form(const nlohmann::json& request)
{
    return test_service::DecodePairs(test_service::RecordedBody(request)).get<std::map<std::string, std::string>>();
}

// One case's surroundings: scratch folder, log, service settings and a predictable nonce source.
// `data` is declared first because config and save are built from it. It is also destroyed last,
// after the destructor body has let go of the engine and the log file inside it.
struct Wrapper {
    ov_test::ScratchDir data{L"xlhelper"};
    std::wstring config = data.Join(L"xldl_conf");
    std::string save = WideToUtf8(data.Join(L"save"));
    // Counts the calls to make_nonce, so a test can say which nonce a request must carry.
    int nonces = 0;

    nlohmann::json fixture = test_service::Fixture();

    Wrapper()
    {
        // The log goes to the scratch folder before anything can write a line, so Log() sees the
        // whole case from Init on.
        SetLogDirectory(data.Path());
        InitFileLogger(L"OVLog.log");
        // The application service and its key as start-up sets them; the
        // wrapper signs with the program's own SignQueryParams.
        ServiceSettings settings;
        settings.appService = test_service::ServiceBase("app");
        settings.applicationKey = fixture.at("key");
        SetServiceSettings(settings);
    }
    ~Wrapper()
    {
        SetServiceSettings(DefaultServiceSettings());
        // As the next case's fresh process would have them: no engine, no
        // cached token, no log file in this case's folder.
        XLDownloaderHelper::ResetForTests();
        ResetLogRegistryForTests();
    }
    // "nonce" and 27 digits make 32 characters: Nonce(1) is "nonce", 26 zeros and a 1.
    std::string Nonce(int n) const { return FormatString("nonce%027d", n); }
    XlDownloaderOptions Options(const std::wstring& dll = DkPath())
    {
        XlDownloaderOptions options;
        options.dll_path = dll;
        options.data_folder = data.Path();
        options.app_id = L"app-xl";
        options.device_info = [] { return XlDeviceInfo{kMachineId, kVersion}; };
        // Captures this object, so the options must not be used once it is gone.
        options.make_nonce = [this] { return Nonce(++nonces); };
        return options;
    }
    std::string LoginToken() const { return fixture.at("engine").at("login_token"); }
    std::string TaskToken() const { return fixture.at("engine").at("task_token"); }
    // Replaces the whole set: a knob from an earlier call is gone unless it is given again, and an
    // empty object clears them all.
    void Knobs(const nlohmann::json& knobs) { WriteKnobs(config, knobs); }
    std::string Log()
    {
        // Lines may still sit in the logger's buffer; without the flush a count could miss the
        // latest one.
        FlushDefaultLogger();
        return ReadFileBytes(data.Join(L"OVLog.log"));
    }
    std::string EngineLog() { return ReadFileBytes(config + L"\\dk.standin.log"); }
    // Opens the table anew on each call and looks up by file, folder and address together. No
    // value means either that there is no such row or that the table could not be opened.
    std::optional<XlTaskRecord> Row(const std::string& file, const std::string& url)
    {
        SqliteConnection table;
        if (!OpenTaskDatabase(table, data.Path())) return std::nullopt;
        return FindTaskRecord(table, file, save, url);
    }
};

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Three tasks in a row show the life of the login token. The first call fetches it, the second
// uses the cached one, and the third has it refused and fetches another. Logins therefore go 1, 1,
// 2 while downloads go 1, 2, 3, as each task needs a token of its own.
TEST(XLDownloaderHelper, TokensAreRequestedSignedAndTheLoginTokenCached)
{
    Wrapper w;
    ASSERT_TRUE(XLDownloaderHelper::Init(w.Options()));
    EXPECT_EQ(XLDownloaderHelper::DataFolder(), w.data.Path());
    EXPECT_NE(w.EngineLog().find("xl_dl_init app_id=app-xl version=1.2.3 flag=1 -> 0"), std::string::npos);
    EXPECT_NE(w.EngineLog().find("xl_dl_set_upload_switch 0"), std::string::npos);
    const std::string url = test_service::HttpUrl("/bytes/1000");

    EXPECT_NE(XLDownloaderHelper::GetTaskID(w.save, "a.wim", url), 0);
    auto logins = test_service::RequestsForRoute("login_token");
    auto downloads = test_service::RequestsForRoute("download_token");
    ASSERT_EQ(logins.size(), 1u);
    ASSERT_EQ(downloads.size(), 1u);
    auto login = Form(logins[0]);
    auto download = Form(downloads[0]);
    // The three fields checked below and the signature; the exact count catches an extra field.
    EXPECT_EQ(login.size(), 4u);
    EXPECT_EQ(login["m_id"], kMachineId);
    EXPECT_EQ(login["version_information"], kVersion);
    EXPECT_EQ(login["nonce_str"], w.Nonce(1));
    EXPECT_EQ(download.size(), 6u);
    EXPECT_EQ(download["nonce_str"], w.Nonce(1)) << "one nonce for both requests of a call";
    EXPECT_EQ(download["url"], url);
    EXPECT_EQ(download["session"].rfind("dk-session-", 0), 0u);
    for (auto* form : {&login, &download}) {
        // A copy, because the signature is taken out below: it covers the other fields, not
        // itself. Signing the rest again with the fixture's key must give the same value.
        auto fields = *form;
        const std::string sign = fields["sign"];
        fields.erase("sign");
        EXPECT_EQ(
            sign,
            SignQueryParamsWithKey(async_http_client::Parameters(fields.begin(), fields.end()), w.fixture.at("key")));
    }
    for (const auto& r : {logins[0], downloads[0]}) EXPECT_EQ(r.value("verdict", ""), "ok") << r.dump();
    EXPECT_EQ(XLDownloaderHelper::CachedLoginToken(), w.LoginToken());

    // Second task: the cached login token, one request.
    EXPECT_NE(XLDownloaderHelper::GetTaskID(w.save, "b.wim", url), 0);
    EXPECT_EQ(Logins(), 1u);
    EXPECT_EQ(Downloads(), 2u);
    // The second call used up one nonce although it made a single request, so the nonce belongs to
    // the call, not to the login.
    EXPECT_EQ(Form(test_service::RequestsForRoute("download_token").back())["nonce_str"], w.Nonce(2));

    // The engine refuses the cached token: a new one is fetched and cached.
    w.Knobs({{"refuse_login_tokens", {w.LoginToken()}}});
    // Without this reply the service would hand out the fixture's token again, which the engine
    // has just been told to refuse.
    test_service::Fault("login_token", {{"kind", "body"}, {"body", "{\"login_token\":\"fresh-login-token\"}"}});
    EXPECT_NE(XLDownloaderHelper::GetTaskID(w.save, "c.wim", url), 0);
    EXPECT_EQ(Logins(), 2u);
    EXPECT_EQ(Downloads(), 3u);
    EXPECT_EQ(XLDownloaderHelper::CachedLoginToken(), "fresh-login-token");
    // A refused cached token is part of normal work: the retry succeeds and no login failure may
    // be logged.
    EXPECT_EQ(w.Log().find("xl登录失败"), std::string::npos);
    // Tokens are secrets: neither log holds one.
    for (const std::string& secret : {w.LoginToken(), w.TaskToken(), std::string("fresh-login-token")}) {
        EXPECT_EQ(w.Log().find(secret), std::string::npos) << secret;
        EXPECT_EQ(w.EngineLog().find(secret), std::string::npos) << secret;
    }
}

// What decides is the partial file beside the target, named with .xltd. With it, a recorded task
// keeps its id; without it, the row is out of date, a new task is created and the row is
// overwritten.
TEST(XLDownloaderHelper, RowWithItsPartialFileIsTakenOverAndOneWithoutIsReplaced)
{
    Wrapper w;
    ASSERT_TRUE(XLDownloaderHelper::Init(w.Options()));
    const std::string url = test_service::HttpUrl("/bytes/1000");
    const int64_t first = XLDownloaderHelper::GetTaskID(w.save, "img.wim", url);
    ASSERT_NE(first, 0);
    ASSERT_TRUE(w.Row("img.wim", url).has_value());
    EXPECT_EQ(w.Row("img.wim", url)->task_id, first);

    WriteFileBytes(Utf8ToWide(w.save) + L"\\img.wim.xltd", "partial");
    EXPECT_EQ(XLDownloaderHelper::GetTaskID(w.save, "img.wim", url), first);
    EXPECT_EQ(w.Row("img.wim", url)->task_id, first);
    // The token was set once at creation and once at the takeover, while the single create line
    // shows that no second task was made.
    EXPECT_EQ(Count(w.EngineLog(), "xl_dl_set_task_token id=" + std::to_string(first) + " -> 0"), 2u);
    EXPECT_EQ(Count(w.EngineLog(), "xl_dl_create_p2sp_task"), 1u);

    // The row is still there, but nothing on disk backs it any more.
    DeleteFileW((Utf8ToWide(w.save) + L"\\img.wim.xltd").c_str());
    const int64_t second = XLDownloaderHelper::GetTaskID(w.save, "img.wim", url);
    EXPECT_NE(second, 0);
    EXPECT_NE(second, first);
    EXPECT_EQ(w.Row("img.wim", url)->task_id, second);
    // Row() finds a record by its key and would not show a second one, so the rows are counted
    // directly: the new id must replace the old row, not join it.
    SqliteConnection table;
    ASSERT_TRUE(OpenTaskDatabase(table, w.data.Path()));
    SqlResult rows;
    SqlStatement count(table.db);
    ASSERT_TRUE(count.Prepare("SELECT COUNT(*) FROM tb_task_info"));
    count.FetchAll(rows);
    EXPECT_EQ(std::get<int64_t>(rows.at(0).at(0)), 1);

    // The task so recorded really downloads.
    const XlEngineFunctions* dk = XLDownloaderHelper::Engine();
    // GetTaskID only prepares the task; starting it is a separate call on the engine. That it then
    // finishes shows that the new id carries a usable token.
    ASSERT_EQ(dk->start_task(second), 0);
    XlTaskState state = {};
    ASSERT_TRUE(WaitFor(
        [&] {
            // Cleared before each poll, so a call that fills in nothing cannot leave an earlier
            // state to be read as done.
            state = {};
            dk->get_task_state(second, &state);
            return XlStateCode(state) == kXlStateDone;
        },
        30000));
    EXPECT_EQ(FileMd5(Utf8ToWide(w.save) + L"\\img.wim"), PatternMd5(1000));
}

// Covers a failure at each step: the login reply, the engine's login, the download reply and the
// creation of the task. A login failure must stop the call before a download token is asked for. A
// later one is logged as a failed task instead, and no case may leave a row behind.
TEST(XLDownloaderHelper, FailuresAreLoggedAndGiveIdZero)
{
    Wrapper w;
    ASSERT_TRUE(XLDownloaderHelper::Init(w.Options()));
    const std::string url = test_service::HttpUrl("/bytes/1000");
    // The order of the rows matters, as all cases share one wrapper. The login failures come
    // first: once a login has succeeded its token is cached, no login request is made and a fault
    // on that route would not be met.
    struct Case {
        const char* what;
        const char* route;  // the route given a fault, or null
        nlohmann::json fault;
        nlohmann::json knobs;
        const char* logged;
        bool downloadRequested;
    } cases[] = {
        {"login reply no JSON", "login_token", {{"kind", "non_json"}}, nlohmann::json::object(), "xl登录失败", false},
        {"login reply without the token",
         "login_token",
         {{"kind", "missing"}, {"member", "login_token"}},
         nlohmann::json::object(),
         "xl登录失败",
         false},
        {"engine refuses the login", nullptr, {}, {{"fail_login", true}}, "xl登录失败", false},
        {"download reply with a number for the token",
         "download_token",
         {{"kind", "set"}, {"member", "task_token"}, {"value", 5}},
         nlohmann::json::object(),
         "xl创建任务失败",
         true},
        {"download reply without the token",
         "download_token",
         {{"kind", "missing"}, {"member", "task_token"}},
         nlohmann::json::object(),
         "xl创建任务失败",
         true},
        {"engine refuses the task", nullptr, {}, {{"fail_create", true}}, "xl创建任务失败", true},
    };
    for (const Case& c : cases) {
        // The rows without a route fail through the engine's knobs alone.
        if (c.route != nullptr) test_service::Fault(c.route, c.fault);
        // Written for each case, also when empty, so that fail_login from one row does not reach
        // the next.
        w.Knobs(c.knobs);
        // The log and the request record grow over the cases, so the counts before the call are
        // kept and exactly one new line is expected.
        const size_t logged = Count(w.Log(), c.logged);
        const size_t downloads = Downloads();
        EXPECT_EQ(XLDownloaderHelper::GetTaskID(w.save, "f.wim", url), 0) << c.what;
        EXPECT_EQ(Count(w.Log(), c.logged), logged + 1) << c.what;
        EXPECT_EQ(Downloads() - downloads, c.downloadRequested ? 1u : 0u) << c.what;
        EXPECT_FALSE(w.Row("f.wim", url).has_value()) << c.what;
    }
    // The result 0 marks success in the engine's log, so the engine created no task in any of the
    // cases.
    EXPECT_EQ(Count(w.EngineLog(), "xl_dl_create_p2sp_task file=f.wim -> 0"), 0u);
}

// Without the application service (a relative address) or its key (a
// signature over nothing) no token is asked for: one line names what is
// missing.
TEST(XLDownloaderHelper, NothingIsRequestedWithoutTheApplicationServiceOrItsKey)
{
    const struct {
        const char* what;
        bool service, key;
        const char* logged;
    } cases[] = {
        {"no service", false, true, "the application service not configured"},
        {"no key", true, false, "the application key not configured"},
        {"neither", false, false, "the application service and its key not configured"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // New for each case: the settings start complete again and no token is cached from the
        // case before.
        Wrapper w;
        ServiceSettings settings = CurrentServiceSettings();
        // Takes away just the part under test from the settings the wrapper has put in place.
        if (!c.service) settings.appService.clear();
        if (!c.key) settings.applicationKey.clear();
        SetServiceSettings(settings);
        ASSERT_TRUE(XLDownloaderHelper::Init(w.Options()));
        EXPECT_EQ(XLDownloaderHelper::GetTaskID(w.save, "f.wim", test_service::HttpUrl("/bytes/10")), 0);
        EXPECT_EQ(Logins() + Downloads(), 0u);
        // The two counts belong together: one line in all speaks of missing settings, and it is
        // the right one. The text for both missing does not contain either of the single texts, so
        // the cases cannot be mistaken for one another.
        EXPECT_EQ(Count(w.Log(), "not configured"), 1u);
        EXPECT_EQ(Count(w.Log(), c.logged), 1u);
        // The check comes before the engine too: it is not asked to log in.
        EXPECT_EQ(Count(w.EngineLog(), "xl_dl_login"), 0u);
    }
}

TEST(XLDownloaderHelper, TableThatCannotBeOpenedStillGivesATaskWithItsToken)
{
    Wrapper w;
    // A folder with the database's name makes opening the file fail.
    CreateDirectoryW(w.data.Join(kXlTaskDatabaseName).c_str(), nullptr);
    ASSERT_TRUE(XLDownloaderHelper::Init(w.Options()));
    const int64_t id = XLDownloaderHelper::GetTaskID(w.save, "a.wim", test_service::HttpUrl("/bytes/10"));
    EXPECT_NE(id, 0);
    // The row only serves to resume a task later. Without the table the task must still be created
    // and given its token, or it could not be started.
    EXPECT_NE(w.EngineLog().find("xl_dl_set_task_token id=" + std::to_string(id) + " -> 0"), std::string::npos);
}

TEST(XLDownloaderHelper, MissingEngineOrExportGivesTheInitLineAndNoRequests)
{
    Wrapper w;
    // Two ways to fail: a file that is not there, and a library that lacks an export the wrapper
    // needs.
    for (const std::wstring& dll : {w.data.Join(L"absent\\dk.dll"), BinFolder() + L"\\dk_incomplete.dll"}) {
        EXPECT_FALSE(XLDownloaderHelper::Init(w.Options(dll)));
        EXPECT_EQ(XLDownloaderHelper::Engine(), nullptr);
        EXPECT_EQ(XLDownloaderHelper::GetTaskID(w.save, "a.wim", test_service::HttpUrl("/bytes/10")), 0);
    }
    // One line for each Init; the GetTaskID calls in between add none.
    EXPECT_EQ(Count(w.Log(), "init xl sdk failed, error code: -1"), 2u);
    EXPECT_TRUE(test_service::Requests().empty());
    // The engine writes this log when it runs, so its absence shows that the incomplete library
    // was not used in part.
    EXPECT_FALSE(FileExists(w.config + L"\\dk.standin.log"));
}

// UnInit in a child: it ends the process with 0 within the bound, whatever
// the engine does, with its last log line in the file.
TEST(XLDownloaderHelper, UnInitEndsTheProcessWithZeroWithinTheBound)
{
    // With `engine` false the child gets the path of a library that does not exist. `logged` is a
    // further line expected in the log, or null for none.
    struct Case {
        const char* what;
        nlohmann::json knobs;
        bool engine;
        const char* logged;
    } cases[] = {
        {"two running tasks", {{"stall_at", 30}}, true, nullptr},
        {"failing uninit", {{"stall_at", 30}, {"fail_uninit", true}}, true, "uninit xl sdk failed, error code: 3"},
        {"task never leaves the list", {{"stall_at", 30}, {"stay_listed", true}}, true, nullptr},
        {"no engine", nlohmann::json::object(), false, "init xl sdk failed, error code: -1"},
    };
    // The child signs with a key of its own, not the fixture's.
    test_service::SetStrict(false);
    for (const Case& c : cases) {
        // A folder for each case, so the logs read below come from this child alone.
        ov_test::ScratchDir data(L"xluninit");
        // Written before the child starts, so the engine finds the knobs from the beginning.
        WriteKnobs(data.Join(L"xldl_conf"), c.knobs);
        const std::wstring dll = c.engine ? DkPath() : data.Join(L"none.dll");
        // Large and rate-limited, so the tasks are still running when the child calls UnInit.
        const std::wstring url = Utf8ToWide(test_service::HttpUrl("/bytes/100000000?rate=4000000"));
        // The unquoted 2 is the number of tasks, which the start and stop counts below rely on.
        // The paths and addresses are quoted so that a space in them does not split an argument.
        Child child(L"uninit " + Quote(data.Path()) + L" " + Quote(Utf8ToWide(test_service::ServiceBase("app"))) +
                    L" " + Quote(data.Join(L"save")) + L" " + Quote(url) + L" 2 " + Quote(dll));
        ASSERT_TRUE(child.started());
        const auto began = std::chrono::steady_clock::now();
        // 60 s only guards against a hang; the bound under test is the 40 s below. If this fails,
        // the test returns and Child's destructor kills the process.
        ASSERT_TRUE(child.Wait(60000)) << c.what;
        // Also tells an orderly end from Child::Kill, which gives 77.
        EXPECT_EQ(child.ExitCode(), 0u) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(40)) << c.what;
        std::string log = ReadFileBytes(data.Join(L"OVLog.log"));
        while (!log.empty() && (log.back() == '\n' || log.back() == '\r')) log.pop_back();
        // The trailing line breaks had to go first, or the last line would be empty. With a single
        // line find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is taken.
        const std::string last = log.substr(log.find_last_of('\n') + 1);
        EXPECT_NE(last.find("download engine stopped, ending the process"), std::string::npos)
            << c.what << ": " << last;
        if (c.logged != nullptr) {
            EXPECT_NE(log.find(c.logged), std::string::npos) << c.what;
        }
        if (c.engine) {
            const std::string engineLog = ReadFileBytes(data.Join(L"xldl_conf\\dk.standin.log"));
            EXPECT_EQ(Count(engineLog, "xl_dl_start_task"), 2u) << c.what;
            // At least one stop for each task; a repeated stop is allowed.
            EXPECT_GE(Count(engineLog, "xl_dl_stop_task"), 2u) << c.what;
            // Exactly one, also when it fails: the error is logged and the process ends without
            // another try.
            EXPECT_EQ(Count(engineLog, "xl_dl_uninit"), 1u) << c.what;
        }
    }
}

}  // namespace
