#pragma once
// Calls the program does not make, each marked with what to use instead. The
// build includes this header first in every product and stand-in source
// (-include, see the top CMakeLists.txt); with -Werror a use of one is a
// build error that names the replacement.
//
// - Unbounded string writes (sprintf, strcpy, lstrcpy, wsprintf, ...): one
//   long argument overruns the buffer.
// - system() and _wsystem(): a command line through cmd.exe, searched on the
//   PATH; tools start by full path through the process launcher.
// - The PathCombine family: they write into a caller's MAX_PATH buffer and
//   cut or fail on longer paths.
//
// Only the C runtime's headers are taken in here; the Windows functions are
// declared as the SDK declares them, so that the order in which a source
// includes winsock2.h and windows.h stays its own.

#ifdef __cplusplus

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#define OV_BANNED(why) [[deprecated(why)]]

// The C runtime: the headers above declared these; a redeclaration with the
// same type adds the mark.
OV_BANNED("unbounded: use snprintf or fmt::format") decltype(::sprintf) sprintf;
OV_BANNED("unbounded: use vsnprintf") decltype(::vsprintf) vsprintf;
OV_BANNED("unbounded: use std::string or snprintf") decltype(::strcpy) strcpy;
OV_BANNED("unbounded: use std::string") decltype(::strcat) strcat;
OV_BANNED("unbounded: use std::wstring or swprintf with a size") decltype(::wcscpy) wcscpy;
OV_BANNED("unbounded: use std::wstring") decltype(::wcscat) wcscat;
OV_BANNED("a command line through cmd.exe and PATH: start the tool by full path (app/ProcessLauncher.h)")
decltype(::system) system;

extern "C" {
// The Windows functions, declared as the SDK does (kernel32, user32 and
// shlwapi import them).
OV_BANNED("a command line through cmd.exe and PATH: start the tool by full path (app/ProcessLauncher.h)")
__declspec(dllimport) int __cdecl _wsystem(const wchar_t*);
OV_BANNED("unbounded: use std::wstring") __declspec(dllimport) wchar_t* __stdcall lstrcpyW(wchar_t*, const wchar_t*);
OV_BANNED("unbounded: use std::string") __declspec(dllimport) char* __stdcall lstrcpyA(char*, const char*);
OV_BANNED("unbounded: use std::wstring") __declspec(dllimport) wchar_t* __stdcall lstrcatW(wchar_t*, const wchar_t*);
OV_BANNED("unbounded: use std::string") __declspec(dllimport) char* __stdcall lstrcatA(char*, const char*);
OV_BANNED("unbounded: use swprintf with a size or fmt::format")
__declspec(dllimport) int __cdecl wsprintfW(wchar_t*, const wchar_t*, ...);
OV_BANNED("unbounded: use snprintf or fmt::format")
__declspec(dllimport) int __cdecl wsprintfA(char*, const char*, ...);
OV_BANNED("a MAX_PATH buffer: use JoinPath (app/PathUtil.h) or std::filesystem::path")
__declspec(dllimport) wchar_t* __stdcall PathCombineW(wchar_t*, const wchar_t*, const wchar_t*);
OV_BANNED("a MAX_PATH buffer: use JoinPath (app/PathUtil.h) or std::filesystem::path")
__declspec(dllimport) char* __stdcall PathCombineA(char*, const char*, const char*);
OV_BANNED("a MAX_PATH buffer: use JoinPath (app/PathUtil.h) or std::filesystem::path")
__declspec(dllimport) int __stdcall PathAppendW(wchar_t*, const wchar_t*);
OV_BANNED("a MAX_PATH buffer: use JoinPath (app/PathUtil.h) or std::filesystem::path")
__declspec(dllimport) int __stdcall PathAppendA(char*, const char*);
OV_BANNED("a MAX_PATH buffer: use std::filesystem::path::lexically_normal")
__declspec(dllimport) int __stdcall PathCanonicalizeW(wchar_t*, const wchar_t*);
OV_BANNED("a MAX_PATH buffer: use std::wstring")
__declspec(dllimport) wchar_t* __stdcall PathAddBackslashW(wchar_t*);
OV_BANNED("a MAX_PATH buffer: use std::wstring (the text before the last backslash)")
__declspec(dllimport) int __stdcall PathRemoveFileSpecW(wchar_t*);
OV_BANNED("a MAX_PATH buffer: use std::filesystem::path::replace_extension")
__declspec(dllimport) int __stdcall PathRenameExtensionW(wchar_t*, const wchar_t*);
OV_BANNED("a MAX_PATH buffer: use std::wstring")
__declspec(dllimport) int __stdcall PathAddExtensionW(wchar_t*, const wchar_t*);
OV_BANNED("unbounded: use std::wstring") __declspec(dllimport) wchar_t* __stdcall StrCpyW(wchar_t*, const wchar_t*);
OV_BANNED("unbounded: use std::wstring") __declspec(dllimport) wchar_t* __stdcall StrCatW(wchar_t*, const wchar_t*);
}

#undef OV_BANNED

#endif
