// 7-Zip's progress output as it comes through the pipe, in chunks cut
// anywhere: reading a chunk never fails, and a percent it reports is one
// that stands in the chunk, from 0 to 100.
#include "UI/renew/SevenZip.h"
#include "tests/robustness/Robustness.h"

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
};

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
    if (reports == 0) return goOn ? "" : "stopped without a report";
    if (goOn) return "the callback's answer was not passed on";
    if (reported < 0 || reported > 100) return "percent out of range: " + std::to_string(reported);
    const bool allDone = chunk.size() >= 16 && chunk.find("Everything is Ok") != std::string::npos;
    if (allDone) return reported == 100 ? "" : "no 100 for a finished chunk";
    const std::string digits = std::to_string(reported) + "%";
    if (chunk.find(digits) == std::string::npos && chunk.find(std::string(1, '0') + digits) == std::string::npos)
        return "a percent that is not in the chunk: " + std::to_string(reported);
    return "";
}

}  // namespace

ROBUSTNESS_FAMILY(SevenZipOutput)
{
    robust::Family f;
    f.name = "7-Zip progress output (ParseSevenZipProgress)";
    f.seed = 0x375A50524F475201ull;
    f.count = 3000;
    f.fixed = {"", "%%%", "1%", "12%", "\b\b\b 100%", std::string("\0 5%", 4), "Everything is Ok"};
    f.generate = Generate;
    f.check = Check;
    return f;
}
