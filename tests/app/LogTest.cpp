/*
 * Runs the program's log against real files: the FileLog cases point the log at a temporary
 * folder, write through the OV_LOG macros and compare the bytes that reach the disk. The log
 * registry is shared by the whole process, so the fixture empties it around each case, and
 * StartLog has to name the folder before it opens the logger. Further cases cover rotation,
 * parallel writers, a folder that cannot be created, the debug console without a console, and the
 * start-up trace, which keeps state of its own and is reset separately.
 */
#include "app/DebugConsole.h"
#include "app/Log.h"
#include "app/OVLog.h"
#include "app/StartupTrace.h"
#include "app/StringUtil.h"

#include "tests/app/TestTempDir.h"
#include "disk/DiskIo.h"
#include "base/Handles.h"
#include "base/SubsystemLog.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// Every case starts with an empty log registry, as a fresh process has it.
class FileLog : public ::testing::Test {
protected:
    void SetUp() override { ResetLogRegistryForTests(); }
    // Resetting again afterwards leaves nothing registered for the tests that follow, including
    // those that do not use this fixture.
    void TearDown() override { ResetLogRegistryForTests(); }
};

// Binary mode keeps the CR LF pairs that Lines depends on; text mode would turn them into a bare
// LF. A file that cannot be opened gives an empty string, not an error.
std::string ReadAll(const std::wstring& path)
{
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Splits at CR LF and leaves the pair out of the results. For "a\r\nb\r\n" it yields "a" and "b",
// and start ends at 6, the size of the text. A last line without its ending leaves start short of
// the size, which fails the expectation instead of losing the rest unnoticed.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
    return lines;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    // The length is compared first because the subtraction is unsigned: with a shorter text it
    // would wrap to a huge position and compare would throw.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Sets up the log in `folder` (created by the log itself).
std::wstring StartLog(const std::wstring& folder)
{
    // The folder comes first, since InitFileLogger is given a bare file name. The next check is an
    // EXPECT because gtest's ASSERT macros return without a value and so do not compile in a
    // function that returns a string.
    SetLogDirectory(folder);
    EXPECT_TRUE(InitFileLogger(kLogFileName));
    return folder + L"\\" + kLogFileName;
}

// Gives a file its size by moving the end-of-file mark, so no 50 MB of data has to be written. The
// handle is opened without sharing, so it must be closed before the log or ReadAll can open the
// same file.
void MakeFileOfSize(const std::wstring& path, uint64_t size)
{
    base::UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(file);
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(size);
    ASSERT_TRUE(SetFilePointerEx(file.get(), position, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(file.get()));
    file.reset();
}

TEST_F(FileLog, NothingIsWrittenBeforeSetUp)
{
    // Both the wide and the narrow macro, and the flush after them, must do nothing when no logger
    // exists. The later search for "before" also shows that these lines are not held back and
    // written once the log starts.
    OV_LOG_INFO(L"before {}", 1);
    OV_LOG_ERROR("before {}", 2);
    FlushDefaultLogger();
    EXPECT_FALSE(HasDefaultLogger());

    TestTempDir temp;
    const std::wstring file = StartLog(temp / L"logs");
    OV_LOG_INFO(L"after {}", 3);
    // The logger is still open here and nobody has flushed it, so a line has to be readable in the
    // file as soon as its log statement returns.
    const std::string text = ReadAll(file);
    EXPECT_EQ(text.find("before"), std::string::npos);
    EXPECT_NE(text.find("after 3"), std::string::npos);
}

TEST_F(FileLog, LinesCarryTimeLevelFileAndLineInUtf8)
{
    TestTempDir temp;
    const std::wstring file = StartLog(temp / L"\u65E5\u5FD7\\logs");
    // Must stay directly above the statement it describes: __LINE__ + 1 is the number expected in
    // that statement's log line.
    const int line = __LINE__ + 1;
    OV_LOG_INFO(L"\u4E2D\u6587 {} {}", 42, std::wstring(L"\u6587\u4EF6"));
    OV_LOG_TRACE("narrow {}", "\xE4\xB8\xAD");
    OV_LOG_WARN(L"w");
    OV_LOG_ERROR(L"e");
    OV_LOG_DEBUG(L"d");
    OV_LOG_CRITICAL(L"c");
    // The braces arrive as an argument, not as the format, so they must come out unchanged and
    // must not be parsed as a placeholder.
    OV_LOG(spdlog::level::info, L"{}", L"{not a format}");

    const std::vector<std::string> lines = Lines(ReadAll(file));
    ASSERT_EQ(lines.size(), 7u);
    // The message follows "[file:line] " as it was logged, with nothing
    // (no subsystem tag) in between.
    const std::regex head(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\]\[([a-z]+)\]\[LogTest\.cpp:(\d+)\] (.*)$)");
    // Group 1 is the level, group 2 the line number and group 3 the message. The match refers to
    // the characters of the string it was run on, so it is used while lines still exists.
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, head)) << lines[0];
    EXPECT_EQ(m[1], "info");
    EXPECT_EQ(m[2], std::to_string(line));
    EXPECT_EQ(m[3], "\xE4\xB8\xAD\xE6\x96\x87 42 \xE6\x96\x87\xE4\xBB\xB6");
    // In the order of the seven statements above. The level logged by OV_LOG_WARN is spelled
    // "warning" in the file.
    const char* levels[] = {"info", "trace", "warning", "error", "debug", "critical", "info"};
    for (size_t i = 0; i < lines.size(); ++i) {
        ASSERT_TRUE(std::regex_match(lines[i], m, head)) << lines[i];
        EXPECT_EQ(m[1], levels[i]);
    }
    EXPECT_TRUE(std::regex_match(lines[1], m, head));
    EXPECT_EQ(m[3], "narrow \xE4\xB8\xAD");
    EXPECT_TRUE(std::regex_match(lines[6], m, head));
    EXPECT_EQ(m[3], "{not a format}");
}

