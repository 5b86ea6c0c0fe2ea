// A library with only one of the download engine's exports: the wrapper must
// refuse it as a whole and never call into it.
#include <cstdint>

extern "C" __declspec(dllexport) int xl_dl_init(const void*)
{
    return 0;
}
