// Our download engine (dk.dll) driven the way the workflows drive it, in
// this process and, where a process ends or is killed, in the child.
#include "net/XlEngineLibrary.h"

#include "tests/net/download/DownloadTestSupport.h"
#include "app/StringUtil.h"
#include "tests/fakes/TestScratch.h"
#include "tests/service/TestService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>

namespace {

using namespace download_test;

// One engine session on a scratch folder of its own. The member order matters: root comes first
// because config and save are built from it, and it is destroyed last, after the library is gone.
// dk is set only when both the load and init worked, so a test must check it before any other
// call.
struct Engine {
    ov_test::ScratchDir root{L"dk"};
    std::wstring config = root.Join(L"xldl_conf");
    std::wstring save = root.Join(L"save");
    XlEngineLibrary library;
    const XlEngineFunctions* dk = nullptr;

    Engine(const nlohmann::json& knobs = nlohmann::json::object())
    {
        CreateDirectoryW(save.c_str(), nullptr);
        // The knobs are in the folder before init hands that folder to the engine, so they apply
        // from the session's start.
        WriteKnobs(config, knobs);
        if (!library.Load(DkPath())) return;
        dk = library.functions();
        const std::string dir = WideToUtf8(config);
        XlInitParams init{"app", "1.2.3", dir.c_str(), 1};
        // Back to null after a failed init, so that the destructor does not end a session that
        // never began.
        if (dk->init(&init) != 0) dk = nullptr;
    }
    // Runs before the members are destroyed, so uninit is called while the library is still loaded
    // and the folder still exists. A test that has ended the session itself sets dk to null first.
    ~Engine()
    {
        if (dk != nullptr) dk->uninit();
    }
    // Gives the task a token unless told otherwise, because start_task refuses a task that has
    // none. The task is only created here; the caller starts it.
    int64_t Create(const std::string& file, const std::string& url, bool token = true)
    {
        const std::string dir = WideToUtf8(save);
        XlCreateTaskParams create{dir.c_str(), file.c_str(), url.c_str()};
        int64_t id = 0;
        EXPECT_EQ(dk->create_p2sp_task(&create, &id), 0);
        if (token) dk->set_task_token(id, "tt");
        return id;
    }
    // A failed query counts as a test failure, so this is for ids the engine must know. Tests that
    // expect an unknown id call get_task_state themselves.
    XlTaskState State(int64_t id)
    {
        XlTaskState state = {};
        EXPECT_EQ(dk->get_task_state(id, &state), 0);
        return state;
    }
    // Polls as the workflows do until the state is 8 or 9 (or `until` holds).
    XlTaskState Drive(int64_t id, int ms, const std::function<bool(const XlTaskState&)>& until = nullptr)
    {
        XlTaskState state = {};
        // The state lives outside the lambda, so the last one polled is returned even when the
        // time runs out. Running out is not reported here: the caller has to check the code it
        // gets.
        WaitFor(
            [&] {
                state = State(id);
                const uint8_t s = XlStateCode(state);
                return s == kXlStateDone || s == kXlStateFailed || (until && until(state));
            },
            ms);
        return state;
    }
    // The stop loop of the workflows: stop while the state reads 5 (bounded).
    void StopLoop(int64_t id)
    {
        // The result of stop_task is not looked at; the loop ends when a later poll reads
        // something other than running, or when the query fails. After 5 seconds it gives up
        // silently, so callers read the state again afterwards.
        WaitFor(
            [&] {
                XlTaskState state = {};
                if (dk->get_task_state(id, &state) != 0 || XlStateCode(state) != kXlStateRunning) return true;
                dk->stop_task(id);
                return false;
            },
            5000);
    }
    std::vector<int64_t> Unfinished()
    {
        // Four slots more than the limit, all preset to -7. The engine may fill the first 24;
        // slots 24 to 27 must still hold -7 after the call, or it wrote too far.
        int64_t ids[kXlMaxUnfinishedTasks + 4];
        std::fill(std::begin(ids), std::end(ids), int64_t{-7});
        uint32_t count = 0;
        dk->get_unfinished_tasks(ids, &count);
        for (size_t i = kXlMaxUnfinishedTasks; i < std::size(ids); ++i)
            EXPECT_EQ(ids[i], -7) << "written past the 24 ids";
        // The count comes from the engine, so it is cut to the limit before it is used as a
        // length: a reported 30 still copies 24 ids.
        return std::vector<int64_t>(ids, ids + std::min<uint32_t>(count, kXlMaxUnfinishedTasks));
    }
    // Read from disk at each call, so a polling test sees new lines as they are written. Each
    // Engine has its own folder, which keeps the logs of two sessions apart.
    std::string Log() { return ReadFileBytes(config + L"\\dk.standin.log"); }
};

TEST(DkEngine, DownloadsInRangesOverSeveralConnectionsToTheFullFile)
{
    Engine e(nlohmann::json{{"connections", 4}});
    ASSERT_NE(e.dk, nullptr);
    const uint64_t size = 200ull << 20;
    const std::string url = test_service::HttpUrl("/bytes/" + std::to_string(size));
    const int64_t id = e.Create("image.wim", url);
    ASSERT_NE(id, 0);
    ASSERT_EQ(e.dk->start_task(id), 0);
    const XlTaskState state = e.Drive(id, 100000);
    ASSERT_EQ(XlStateCode(state), kXlStateDone);
    EXPECT_EQ(XlStateTotal(state), size);
    EXPECT_EQ(XlStateDownloaded(state), size);
    const std::wstring target = e.save + L"\\image.wim";
    EXPECT_EQ(FileSize(target), size);
    EXPECT_EQ(FileMd5(target), PatternMd5(size));
    // The partial file and its record of finished ranges must both be gone once the file has its
    // final name.
    EXPECT_FALSE(FileExists(target + L".xltd"));
    EXPECT_FALSE(FileExists(target + L".xltd.cfg"));
    EXPECT_TRUE(e.Unfinished().empty());

    // Ranges that together cover the file once, over several connections.
    auto ranges = RecordedRanges(0);
    // The 0-0 request only probes the size. Left in, it would sort first and make the chain below
    // expect the next range at 1 instead of 0.
    ranges.erase(std::remove(ranges.begin(), ranges.end(), std::make_pair(uint64_t{0}, uint64_t{0})), ranges.end());
    std::sort(ranges.begin(), ranges.end());
    ASSERT_GT(ranges.size(), 4u);
    uint64_t next = 0;
    // Sorted by start, each range must begin one past the end of the one before: 0-99 has to be
    // followed by 100. A gap, an overlap or a range fetched twice fails here, and the final value
    // must equal the size.
    for (auto& [first, last] : ranges) {
        EXPECT_EQ(first, next);
        next = last + 1;
    }
    EXPECT_EQ(next, size);
    // Connections open at the same time have different client ports, so the number of distinct
    // ports stands for the number of connections. More than four is accepted, since a connection
    // may be opened anew.
    std::set<int> ports;
    for (const auto& r : test_service::RequestsFor("/bytes/" + std::to_string(size)))
        ports.insert(r.value("client_port", 0));
    EXPECT_GE(ports.size(), 4u);
}

TEST(DkEngine, ServerWithoutRangesGetsOneConnection)
{
    Engine e(nlohmann::json{{"connections", 4}});
    ASSERT_NE(e.dk, nullptr);
    const uint64_t size = 3ull << 20;
    // The query makes the server serve the file without ranges while the knobs still ask for four
    // connections. The engine has to cope by itself, and the digest shows that the 3 MiB arrived
    // whole and in order.
    const int64_t id = e.Create("plain.bin", test_service::HttpUrl("/bytes/" + std::to_string(size) + "?ranges=0"));
    ASSERT_EQ(e.dk->start_task(id), 0);
    ASSERT_EQ(XlStateCode(e.Drive(id, 30000)), kXlStateDone);
    EXPECT_EQ(FileMd5(e.save + L"\\plain.bin"), PatternMd5(size));
}

TEST(DkEngine, StartsOnlyWithATokenAndKeepsTheLoginReplyAndIdListInBounds)
{
    Engine e;
    ASSERT_NE(e.dk, nullptr);
    const std::string url = test_service::HttpUrl("/bytes/1000");
    // The false leaves the token out, so the refusal below comes from the missing token and not
    // from an unknown id.
    const int64_t id = e.Create("a.bin", url, false);
    EXPECT_NE(e.dk->start_task(id), 0) << "no task token yet";
    EXPECT_NE(e.dk->start_task(id + 1000), 0) << "unknown id";

    // Every byte starts as 0x7f, with 16 guard bytes past the size the engine may fill. A changed
    // guard byte shows an overrun; a reply without its ending zero makes strnlen return the full
    // size and fails the length check.
    std::vector<char> reply(kXlLoginReplySize + 16, '\x7f');
    ASSERT_EQ(e.dk->login("lt-1", reply.data()), 0);
    const size_t length = strnlen(reply.data(), kXlLoginReplySize);
    EXPECT_LT(length, kXlLoginReplySize);
    EXPECT_GT(length, 0u);
    for (size_t i = kXlLoginReplySize; i < reply.size(); ++i) EXPECT_EQ(reply[i], '\x7f');

    std::set<int64_t> ids{id};
    // With the first task this makes 30 unfinished ones, more than the 24 the list can hold. The
    // list must then come back exactly full, which also puts the guard slots in Unfinished to the
    // test.
    for (int i = 0; i < 29; ++i) ids.insert(e.Create("f" + std::to_string(i), url));
    EXPECT_EQ(ids.size(), 30u) << "ids are unique";
    EXPECT_EQ(ids.count(0), 0u);
    EXPECT_EQ(e.Unfinished().size(), kXlMaxUnfinishedTasks);
    // The token is a secret: it never reaches the log.
    EXPECT_EQ(e.Log().find("lt-1"), std::string::npos);
}

// What the knobs make a task do; each row on a small file.
TEST(DkEngine, KnobsShapeTheTask)
{
    const uint64_t size = 4ull << 20;
    const std::string path = "/bytes/" + std::to_string(size);
    // A null finalName means that no finished file is looked for. intact tells whether its content
    // must match the pattern, so the corrupt row expects the right size with a different digest.
    struct Case {
        const char* what;
        nlohmann::json knobs;
        uint8_t stateAfterDrive;  // after driving (and the stop loop for 5)
        bool listedAfterStop;
        const wchar_t* finalName;
        bool intact;
    } cases[] = {
        {"plain", nlohmann::json::object(), kXlStateDone, false, L"pkg.wim", true},
        {"fail at 30 %", {{"fail_at", 30}}, kXlStateFailed, false, nullptr, false},
        {"finish under another name", {{"finish_as", "{stem}.dkdone"}}, kXlStateDone, false, L"pkg.dkdone", true},
        {"one corrupt byte", {{"corrupt_byte", true}}, kXlStateDone, false, L"pkg.wim", false},
        {"stays running", {{"stay_running", true}}, kXlStateRunning, true, nullptr, false},
        {"stays listed after a stop", {{"stall_at", 20}, {"stay_listed", true}}, kXlStateStopped, true, nullptr, false},
    };
    for (const Case& c : cases) {
        Engine e(c.knobs);
        ASSERT_NE(e.dk, nullptr) << c.what;
        const int64_t id = e.Create("pkg.wim", test_service::HttpUrl(path));
        ASSERT_EQ(e.dk->start_task(id), 0) << c.what;
        // A task that stalls or stays running never reaches an end state, so a log line for the
        // stall or the end finishes the wait as well. Without that, such rows would use up the
        // whole 30 seconds.
        XlTaskState state = e.Drive(id, 30000, [&](const XlTaskState& s) {
            const std::string log = e.Log();
            return log.find("stalls at") != std::string::npos || log.find(" done, ") != std::string::npos;
        });
        // Three kinds of task get here. A stalled one turns to stopped; one with stay_running
        // still reads running after each stop, so StopLoop uses its full 5 seconds; and an
        // ordinary one may have been polled just before its end was logged. Reading the state
        // again settles all three.
        if (XlStateCode(state) == kXlStateRunning) {
            e.StopLoop(id);
            state = e.State(id);
        }
        EXPECT_EQ(XlStateCode(state), c.stateAfterDrive) << c.what;
        const auto listed = e.Unfinished();
        // The count is compared with exactly 1, so an id listed twice does not pass as listed.
        EXPECT_EQ(std::count(listed.begin(), listed.end(), id) == 1, c.listedAfterStop) << c.what;
        if (c.finalName != nullptr) {
            const std::wstring final = e.save + L"\\" + c.finalName;
            EXPECT_EQ(FileSize(final), size) << c.what;
            EXPECT_EQ(FileMd5(final) == PatternMd5(size), c.intact) << c.what;
        }
    }
    // Kept out of the table because this task never starts, so there is nothing to drive or to
    // stop.
    Engine refusing(nlohmann::json{{"refuse_start", true}});
    const int64_t id = refusing.Create("x.bin", test_service::HttpUrl(path));
    EXPECT_NE(refusing.dk->start_task(id), 0);
}

// A task's end is one step: once its line is in the log the task reads done,
// and a stop right after it, as the workflows' stop loop may send, leaves it
// done with its file. The log is read as fast as it can be, so that a task
// that logged its end before it read done is caught in the gap.
TEST(DkEngine, ATaskReadsDoneOnceItsEndIsLoggedAndAStopThenLeavesItDone)
{
    const uint64_t size = 64ull << 10;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // A new engine for each round means a new, empty log, so the end line found below can only
        // belong to this round's task.
        Engine e;
        ASSERT_NE(e.dk, nullptr);
        const int64_t id = e.Create("end.bin", test_service::HttpUrl("/bytes/" + std::to_string(size)));
        ASSERT_EQ(e.dk->start_task(id), 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // There is no pause in this loop on purpose; the deadline only keeps it from running for
        // ever. The assertion after it tells a logged end from a timeout.
        while (e.Log().find(" done, ") == std::string::npos && std::chrono::steady_clock::now() < deadline) {}
        ASSERT_NE(e.Log().find(" done, "), std::string::npos) << "the task did not end";
        EXPECT_EQ(XlStateCode(e.State(id)), kXlStateDone) << "the end is logged";
        // Stopping a task that has already ended is not an error: it returns 0 and changes neither
        // the state nor the file.
        EXPECT_EQ(e.dk->stop_task(id), 0);
        EXPECT_EQ(XlStateCode(e.State(id)), kXlStateDone) << "stopped after its end";
        EXPECT_EQ(FileMd5(e.save + L"\\end.bin"), PatternMd5(size));
    }
}

TEST(DkEngine, StopAt60PercentGivesStoppedAndAnEmptyUnfinishedList)
{
    Engine e(nlohmann::json{{"stall_at", 60}});
    ASSERT_NE(e.dk, nullptr);
    const uint64_t size = 64ull << 20;
    const int64_t id = e.Create("img.wim", test_service::HttpUrl("/bytes/" + std::to_string(size)));
    ASSERT_EQ(e.dk->start_task(id), 0);
    // A stalled task keeps reading running, so the log line is what ends this wait. The state
    // asserted next shows that the stall is a pause and not an end.
    const XlTaskState reached =
        e.Drive(id, 60000, [&](const XlTaskState&) { return e.Log().find("stalls at 60%") != std::string::npos; });
    ASSERT_EQ(XlStateCode(reached), kXlStateRunning);
    // The bounds are loose: over 16 MiB and under 64 MiB, which proves a partial download without
    // fixing the exact byte of the stall.
    EXPECT_GT(XlStateDownloaded(reached), size / 4);
    EXPECT_LT(XlStateDownloaded(reached), size);
    e.StopLoop(id);
    EXPECT_EQ(XlStateCode(e.State(id)), kXlStateStopped);
    // A stopped task leaves the unfinished list although its partial file stays on disk, so the
    // list alone does not tell whether there is something to resume.
    EXPECT_TRUE(e.Unfinished().empty());
    EXPECT_TRUE(FileExists(e.save + L"\\img.wim.xltd"));
    EXPECT_FALSE(FileExists(e.save + L"\\img.wim"));
}

TEST(DkEngine, HttpsChecksTheCertificateAgainstTheKnobsCa)
{
    // Each failing row breaks one condition only: the second has the right host name but a CA that
    // did not issue the certificate, the third the right CA but an address the certificate does
    // not name. So neither check can stand in for the other.
    struct Case {
        const char* what;
        std::string ca, url;
        uint8_t state;
    } cases[] = {
        {"issuing CA", test_service::CaFile(), test_service::HttpsUrl("/bytes/100000"), kXlStateDone},
        {"unrelated CA", test_service::OtherCaFile(), test_service::HttpsUrl("/bytes/100000"), kXlStateFailed},
        {"name not in the certificate", test_service::CaFile(), test_service::HttpsIpUrl("/bytes/100000"),
         kXlStateFailed},
    };
    for (const Case& c : cases) {
        Engine e(nlohmann::json{{"ca_file", c.ca}});
        ASSERT_NE(e.dk, nullptr);
        const int64_t id = e.Create("s.bin", c.url);
        ASSERT_EQ(e.dk->start_task(id), 0);
        EXPECT_EQ(XlStateCode(e.Drive(id, 30000)), c.state) << c.what;
    }
}

// A child killed at about half resumes under the same id in a new process
// and fetches only the ranges that were missing.
TEST(DkEngine, KilledDownloadResumesUnderItsIdFetchingOnlyMissingRanges)
{
    ov_test::ScratchDir root(L"dkresume");
    const std::wstring config = root.Join(L"xldl_conf");
    const std::wstring save = root.Join(L"save");
    CreateDirectoryW(save.c_str(), nullptr);
    const uint64_t size = 200ull << 20;
    const std::wstring url = Utf8ToWide(test_service::HttpUrl("/bytes/" + std::to_string(size)));
    const std::wstring out = root.Join(L"child.out");
    // The stall holds the child near half, so the kill lands in the middle of the download
    // whatever the machine's speed.
    WriteKnobs(config, {{"stall_at", 50}, {"connections", 4}});
    // Builds the child's command line. An id of 0 makes it create a task, any other value makes it
    // take over that one; both runs share the folders and the output file.
    auto args = [&](const std::wstring& id) {
        return L"drive " + Quote(config) + L" " + Quote(save) + L" image.wim " + Quote(url) + L" " + id + L" " +
            Quote(out);
    };
    int64_t id = 0;
    {
        Child first(args(L"0"));
        ASSERT_TRUE(first.started());
        // The child's own log tells when the stall is reached, since this process has no handle on
        // that engine.
        ASSERT_TRUE(WaitFor(
            [&] { return ReadFileBytes(config + L"\\dk.standin.log").find("stalls at") != std::string::npos; }, 60000));
        first.Kill();
        // The child writes its id line before it starts the task, so the line is certain to be
        // there once the stall has been logged.
        ASSERT_EQ(sscanf(ReadFileBytes(out).c_str(), "id %lld", reinterpret_cast<long long*>(&id)), 1);
    }
    ASSERT_NE(id, 0);
    // What the killed process had finished, by its record.
    const std::string cfg = ReadFileBytes(save + L"\\image.wim.xltd.cfg");
    const size_t at = cfg.find("done=");
    ASSERT_NE(at, std::string::npos);
    std::vector<std::pair<uint64_t, uint64_t>> finished;
    uint64_t finishedBytes = 0;
    // Reads pairs with both ends included: done=0-99,200-299 gives two pairs and 100 + 100 = 200
    // bytes. The %n tells how many characters a pair took, which moves p to the comma or to the
    // end; the first character that is no digit ends the list.
    for (const char* p = cfg.c_str() + at + 5; *p >= '0' && *p <= '9';) {
        unsigned long long a = 0, b = 0;
        int used = 0;
        if (sscanf(p, "%llu-%llu%n", &a, &b, &used) != 2) break;
        finished.emplace_back(a, b);
        finishedBytes += b - a + 1;
        p += used;
        if (*p == ',') ++p;
    }
    EXPECT_GT(finishedBytes, size / 4);
    EXPECT_LT(finishedBytes, size);

    // Taken before the second child starts, so that the ranges counted below are those of the
    // second run alone.
    const int seq = LastRequestSeq();
    // These knobs no longer hold stall_at, so the resumed run can go on to the end.
    WriteKnobs(config, {{"connections", 4}});
    // The child appends to this file, so the first run's line has to go; otherwise the id found
    // below might be the old one.
    DeleteFileW(out.c_str());
    Child second(args(Utf8ToWide(std::to_string(id))));
    ASSERT_TRUE(second.Wait(100000));
    // The child exits with the last state it polled, so the exit code shows how the engine ended
    // the task.
    EXPECT_EQ(second.ExitCode(), kXlStateDone);
    EXPECT_NE(ReadFileBytes(out).find("id " + std::to_string(id)), std::string::npos);
    const std::wstring target = save + L"\\image.wim";
    EXPECT_EQ(FileSize(target), size);
    EXPECT_EQ(FileMd5(target), PatternMd5(size));

    uint64_t fetched = 0;
    for (const auto& [first, last] : RecordedRanges(seq)) {
        if (first == 0 && last == 0) continue;  // the size probe
        fetched += last - first + 1;
        // Two ranges with both ends included are apart when one ends before the other begins:
        // 100-199 passes against a finished 0-99 because 100 > 99, while 50-149 would fail.
        for (const auto& [a, b] : finished)
            EXPECT_TRUE(last < a || first > b) << first << "-" << last << " was finished before";
    }
    // The digest has shown that nothing is missing, so an equal sum also means that no missing
    // byte was fetched twice.
    EXPECT_EQ(fetched, size - finishedBytes);

    // Ids stay unique across processes sharing the folder.
    XlEngineLibrary library;
    // This process is now the third to use the folder. Its task is created but never started, so
    // nothing has to answer at its URL; only the number it gets matters, and that must lie above
    // the children's.
    ASSERT_TRUE(library.Load(DkPath()));
    const std::string dir = WideToUtf8(config);
    XlInitParams init{"app", "1.2.3", dir.c_str(), 1};
    ASSERT_EQ(library.functions()->init(&init), 0);
    const std::string saveDir = WideToUtf8(save);
    XlCreateTaskParams create{saveDir.c_str(), "other.bin", "http://127.0.0.1:1/x"};
    int64_t newId = 0;
    ASSERT_EQ(library.functions()->create_p2sp_task(&create, &newId), 0);
    EXPECT_GT(newId, id);
    EXPECT_EQ(library.functions()->uninit(), 0);
}

// Knobs and log: before the engine is handed its folder they are in
// OV_STANDIN_DIR, afterwards in that folder only.
TEST(DkEngine, KnobsAndLogFollowTheFolderTheEngineIsHanded)
{
    ov_test::ScratchDir standin(L"dkstandin");
    WriteKnobs(standin.Path(), {{"fail_login", true}});
    // Set before the library is loaded, so the variable is in place for whatever the engine does
    // before init.
    SetEnvironmentVariableW(L"OV_STANDIN_DIR", standin.Path().c_str());
    XlEngineLibrary library;
    ASSERT_TRUE(library.Load(DkPath()));
    char reply[kXlLoginReplySize] = {};
    EXPECT_NE(library.functions()->login("t", reply), 0) << "not started";
    // The failed login must still leave its line, and in the folder the variable names, because no
    // other folder has been handed over yet.
    EXPECT_NE(ReadFileBytes(standin.Join(L"dk.standin.log")).find("xl_dl_login"), std::string::npos);

    ov_test::ScratchDir config(L"dkconf");
    const std::string dir = WideToUtf8(config.Path());
    XlInitParams init{"app", "1.2.3", dir.c_str(), 1};
    ASSERT_EQ(library.functions()->init(&init), 0);
    // The variable still points to the folder with fail_login, so a login that works shows that
    // init has moved the engine to the new folder's knobs.
    EXPECT_EQ(library.functions()->login("t", reply), 0) << "the other folder's knobs do not apply";
    EXPECT_NE(ReadFileBytes(config.Join(L"dk.standin.log")).find("xl_dl_init"), std::string::npos);
    library.functions()->uninit();
    // The environment belongs to the whole process, so the variable is removed before later tests
    // load the engine.
    SetEnvironmentVariableW(L"OV_STANDIN_DIR", nullptr);
}

}  // namespace

