// A console program that the app tests start as a child process. The first
// argument picks what it does; it never reads its standard input.
//
//   print TEXT...          writes each TEXT followed by "\n", then exits 0
//   bytes N                writes N bytes of a known pattern at once, then exits 0
//   zero                   writes "ab", a zero byte and "cd", then exits 0
//   exit N                 exits with code N and writes nothing
//   cmdline                writes its raw command line (UTF-8) and exits 0
//   argv                   writes each argument of its parsed command line on its own line
//   steps EVENT N          writes "step K\n" for K = 1..N; before every line after
//                          the first it waits for the named auto-reset event EVENT
//   wait EVENT             waits for the named event EVENT, then exits 7
//   spawn COUNT EVENT [GO] waits for the named event GO when given, then
//                          starts COUNT copies of itself as "wait EVENT", writes
//                          "spawned" and the decimal id of each, blank-separated,
//                          and "\n" once all are started, then exits 0
//   zerowrite EVENT        writes zero bytes, waits for EVENT, writes "after\n", exits 5
//   hang                   writes "hanging\n" and waits to be ended
//   chatter                writes "tick\n" lines without pause until it is ended
// A wait that outlasts every test's limit ends the child with 124.
#include <windows.h>
#include "base/Handles.h"
#include "base/TextConvert.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void WriteAll(const char* data, size_t size)
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(out, data, static_cast<DWORD>(size), &written, nullptr) || written == 0) return;
        data += written;
        size -= written;
    }
}

void WriteText(const std::string& text)
{
    WriteAll(text.data(), text.size());
}

std::string ToUtf8(const wchar_t* text)
{
    return text ? base::Utf8FromWide(text) : std::string();
}

HANDLE OpenNamedEvent(const wchar_t* name)
{
    return CreateEventW(nullptr, FALSE, FALSE, name);
}

// A child never outlives the test that forgot it: every wait ends after two
// minutes, past every test's own limit, and the child then ends with this
// code instead of the one its mode names.
constexpr DWORD kWaitBoundMs = 120000;
constexpr int kWaitOutlivedCode = 124;

bool WaitBounded(HANDLE event)
{
    return WaitForSingleObject(event, kWaitBoundMs) == WAIT_OBJECT_0;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    // The child may be started with an empty first word (application name
    // given separately), so the mode is the first non-empty argument.
    int first = 1;
    while (first < argc && argv[first][0] == L'\0') ++first;
    if (first >= argc) return 2;
    std::wstring mode = argv[first];
    int rest = first + 1;

    if (mode == L"print") {
        for (int i = rest; i < argc; ++i) WriteText(ToUtf8(argv[i]) + "\n");
        return 0;
    }
    if (mode == L"bytes" && rest < argc) {
        size_t n = wcstoul(argv[rest], nullptr, 10);
        std::string data(n, '\0');
        for (size_t i = 0; i < n; ++i) data[i] = static_cast<char>('a' + i % 26);
        WriteText(data);
        return 0;
    }
    if (mode == L"zero") {
        WriteAll("ab\0cd", 5);
        return 0;
    }
    if (mode == L"exit" && rest < argc) return static_cast<int>(wcstoul(argv[rest], nullptr, 10));
    if (mode == L"cmdline") {
        WriteText(ToUtf8(GetCommandLineW()));
        return 0;
    }
    if (mode == L"argv") {
        for (int i = rest; i < argc; ++i) WriteText("[" + ToUtf8(argv[i]) + "]\n");
        return 0;
    }
    if (mode == L"steps" && rest + 1 < argc) {
        const base::UniqueHandle event(OpenNamedEvent(argv[rest]));
        int count = _wtoi(argv[rest + 1]);
        for (int k = 1; k <= count; ++k) {
            if (k > 1 && !WaitBounded(event.get())) return kWaitOutlivedCode;
            WriteText("step " + std::to_string(k) + "\n");
        }
        return 0;
    }
    if (mode == L"wait" && rest < argc) {
        const base::UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, argv[rest]));
        return WaitBounded(event.get()) ? 7 : kWaitOutlivedCode;
    }
    if (mode == L"spawn" && rest + 1 < argc) {
        int count = _wtoi(argv[rest]);
        if (rest + 2 < argc) {
            const base::UniqueHandle go(CreateEventW(nullptr, TRUE, FALSE, argv[rest + 2]));
            if (!WaitBounded(go.get())) return kWaitOutlivedCode;
        }
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::string ids;
        for (int i = 0; i < count; ++i) {
            std::wstring line = L"\"" + std::wstring(self) + L"\" wait " + argv[rest + 1];
            STARTUPINFOW si{};
            si.cb = sizeof si;
            PROCESS_INFORMATION pi{};
            // Inherited handles: the grandchildren keep the output pipe open too.
            if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) return 3;
            const base::UniqueHandle thread(pi.hThread), process(pi.hProcess);
            ids += " " + std::to_string(pi.dwProcessId);
        }
        WriteText("spawned" + ids + "\n");
        return 0;
    }
    if (mode == L"zerowrite" && rest < argc) {
        const base::UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, argv[rest]));
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "", 0, &written, nullptr);
        if (!WaitBounded(event.get())) return kWaitOutlivedCode;
        WriteText("after\n");
        return 5;
    }
    if (mode == L"chatter") {
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < kWaitBoundMs) WriteText("tick\n");
        return kWaitOutlivedCode;
    }
    if (mode == L"hang") {
        WriteText("hanging\n");
        Sleep(kWaitBoundMs);
        return kWaitOutlivedCode;
    }
    return 2;
}