TEST_F(FileLog, SubsystemLinesAndTheDiskLogShareTheProgramFile)
{
    TestTempDir temp;
    const std::wstring file = StartLog(temp / L"logs");
    OV_LOG_INFO(L"program line");
    // The text ends in a newline, as printf callers write it. The expected line ends right after
    // "access", so that newline has to be removed before the log adds its own line ending.
    disk_log_printf("Opened %s for %s write access\n", "\\\\.\\PhysicalDrive3", "exclusive");
    const int line = __LINE__ + 1;
    OV_LOG_WIN32_CODE(net, err, "InternetOpenUrlW", "http://127.0.0.1/x", 12007);

    const std::vector<std::string> lines = Lines(ReadAll(file));
    ASSERT_EQ(lines.size(), 3u);
    // Whichever subsystem logged it, the text stands right after the
    // source place.
    EXPECT_TRUE(EndsWith(lines[0], "] program line")) << lines[0];
    // The disk log passes no source place, so the brackets for file and line hold nothing but the
    // colon.
    EXPECT_TRUE(EndsWith(lines[1], "[info][:] Opened \\\\.\\PhysicalDrive3 for exclusive write access")) << lines[1];
    // 12007 is 0x2EE7, written with eight hex digits. The system's message text after the code is
    // not compared, since it depends on the machine's language.
    EXPECT_NE(lines[2].find("[error][LogTest.cpp:" + std::to_string(line) +
                            "] InternetOpenUrlW failed on 'http://127.0.0.1/x': [0x00002EE7] "),
              std::string::npos)
        << lines[2];
}

// Filled by NamedCaller when it runs, so it is valid after the call and not before.
int g_namedCallerLine = 0;

void NamedCaller()
{
    g_namedCallerLine = __LINE__ + 1;
    OV_LOG_INFO(L"from a named function");
}

TEST_F(FileLog, StatementsCarryTheCallingFunction)
{
    TestTempDir temp;
    StartLog(temp / L"logs");
    // The logger exists once StartLog has succeeded. The pointer is checked with ASSERT because
    // the lines below use it directly.
    spdlog::logger* logger = ovlog::ReadyLogger();
    ASSERT_NE(logger, nullptr);
    std::ostringstream seen;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(seen);
    // The pattern belongs to this one sink: file name, line, function and text. The program's file
    // pattern has no function field, so the calling function could not be checked from the file.
    sink->set_pattern("%s|%#|%!|%v");
    std::vector<spdlog::sink_ptr> sinks = logger->sinks();
    // Appends to a copy of the sink list, so the file sink goes on working beside the extra one.
    sinks.push_back(sink);
    base::SetProgramLogSinks(sinks);
    NamedCaller();
    // Hands the program log logger's own sink list before seen goes out of scope, because the
    // extra sink holds a reference to that local stream.
    base::SetProgramLogSinks(logger->sinks());
    EXPECT_EQ(seen.str(),
              "LogTest.cpp|" + std::to_string(g_namedCallerLine) + "|NamedCaller|from a named function\r\n");
}

TEST_F(FileLog, ProgramLogGoesToLogsBesideTheExecutable)
{
    ASSERT_TRUE(InitProgramLog());
    OVLogInit::COVLog* logger = GetDefaultLogger();
    ASSERT_NE(logger, nullptr);
    ASSERT_TRUE(logger->IsInitialised());
    std::wstring exe(MAX_PATH, L'\0');
    // GetModuleFileNameW returns the number of characters it wrote; cutting the string to that
    // length removes the zero padding, which would otherwise end up in the expected path.
    exe.resize(GetModuleFileNameW(nullptr, exe.data(), MAX_PATH));
    const std::wstring expected = exe.substr(0, exe.rfind(L'\\')) + L"\\logs\\OVLog.log";
    EXPECT_EQ(logger->filePath(), expected);
    // Searching backwards from position 0 can match at the very start alone, so this is a prefix
    // test.
    EXPECT_EQ(logger->loggerName().rfind("rotat_logger_", 0), 0u);
    // 13 characters of prefix and the 10 of the random suffix make 23.
    EXPECT_EQ(logger->loggerName().size(), 23u);
}