// uninit ends the session: a later init (the library loaded again) works on
// the folder it is handed then, with none of the earlier session's tasks.
TEST(DkEngine, UninitEndsTheSessionAndTheNextInitStartsOnItsOwnFolder)
{
    Engine first;
    ASSERT_NE(first.dk, nullptr);
    // This task is never started, so it stays on the unfinished list and would show up in the
    // second session if tasks were carried over.
    const int64_t old = first.Create("old.bin", test_service::HttpUrl("/bytes/10"));
    ASSERT_NE(old, 0);
    EXPECT_EQ(first.Unfinished(), std::vector<int64_t>{old});
    ASSERT_EQ(first.dk->uninit(), 0);
    char reply[kXlLoginReplySize] = {};
    EXPECT_NE(first.dk->login("t", reply), 0) << "stopped";
    // The session was ended by hand above, so null keeps the destructor from calling uninit a
    // second time.
    first.dk = nullptr;
    // Unloaded here so that the second Engine really loads the library again in the same process,
    // instead of sharing the first one's copy.
    first.library.Unload();

    Engine second;
    ASSERT_NE(second.dk, nullptr);
    EXPECT_TRUE(second.Unfinished().empty());
    XlTaskState state = {};
    // The old id is asked for directly, since State would count the expected refusal as a failure.
    EXPECT_NE(second.dk->get_task_state(old, &state), 0) << "the other folder's task";
    const int64_t id = second.Create("new.bin", test_service::HttpUrl("/bytes/10"));
    ASSERT_NE(id, 0);
    ASSERT_EQ(second.dk->start_task(id), 0);
    EXPECT_EQ(XlStateCode(second.Drive(id, 30000)), kXlStateDone);
    EXPECT_EQ(FileMd5(second.save + L"\\new.bin"), PatternMd5(10));
    EXPECT_TRUE(FileExists(second.config + L"\\dk.tasks.json"));
    // The new task may appear in the second folder's log only; a line in the first would mean that
    // the engine kept writing to the folder of the ended session.
    EXPECT_NE(second.Log().find("new.bin"), std::string::npos);
    EXPECT_EQ(first.Log().find("new.bin"), std::string::npos);
}

