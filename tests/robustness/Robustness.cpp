/*
 * Makes repeatable malformed input from seeds and runs a family's check on it, guarded by a
 * watchdog thread and a crash filter. RunFamily tries the fixed inputs first, then turns each
 * index into a seed, the seed into an Rng and the Rng into an input. Before a check starts, the
 * input is put into g_flight, where the watchdog reads it under the lock and the crash filter
 * without it. A failed check is reported and the run goes on; a hang or a crash prints the input
 * and ends the process. As g_flight is shared by the whole process, families must run one after
 * another.
 */
#include "tests/robustness/Robustness.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

namespace robust {

// The other draws come down to this one, so a draw added to or taken from a generator shifts those
// after it, and a seed printed earlier then makes a different input.
uint64_t Rng::Next()
{
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::string Rng::Bytes(size_t n)
{
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(Byte());
    return out;
}

// With max 1000, a quarter of the draws fall in 0 to 8, a quarter in 0 to 64 and half in 0 to
// 1000, both ends included. max + 1 must fit in 32 bits.
size_t Rng::Size(size_t max)
{
    switch (Below(4)) {
    case 0:
        return Below(static_cast<uint32_t>(std::min<size_t>(max, 8) + 1));
    case 1:
        return Below(static_cast<uint32_t>(std::min<size_t>(max, 64) + 1));
    default:
        return Below(static_cast<uint32_t>(max + 1));
    }
}

uint32_t Rng::Edgy32()
{
    switch (Below(6)) {
    case 0:
        return Pick({0u, 1u, 2u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFEu});
    case 1: {
        const uint32_t p = 1u << Below(32);
        // Unsigned wrap-around makes the -1 a subtraction: p = 16 gives 15, 16 or 17, and p = 1
        // gives 0, 1 or 2.
        return p + static_cast<uint32_t>(static_cast<int>(Below(3)) - 1);
    }
    case 2:
        return Below(256);
    default:
        return static_cast<uint32_t>(Next());
    }
}

uint64_t Rng::Edgy64()
{
    switch (Below(5)) {
    case 0:
        return Pick({0ull, 1ull, 0xFFFFFFFFull, 0x100000000ull, 0x7FFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull});
    case 1:
        return Edgy32();
    case 2:
        return Below(1u << 20);
    default:
        return Next();
    }
}

std::string Mutate(Rng& rng, std::string s, int rounds)
{
    for (int r = 0; r < rounds; ++r) {
        // Below the size unless the text is empty. Index 0 of an empty text is still valid for
        // insert, erase and resize, so only the cases that index or copy test for it.
        const size_t at = s.empty() ? 0 : rng.Below(static_cast<uint32_t>(s.size()));
        switch (rng.Below(7)) {
        case 0:
            if (!s.empty()) s[at] = static_cast<char>(s[at] ^ (1 << rng.Below(8)));
            break;
        case 1:
            if (!s.empty()) s[at] = static_cast<char>(rng.Byte());
            break;
        case 2:
            s.insert(at, rng.Bytes(rng.Size(16)));
            break;
        case 3:
            s.erase(at, rng.Size(16));
            break;
        case 4:
            if (!s.empty()) {
                // A copy of a range elsewhere: repeated structure.
                const size_t from = rng.Below(static_cast<uint32_t>(s.size()));
                // Copied out before the insert moves the bytes; substr stops at the end of the
                // text by itself.
                const std::string piece = s.substr(from, rng.Size(64));
                s.insert(rng.Below(static_cast<uint32_t>(s.size() + 1)), piece);
            }
            break;
        case 5:
            // Drops at least one byte of a text that has any, and the whole text when at is 0.
            s.resize(at);
            break;
        default:
            if (!s.empty()) s[at] = rng.Pick({'\0', '\xFF', '\x7F', '\x80', '"', '\\', '<', '>', '[', '{', '\n'});
            break;
        }
    }
    return s;
}

std::string Escape(const std::string& bytes, size_t limit)
{
    std::string out;
    const size_t n = std::min(bytes.size(), limit);
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        // The backslash is escaped as well, so a \x41 in the report stands for a byte and not for
        // four characters of the input.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof(hex), "\\x%02X", c);
            out += hex;
        }
    }
    if (bytes.size() > limit) out += "... (" + std::to_string(bytes.size()) + " bytes)";
    return out;
}

