// The boot-menu entries of the default BCD store, through bcdedit.exe: the
// display order, one entry's description, deleting an entry.
//
// bcdedit.exe is taken from System32 through the tool locator
// (app/ToolLocator.h), with the WOW64 file-system redirection off. Its
// failures are not detected: a listing without a display order is empty, a
// description that is not found is empty, a failed deletion shows only as
// the entry still being listed. Without bcdedit.exe nothing is started and
// the answers are empty. Texts are narrow in the ANSI code page, as the tool
// prints them.
#pragma once

#include <string>
#include <vector>

namespace bcd {

// The ids of the display order, in order; read until bcdedit has ended.
std::vector<std::string> BcdListDisplayOrder();
// The entry's description (the last "description" of "/enum <id>").
std::string BcdGetDescription(const std::string& id);
// "bcdedit /delete <id>" (no "/f"); waits until it has ended.
void BcdDeleteEntry(const std::string& id);

// The parsers of the tool's output (lines end in LF, maybe after CR).
// "displayorder" and the lines after it that begin with a blank, each
// giving the text from its first "{" through the next "}" (empty when
// either is missing).
std::vector<std::string> ParseDisplayOrder(const std::string& output);
// The value column (from the 25th character) of the last line that starts
// with "description", one trailing CR dropped.
std::string ParseDescription(const std::string& output);

}  // namespace bcd
