// Built only by the test base.banned_calls_fail_the_build, with the
// product's settings: every call here must fail the build.
#include <windows.h>
#include <shlwapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

void BannedCalls(char* narrow, wchar_t* wide)
{
    std::sprintf(narrow, "%d", 1);
    strcpy(narrow, "x");
    strcat(narrow, "y");
    wcscpy(wide, L"x");
    std::system("dir");
    _wsystem(L"dir");
    lstrcpyW(wide, L"x");
    wsprintfW(wide, L"%d", 1);
    PathCombineW(wide, L"C:\\a", L"b");
    PathAppendW(wide, L"c");
    PathRemoveFileSpecW(wide);
}