// A damaged task index (members of other types, nesting without end, no
// JSON) is set aside: no call ends the process, the engine starts with an
// empty index and new tasks run.
TEST(DkEngine, ADamagedTaskIndexIsSetAsideAndTheEngineStartsEmpty)
{
    // A parser that calls itself for each level can run out of stack on this nesting, which would
    // end the whole test process rather than fail one check.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const struct {
        const char* what;
        std::string index;
    } cases[] = {
        {"save_dir a number", R"({"next_id":2,"tasks":{"1":{"save_dir":7,"file_name":"a.bin","url":"u"}}})"},
        {"url null", R"({"next_id":2,"tasks":{"1":{"save_dir":"d","file_name":"a.bin","url":null}}})"},
        {"file_name a boolean", R"({"next_id":2,"tasks":{"1":{"save_dir":"d","file_name":true,"url":"u"}}})"},
        {"next_id a text", R"({"next_id":"2","tasks":{}})"},
        {"tasks an array", R"({"next_id":2,"tasks":[1]})"},
        {"a task nested 100,000 deep", R"({"next_id":2,"tasks":{"1":)" + deep + "}}"},
        {"no JSON", "{\"next_id\":2,\"tasks\":{\"1\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ov_test::ScratchDir root(L"dkdamaged");
        const std::wstring config = root.Join(L"xldl_conf");
        CreateDirectoryW(config.c_str(), nullptr);
        // The index has to be on disk before init, as the engine is then started on a folder that
        // already holds damaged data.
        ASSERT_TRUE(WriteFileBytes(config + L"\\dk.tasks.json", c.index));
        XlEngineLibrary library;
        ASSERT_TRUE(library.Load(DkPath()));
        const XlEngineFunctions* dk = library.functions();
        const std::string dir = WideToUtf8(config);
        XlInitParams init{"app", "1.2.3", dir.c_str(), 1};
        ASSERT_EQ(dk->init(&init), 0);
        XlTaskState state = {};
        // Id 1 is the one the damaged records use, so neither a query nor a start may find it
        // after the index was set aside.
        EXPECT_NE(dk->get_task_state(1, &state), 0) << "the damaged record is gone";
        EXPECT_NE(dk->start_task(1), 0);

        const std::wstring save = root.Join(L"save");
        CreateDirectoryW(save.c_str(), nullptr);
        const std::string saveDir = WideToUtf8(save);
        const std::string url = test_service::HttpUrl("/bytes/1000");
        XlCreateTaskParams create{saveDir.c_str(), "fresh.bin", url.c_str()};
        int64_t id = 0;
        ASSERT_EQ(dk->create_p2sp_task(&create, &id), 0);
        // The damaged texts name 2 as the next id. Getting 1 shows that the counter was dropped
        // together with the tasks and not rescued from the old file.
        EXPECT_EQ(id, 1) << "numbered as in an empty index";
        ASSERT_EQ(dk->set_task_token(id, "tt"), 0);
        ASSERT_EQ(dk->start_task(id), 0);
        EXPECT_TRUE(
            WaitFor([&] { return dk->get_task_state(id, &state) == 0 && XlStateCode(state) == kXlStateDone; }, 30000));
        EXPECT_EQ(FileMd5(save + L"\\fresh.bin"), PatternMd5(1000));
        // The copy set aside must equal the written text byte for byte, so nothing of the damaged
        // index is lost for a later look.
        EXPECT_EQ(ReadFileBytes(config + L"\\dk.tasks.json.damaged"), c.index);
        EXPECT_NE(ReadFileBytes(config + L"\\dk.standin.log").find("task index damaged"), std::string::npos);
        EXPECT_EQ(dk->uninit(), 0);
    }
}