// The multiplier is odd and the mixing can be undone, so no two indices of a family share a seed
// and a replay finds one input at most. The + 1 keeps index 0 from using the bare family seed.
uint64_t InputSeed(uint64_t familySeed, int index)
{
    Rng mix(familySeed ^ (0xD1B54A32D192ED03ull * static_cast<uint64_t>(index + 1)));
    return mix.Next();
}

namespace {

// What the watchdog and the crash filter print about the input in progress.
// The crash filter may run on an exhausted stack: it only copies bytes.
struct InFlight {
    std::mutex lock;
    std::condition_variable wake;
    bool running = false;
    bool quit = false;
    unsigned boundMs = 0;
    std::chrono::steady_clock::time_point started;
    // Borrowed from the caller of run and good only while running is true; a generated input is
    // gone soon after.
    const std::string* input = nullptr;
    char header[256] = {};
};

InFlight g_flight;

void WriteRaw(const char* text, size_t size)
{
    DWORD done = 0;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(size), &done, nullptr);
}

// Escapes the input without the heap, for the crash filter.
void WriteInputRaw(const std::string* input)
{
    // Static to spare a stack that may be used up. 1024 bytes at four characters each make 4096,
    // which leaves room for the line break.
    static char buffer[4 * 1024 + 64];
    size_t n = 0;
    const char* digits = "0123456789ABCDEF";
    const size_t limit = input ? std::min<size_t>(input->size(), 1024) : 0;
    for (size_t i = 0; i < limit; ++i) {
        const unsigned char c = static_cast<unsigned char>((*input)[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            buffer[n++] = static_cast<char>(c);
        } else {
            buffer[n++] = '\\';
            buffer[n++] = 'x';
            buffer[n++] = digits[c >> 4];
            buffer[n++] = digits[c & 15];
        }
    }
    buffer[n++] = '\n';
    WriteRaw(buffer, n);
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS* info)
{
    static const char kCrashed[] = " CRASHED, exception code 0x";
    WriteRaw(g_flight.header, std::strlen(g_flight.header));
    WriteRaw(kCrashed, sizeof(kCrashed) - 1);
    char code[9];
    const DWORD c = info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : 0;
    // Takes the highest four bits first: 0xC0000005 is shifted by 28 for the C and by 0 for the 5.
    // There is no terminator, as the length is passed along.
    for (int i = 0; i < 8; ++i) code[i] = "0123456789ABCDEF"[(c >> (28 - 4 * i)) & 15];
    code[8] = '\n';
    WriteRaw(code, 9);
    WriteRaw("input: ", 7);
    WriteInputRaw(g_flight.input);
    // Wine's crash handling may wait for a debugger in a process with
    // windows; the report is out, so end here.
    ::TerminateProcess(::GetCurrentProcess(), 3);
    return EXCEPTION_CONTINUE_SEARCH;
}

// Ends the process when an input overruns its bound: a hang is a failure
// that must name its input, not a ctest time-out.
void Watch()
{
    std::unique_lock<std::mutex> hold(g_flight.lock);
    while (!g_flight.quit) {
        // The wait gives up the lock, which lets run change the state. A wake-up for no reason
        // does no harm, since the state is tested again.
        g_flight.wake.wait_for(hold, std::chrono::milliseconds(50));
        if (!g_flight.running) continue;
        const auto elapsed = std::chrono::steady_clock::now() - g_flight.started;
        if (elapsed > std::chrono::milliseconds(g_flight.boundMs)) {
            // The lock is still held here, so run cannot finish and let the input go while it is
            // printed.
            std::fprintf(stderr, "%s overran its time bound of %u ms\ninput: %s\n", g_flight.header, g_flight.boundMs,
                         Escape(*g_flight.input, 1024).c_str());
            // TerminateProcess does not flush the C streams, so the report would be lost without
            // this.
            std::fflush(stderr);
            std::fflush(stdout);
            ::TerminateProcess(::GetCurrentProcess(), 124);
        }
    }
}

std::string RunOne(const Family& family, const std::string& input)
{
    try {
        return family.check(input);
    } catch (const std::exception& e) {
        return std::string("exception escaped: ") + e.what();
    } catch (const char* text) {
        return std::string("exception escaped: ") + text;
    } catch (...) {
        return "exception of an unknown type escaped";
    }
}

}  // namespace

