// 7-Zip's progress output as it comes through the pipe, in chunks cut
// anywhere: reading a chunk never fails, reports at most once, and reports
// what the reading by hand below finds, from 0 to 100.
#include "UI/renew/SevenZip.h"
#include "tests/robustness/Robustness.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using robust::Rng;

const char* const kPieces[] = {
    "\b\b\b\b    \b\b\b\b",
    "  7% 3 - pe\\winpe.wim",
    " 45% 12",
    "100%",
    "Everything is Ok\r\n",
    "%",
    "  %",
    "Extracting archive: W:\\pe\\OVWinPE.7z\r\n",
    "\r\n",
    "ERROR: Data Error\r\n",
    "  0%",
    " 99%",
    "999%",
    "-5%",
    "y3\t4%",
    "x1 2%",
    "\t",
    "\n\v\f",
    " +5%",
};

// The percent a chunk holds (-1: none), read with the C library: a
// finished chunk is 100; else the number before the first '%', from two
// places before it when a blank stands three places before it, else from
// three places before it, after white space, up to its first non-digit.
int ReadByHand(const std::string& chunk)
{
    if (chunk.size() >= 16 && chunk.find("Everything is Ok") != std::string::npos) return 100;
    const size_t p = chunk.find('%');
    if (p == std::string::npos || p < 3) return -1;
    const size_t start = chunk[p - 3] == ' ' ? p - 2 : p - 3;
    const std::string text = chunk.substr(start, p - start);
    const char* s = text.c_str();
    while (*s && std::strchr(" \t\n\v\f\r", *s)) ++s;
    if (*s < '0' || *s > '9') return -1;
    const long value = std::strtol(s, nullptr, 10);
    return value <= 100 ? static_cast<int>(value) : -1;
}

std::string Generate(Rng& rng)
{
    std::string chunk;
    for (size_t n = rng.Size(6); n > 0; --n) chunk += rng.Pick(kPieces);
    if (rng.Percent(40)) chunk = robust::Mutate(rng, chunk, 1 + static_cast<int>(rng.Below(4)));
    // A chunk cut at any byte.
    if (!chunk.empty() && rng.Percent(30)) chunk.resize(rng.Below(static_cast<uint32_t>(chunk.size())));
    return chunk;
}

std::string Check(const std::string& chunk)
{
    int reports = 0;
    int reported = -1;
    const bool goOn = seven_zip::ParseSevenZipProgress(chunk, [&](int p) {
        ++reports;
        reported = p;
        return false;
    });
    if (reports > 1) return "more than one report for a chunk";
    const int expected = ReadByHand(chunk);
    if (reports == 0) {
        if (!goOn) return "stopped without a report";
        return expected < 0 ? "" : "no report where the chunk holds " + std::to_string(expected);
    }
    if (goOn) return "the callback's answer was not passed on";
    if (reported != expected)
        return "reported " + std::to_string(reported) + ", the chunk holds " + std::to_string(expected);
    return "";
}

}  // namespace

ROBUSTNESS_FAMILY(SevenZipOutput)
{
    robust::Family f;
    f.name = "7-Zip progress output (ParseSevenZipProgress)";
    f.seed = 0x375A50524F475201ull;
    f.count = 3000;
    f.fixed = {"",
               "%%%",
               "1%",
               "12%",
               "\b\b\b 100%",
               std::string("\0 5%", 4),
               "Everything is Ok",
               "y3\t4%",
               "a12x%",
               "\n\n5%",
               "\r\t7%",
               " \n8%",
               "x101%",
               " -5%",
               " +5%",
               "ab\n%",
               std::string({'1', '\0', '2', '%'})};
    f.generate = Generate;
    f.check = Check;
    return f;
}
