// The WinPE start-up script of the boot drive, "Windows\System32\pecmd.ini"
// inside the WIM: the drive's WinPE reads the product's name from the
// line the make puts at the script's head.
//
// WinPE's script interpreter reads UTF-16LE with its byte-order mark, so the
// script is written in that one encoding whatever the old one was: an old
// FF FE is dropped and the rest kept byte for byte, UTF-8 with its
// byte-order mark is converted, and a script without one is read in the
// ANSI code page of the machine that makes the drive (the one its tools
// wrote it in). A byte that does not convert becomes U+FFFD on its own;
// nothing of the old script is dropped, and no line break or blank goes
// with a broken byte before it.
#pragma once

#include <string>

namespace pe_startup_script {

inline constexpr wchar_t kScriptFolder[] = L"Windows\\System32";
inline constexpr wchar_t kScriptName[] = L"pecmd.ini";
inline constexpr wchar_t kProductLine[] = L"SET OvProductName=Osvin一键系统重装(联运版)\r\n";

// The old script's text (no byte-order mark), by the rules above.
std::wstring ReadScriptText(const std::string& bytes);

// The new script's bytes: FF FE, the product line, then the old script as
// UTF-16LE. An empty (or missing) old script gives the line alone.
std::string WithProductLine(const std::string& oldBytes);

}  // namespace pe_startup_script