void RunFamily(const Family& family)
{
    // Returns from here on failure, before there is a thread to join or a filter to put back.
    ASSERT_TRUE(family.generate && family.check) << family.name;
    // Room for the crash filter after a stack overflow.
    ULONG guarantee = 64 * 1024;
    ::SetThreadStackGuarantee(&guarantee);
    LPTOP_LEVEL_EXCEPTION_FILTER previous = ::SetUnhandledExceptionFilter(OnCrash);
    {
        std::lock_guard<std::mutex> hold(g_flight.lock);
        // The family before left this true, and Watch would end at once if it were not reset
        // before the thread starts.
        g_flight.quit = false;
        g_flight.boundMs = family.boundMs;
    }
    std::thread watchdog(Watch);

    const char* only = std::getenv("OV_ROBUSTNESS_SEED");
    const bool replay = only && *only;
    // Base 0 takes the 0x form that the labels print, and decimal too. A separate flag marks a
    // replay because 0 can be a seed.
    const uint64_t replaySeed = replay ? std::strtoull(only, nullptr, 0) : 0;

    int tried = 0, failures = 0;
    auto run = [&](const std::string& input, const std::string& label) {
        {
            std::lock_guard<std::mutex> hold(g_flight.lock);
            std::snprintf(g_flight.header, sizeof(g_flight.header), "robustness: %s %s", family.name, label.c_str());
            g_flight.input = &input;
            g_flight.started = std::chrono::steady_clock::now();
            g_flight.running = true;
        }
        // Runs without the lock, or the watchdog could not look at the clock during a hang.
        const std::string failure = RunOne(family, input);
        {
            std::lock_guard<std::mutex> hold(g_flight.lock);
            g_flight.running = false;
        }
        ++tried;
        if (!failure.empty()) {
            ++failures;
            const std::string shown = family.describe ? family.describe(input) : Escape(input);
            ADD_FAILURE() << family.name << " " << label << ": " << failure << "\ninput: " << shown;
        }
    };

    // Fixed inputs have no seed, so a replay leaves them out.
    if (!replay)
        for (size_t i = 0; i < family.fixed.size(); ++i) run(family.fixed[i], "fixed case " + std::to_string(i));
    for (int i = 0; i < family.count; ++i) {
        const uint64_t seed = InputSeed(family.seed, i);
        // A seed cannot be turned back into its index here, so a replay walks the indices until
        // one matches. A family without that seed tries nothing and passes.
        if (replay && seed != replaySeed) continue;
        Rng rng(seed);
        const std::string input = family.generate(rng);
        char label[64];
        std::snprintf(label, sizeof(label), "input %d (OV_ROBUSTNESS_SEED=0x%016llX)", i,
                      static_cast<unsigned long long>(seed));
        run(input, label);
    }

    {
        // The lock must be free again before the join, because Watch needs it to wake up and see
        // quit.
        std::lock_guard<std::mutex> hold(g_flight.lock);
        g_flight.quit = true;
    }
    g_flight.wake.notify_all();
    watchdog.join();
    ::SetUnhandledExceptionFilter(previous);
    std::printf("%s: %d inputs tried, failures: %d\n", family.name, tried, failures);
    std::fflush(stdout);
    if (!replay) {
        // Fixed inputs count towards the 1000. A replay is exempt, as it tries one input at most.
        EXPECT_GE(tried, 1000) << family.name << " tries too few inputs";
    }
}

}  // namespace robust
