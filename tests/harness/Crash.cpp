// Dereferences a null pointer: under the test prefix this must end the
// process with a non-zero code at once, not hang on a crash dialog.
#include <cstdio>

int main()
{
    std::puts("about to crash");
    std::fflush(stdout);
    volatile int* p = nullptr;
    *p = 1;
    return 0;
}
