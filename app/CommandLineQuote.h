// Quoting of one command-line argument by the rules that CommandLineToArgvW
// and the C runtime's argument parser apply, which is how bcdedit, dism,
// netsh, 7z, shutdown and our own programs split their command lines.
//
// The runner (CommandInteractor::Run with an argument vector) and
// CProcessLauncher::Run join their arguments with blanks and quote nothing,
// so any argument that can hold a blank, a quote or a tab (paths, volume
// labels, names from the service) must be passed through QuoteArgument
// first:
//
//     std::vector<std::string> args = {"/export-image",
//                                      QuoteArgument(std::string(wimPath))};
//
// The rules: an argument without blank, tab, line feed, vertical tab or
// double quote is returned unchanged (an empty one becomes ""); otherwise it
// is put in double quotes, each double quote inside is written as \", and the
// backslashes right before a double quote or before the closing quote are
// doubled, so "C:\dir\" stays "C:\dir\" after parsing.
//
// These are not cmd.exe's rules: a line run through "cmd /c" also needs
// ^ before & | < > ^ and % handled by the caller.
#pragma once

#include <string>
#include <string_view>

namespace command_interaction {

std::wstring QuoteArgument(std::wstring_view argument);

// The narrow form takes and returns text in the ANSI code page. It quotes the
// wide form of the text, so a trail byte 0x5C of a double-byte character (as
// in code page 936) is never taken for a backslash.
std::string QuoteArgument(const std::string& argument);

}  // namespace command_interaction