// A stopped task started again in the same process runs on from its
// finished ranges to the whole file, however it was stopped; knobs written
// while a task runs apply from its next range.
TEST(DkEngine, AStoppedTaskStartedAgainResumesToTheWholeFile)
{
    const uint64_t size = 16ull << 20;
    const std::string path = "/bytes/" + std::to_string(size);
    auto logged = [](Engine& e, const std::string& what) { return e.Log().find(what) != std::string::npos; };

    // Stopped by the workflows' stop loop while its ranges arrive (served
    // slowly), started again at once: four times on one task, so that no
    // luck of timing lets a stuck task pass.
    {
        Engine e;
        ASSERT_NE(e.dk, nullptr);
        const int64_t id = e.Create("again.bin", test_service::HttpUrl(path + "?rate=2000000"));
        ASSERT_EQ(e.dk->start_task(id), 0);
        int seq = 0;
        // The mark rises by a sixth of the 16,777,216 bytes each round: at least 2,796,202, then
        // 5,592,405, 8,388,608 and 11,184,810. Each round thus stops the task further on, and the
        // last leaves about a third to fetch.
        for (uint64_t round = 1; round <= 4; ++round) {
            SCOPED_TRACE(round);
            const XlTaskState reached =
                e.Drive(id, 30000, [&](const XlTaskState& s) { return XlStateDownloaded(s) >= round * size / 6; });
            ASSERT_EQ(XlStateCode(reached), kXlStateRunning);
            e.StopLoop(id);
            ASSERT_EQ(XlStateCode(e.State(id)), kXlStateStopped);
            // Overwritten in each round and read before the start, so after the loop it marks the
            // last restart and the sum below covers that run only.
            seq = LastRequestSeq();
            ASSERT_EQ(e.dk->start_task(id), 0);
            EXPECT_EQ(XlStateCode(e.State(id)), kXlStateRunning) << "state 5 at once";
        }
        ASSERT_EQ(XlStateCode(e.Drive(id, 60000)), kXlStateDone);
        EXPECT_EQ(FileMd5(e.save + L"\\again.bin"), PatternMd5(size));
        // At two thirds at most the four ranges in flight were lost.
        uint64_t fetched = 0;
        for (const auto& [first, last] : RecordedRanges(seq)) fetched += last - first + 1;
        // The limit is 12,582,912 bytes. A restart from the beginning would fetch all 16,777,216
        // and fail, while the missing third plus some ranges fetched again stays below it.
        EXPECT_LT(fetched, size * 3 / 4) << "only what was missing";
    }

    // Stopped by the engine itself (state 6 at 40 %), started again.
    {
        Engine e(nlohmann::json{{"stop_at", 40}});
        ASSERT_NE(e.dk, nullptr);
        const int64_t id = e.Create("knob.bin", test_service::HttpUrl(path));
        ASSERT_EQ(e.dk->start_task(id), 0);
        // Drive does not take stopped as an end by itself, so the condition is needed here;
        // without it the poll would go on for the full 30 seconds.
        ASSERT_EQ(
            XlStateCode(e.Drive(id, 30000, [](const XlTaskState& s) { return XlStateCode(s) == kXlStateStopped; })),
            kXlStateStopped);
        // The stop_at knob is taken away before the second start, so that the task is free to run
        // past 40 percent.
        WriteKnobs(e.config, nlohmann::json::object());
        ASSERT_EQ(e.dk->start_task(id), 0);
        ASSERT_EQ(XlStateCode(e.Drive(id, 30000)), kXlStateDone);
        EXPECT_EQ(FileMd5(e.save + L"\\knob.bin"), PatternMd5(size));
    }

    // A stall written while the task runs (its ranges served slowly) stops
    // the fetching at the next range.
    {
        Engine e;
        ASSERT_NE(e.dk, nullptr);
        const int64_t id = e.Create("late.bin", test_service::HttpUrl(path + "?rate=2000000"));
        ASSERT_EQ(e.dk->start_task(id), 0);
        WriteKnobs(e.config, {{"stall_at", 50}});
        const XlTaskState reached = e.Drive(id, 60000, [&](const XlTaskState&) { return logged(e, "stalls at 50%"); });
        ASSERT_EQ(XlStateCode(reached), kXlStateRunning);
        EXPECT_LT(XlStateDownloaded(reached), size);
        // The stop comes before the knobs are cleared. The other way round the stall could lift
        // first, and the task might be done before the stop reached it.
        e.StopLoop(id);
        WriteKnobs(e.config, nlohmann::json::object());
        ASSERT_EQ(e.dk->start_task(id), 0);
        ASSERT_EQ(XlStateCode(e.Drive(id, 60000)), kXlStateDone);
        EXPECT_EQ(FileMd5(e.save + L"\\late.bin"), PatternMd5(size));
    }
}