TEST_F(FileLog, LogDirectoryGetsOneBackslashAndKeepsTheFirstFolder)
{
    SetLogDirectory(L"C:\\first");
    EXPECT_EQ(GetLogRegistry().at(kLogTag).folder, L"C:\\first\\");
    // The first folder stays in force for this tag. A later call is ignored silently, so whoever
    // sets the folder must do so before anyone else does.
    SetLogDirectory(L"C:\\second\\");
    EXPECT_EQ(GetLogRegistry().at(kLogTag).folder, L"C:\\first\\");
    EXPECT_EQ(GetLogRegistry().at(kLogTag).pattern, "[%Y-%m-%d %H:%M:%S.%e][%l][%s:%#] %v");
    EXPECT_EQ(kLogTag, 0x6F767467u);
}

TEST_F(FileLog, SecondInitIsIgnored)
{
    TestTempDir temp;
    StartLog(temp / L"logs");
    OVLogInit::COVLog* first = GetDefaultLogger();
    // True is returned for a logger that already exists too, so the result does not mean that the
    // named file was opened. The path below is still that of the first file.
    EXPECT_TRUE(InitFileLogger(L"other.log"));
    EXPECT_EQ(GetDefaultLogger(), first);
    EXPECT_EQ(first->filePath(), temp / L"logs\\OVLog.log");
}

TEST_F(FileLog, UnwritableFolderLeavesTheProgramWithoutALog)
{
    TestTempDir temp;
    // A plain file with the folder's name makes it impossible to create the folder. The temporary
    // stream closes at the end of the statement, so the blocker is on disk before the log starts.
    std::ofstream(std::filesystem::path(temp / L"blocker")) << "a file where the folder should be";
    SetLogDirectory(temp / L"blocker\\logs");
    EXPECT_TRUE(InitFileLogger(kLogFileName));
    EXPECT_TRUE(HasDefaultLogger());
    ASSERT_NE(GetDefaultLogger(), nullptr);
    // The logger is registered although it has no file, so HasDefaultLogger and the result of
    // InitFileLogger both say true. IsInitialised and ReadyLogger are what tell a working log from
    // this one, and logging must do nothing.
    EXPECT_FALSE(GetDefaultLogger()->IsInitialised());
    EXPECT_EQ(ovlog::ReadyLogger(), nullptr);
    OV_LOG_ERROR(L"goes nowhere {}", 1);
    FlushDefaultLogger();
}

TEST_F(FileLog, RotatesAtFiftyMebibytesKeepingTenFiles)
{
    TestTempDir temp;
    const std::wstring folder = temp / L"logs";
    ASSERT_TRUE(CreateDirectoryChain(folder));
    // A full file and ten rotated ones: the next line rotates, the oldest goes.
    MakeFileOfSize(folder + L"\\OVLog.log", kLogMaxFileBytes - 20);
    for (int i = 1; i <= 10; ++i) {
        std::ofstream(std::filesystem::path(folder + L"\\OVLog." + std::to_wstring(i) + L".log")) << "old " << i;
    }
    StartLog(folder);
    // Opening does not rotate.
    EXPECT_EQ(ReadAll(folder + L"\\OVLog.1.log"), "old 1");
    // 20 bytes are left below the limit, and the bracketed time alone takes 25, so this line
    // forces the rotation.
    OV_LOG_INFO(L"this line does not fit into the current file any more");

    EXPECT_NE(ReadAll(folder + L"\\OVLog.log").find("does not fit"), std::string::npos);
    // Each file moves up by one number: the full file becomes 1, "old 1" moves to 2 and "old 9" to
    // 10, while "old 10" is deleted and no number 11 appears.
    EXPECT_EQ(ReadAll(folder + L"\\OVLog.2.log"), "old 1");
    EXPECT_EQ(ReadAll(folder + L"\\OVLog.10.log"), "old 9");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder + L"\\OVLog.11.log")));
    // Comparing the size is enough to show that the full file was renamed without the new line in
    // it, and avoids reading some 50 MB.
    EXPECT_EQ(std::filesystem::file_size(std::filesystem::path(folder + L"\\OVLog.1.log")), kLogMaxFileBytes - 20);
}

