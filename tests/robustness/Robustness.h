// The seeded robustness suite: malformed input for every parser of text or
// bytes the program does not control.
//
// Deterministic: each family has a fixed seed and input count, and input i
// is made from its own seed (printed with any failure), so a failure repeats
// on every run and on every machine. OV_ROBUSTNESS_SEED=<seed> runs only the
// input of that seed (in every family that is run).
//
// A family is one parser family: a generator of inputs, a check of one input
// (empty text: it held; otherwise what went wrong), and fixed inputs that
// once found a fault and stay as cases. Each input runs under a time bound;
// an input that overruns it, or that crashes the process, is printed with its
// seed before the process ends.
//
// Adding a parser: one file in this folder with
//
//     ROBUSTNESS_FAMILY(MyParser) {
//         robust::Family f;
//         f.name = "my parser";  f.seed = ...;  f.count = 1000;
//         f.generate = ...;  f.check = ...;  f.fixed = {...};
//         return f;
//     }
//
// and its name in CMakeLists.txt here.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace robust {

// splitmix64: small, fast and the same everywhere.
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t Next();
    // Uniform in [0, n); 0 when n is 0.
    uint32_t Below(uint32_t n) { return n ? static_cast<uint32_t>(Next() % n) : 0; }
    bool Percent(uint32_t p) { return Below(100) < p; }
    uint8_t Byte() { return static_cast<uint8_t>(Next()); }
    std::string Bytes(size_t n);
    // A size up to max, most often small: the edges matter more than bulk.
    size_t Size(size_t max);
    // A 32-bit value that is often an edge (0, 1, all ones, a power of two
    // and its neighbours) and otherwise random.
    uint32_t Edgy32();
    uint64_t Edgy64();
    template <class T, size_t N> const T& Pick(const T (&items)[N]) { return items[Below(N)]; }
    template <class T> T Pick(std::initializer_list<T> items)
    {
        return items.begin()[Below(static_cast<uint32_t>(items.size()))];
    }

private:
    uint64_t state_;
};

// Byte-level damage: bit flips, overwritten, inserted, removed and repeated
// ranges, truncation. `rounds` edits.
std::string Mutate(Rng& rng, std::string input, int rounds);

// Text of bytes for a failure report: printable ASCII as it is, the rest as
// \xNN, cut after `limit` bytes.
std::string Escape(const std::string& bytes, size_t limit = 2048);

struct Family {
    const char* name = "";
    uint64_t seed = 0;
    int count = 1000;
    // Per input: far above what one takes (milliseconds), so that only a hang
    // meets it, also on a machine under load.
    unsigned boundMs = 10000;
    // Minimised inputs that once found a fault; run before the generated ones.
    std::vector<std::string> fixed;
    std::function<std::string(Rng& rng)> generate;
    // Empty when the input held; else the failure. May throw: anything that
    // escapes counts as a failure.
    std::function<std::string(const std::string& input)> check;
    // How to print an input (default: Escape).
    std::function<std::string(const std::string& input)> describe;
};

// Runs the fixed inputs, then `count` generated ones; reports each failure
// (seed and input) as a gtest failure and ends with the family's line
// "<name>: N inputs tried, failures: F".
void RunFamily(const Family& family);

// The seed of generated input `index` of a family.
uint64_t InputSeed(uint64_t familySeed, int index);

}  // namespace robust

#define ROBUSTNESS_FAMILY(Name)                                                                                        \
    static robust::Family Name##Family();                                                                              \
    TEST(Robustness, Name)                                                                                             \
    {                                                                                                                  \
        robust::RunFamily(Name##Family());                                                                             \
    }                                                                                                                  \
    static robust::Family Name##Family()