TEST_F(FileLog, ConcurrentLinesStayWhole)
{
    TestTempDir temp;
    const std::wstring file = StartLog(temp / L"logs");
    constexpr int kThreads = 8;
    constexpr int kLines = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) OV_LOG_TRACE(L"thread {} line {} \u4E2D\u6587", t, i);
        });
    // All writers must have finished before the file is read, or the count of 8 * 100 = 800 lines
    // could fall short.
    for (auto& thread : threads) thread.join();
    const std::vector<std::string> lines = Lines(ReadAll(file));
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    // The thread number is matched as a single digit, so kThreads can go up to 10 before this
    // pattern has to change. Two lines mixed together would break the match from start to end.
    const std::regex whole(R"(^\[[^\]]+\]\[trace\]\[LogTest\.cpp:\d+\] thread \d line \d+ \xE4\xB8\xAD\xE6\x96\x87$)");
    for (const auto& line : lines) EXPECT_TRUE(std::regex_match(line, whole)) << line;
}

TEST_F(FileLog, CreateDirectoryChainAndSuffix)
{
    TestTempDir temp;
    EXPECT_TRUE(CreateDirectoryChain(temp / L"a\\\u4E2D\\c"));
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(temp / L"a\\\u4E2D\\c")));
    // A folder that is already there counts as success.
    EXPECT_TRUE(CreateDirectoryChain(temp.str()));

    const std::string suffix = MakeRandomLoggerSuffix();
    ASSERT_EQ(suffix.size(), 10u);
    EXPECT_EQ(suffix.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"), std::string::npos);
}

TEST(DebugConsole, LinesWithoutAConsoleGoNowhere)
{
    // The calls below have no output to check: they pass if they return without a console. This
    // check makes sure that this is really the situation being tested.
    EXPECT_FALSE(console::Console::Instance().IsAttached());
    // The source file and line stand between the format and its arguments, so the 1 belongs to %d
    // and the 12 is the line.
    DebugConsolePrint(L"SetEnablePePlus %d", "C:\\src\\Main.cpp", 12, 1);
    console::Console::Instance().WriteLine("x");
    console::Console::Instance().CommandFormat(L"%s %d", L"y", 2);
    console::Console::Instance().WriteExitLine(L"\u4E3B\u8FDB\u7A0B\u5DF2\u7ED3\u675F!");
    EXPECT_EQ(&console::Console::Instance(), &console::Console::Instance());
}

TEST(DebugConsole, LocalTimeText)
{
    EXPECT_TRUE(std::regex_match(GetLocalTimeText(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})")))
        << GetLocalTimeText();
}

}  // namespace

// The start-up's trace: the steps taken before the file log exists wait for
// it and come out first, in their order; the first full paint is written
// once, with the wall-clock time the start-up benchmark reads and what the
// program holds.
TEST_F(FileLog, StartUpStepsWaitForTheLogAndTheFirstFullPaintIsWrittenOnce)
{
    // The trace keeps its steps and its "already painted" state for the whole process, so it is
    // reset here against earlier use and again below for later tests.
    startup_trace::ResetForTests();
    TestTempDir temp;
    startup_trace::Step("before the log");
    const std::wstring file = StartLog(temp / L"logs");
    startup_trace::Step("after the log");
    // Noted before the first paint because the summary written at that moment is where it must
    // show up. 2000000 bytes appear as "2.0 MB", so a megabyte is a million bytes here.
    startup_trace::NoteHeld("a font", 2000000);
    const startup_trace::MemoryShare images[] = {{"images", 500000}};
    startup_trace::FirstFullPaint(images, 1);
    startup_trace::FirstFullPaint();
    startup_trace::Step("later");
    startup_trace::ResetForTests();

    const std::vector<std::string> lines = Lines(ReadAll(file));
    const std::regex step(R"(start-up step '(.*)': at [0-9]+\.[0-9] ms \(\+[0-9]+\.[0-9] ms\), working set )");
    std::vector<std::string> steps;
    int paintTimes = 0, holds = 0;
    // Lines are picked out by their text and not by position, so other log lines in between do no
    // harm.
    for (const std::string& line : lines) {
        std::smatch m;
        if (std::regex_search(line, m, step)) steps.push_back(m[1]);
        if (std::regex_search(line, std::regex(R"(start-up: first full paint at [0-9]{10}\.[0-9]{6} )"))) ++paintTimes;
        if (line.find("start-up: the program holds ") != std::string::npos) {
            ++holds;
            EXPECT_NE(line.find("; a font 2.0 MB; images 0.5 MB"), std::string::npos) << line;
        }
    }
    // Three calls to Step give four steps, because the first full paint records one of its own.
    // "before the log" still comes first although the file did not exist at that time.
    const std::vector<std::string> expected = {"before the log", "after the log", "first full paint of the main window",
                                               "later"};
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(paintTimes, 1);
    EXPECT_EQ(holds, 1);
}
