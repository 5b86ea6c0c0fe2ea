/*
 * Starts bcdedit.exe and turns what it prints into entry ids and descriptions. A query locates the
 * tool, runs it, gathers its whole output until it has ended and then passes the text to a parser.
 * The parsers work on text alone and start nothing, and no state is kept from one call to the
 * next.
 */
#include "disk/boot/BcdEdit.h"

#include <windows.h>

#include <optional>

#include "app/CommandInteractor.h"
#include "app/CommandLineQuote.h"
#include "app/StringUtil.h"
#include "app/ToolLocator.h"
#include "app/Wow64RedirectionOff.h"

namespace bcd {

namespace {

// The width of bcdedit's name column.
constexpr size_t kValueColumn = 24;

std::optional<std::string> ToolPath()
{
    const std::optional<std::wstring> path = tool_locator::LocateTool(L"bcdedit.exe", tool_locator::kSystem32);
    if (!path) return std::nullopt;
    return WideToAnsi(*path);
}

// Everything the tool prints, until it has ended.
std::string ReadAll(command_interaction::CommandInteractor& runner, command_interaction::ProcessRecord* record)
{
    std::string output;
    // No record means nothing was started; the empty text then makes either parser return an empty
    // result.
    if (!record) return output;
    while (runner.WaitOutput(record, INFINITE)) output += runner.TakeOutput(record);
    runner.WaitExit(record);
    // Takes what is still buffered after the exit, so that the last lines are not lost.
    output += runner.TakeOutput(record);
    return output;
}

std::string RunWithArguments(const char* command, const std::string& id)
{
    // Comes before the lookup and lives until the output is read, so the tool is both found and
    // started with the redirection off.
    CWow64RedirectionOff redirection;
    const std::optional<std::string> tool = ToolPath();
    if (!tool) return {};
    command_interaction::CommandInteractor runner;
    return ReadAll(runner,
                   runner.Run(*tool, std::vector<std::string>{command, command_interaction::QuoteArgument(id)}));
}

std::vector<std::string> Lines(const std::string& output)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < output.size()) {
        size_t end = output.find('\n', pos);
        if (end == std::string::npos) end = output.size();
        lines.push_back(output.substr(pos, end - pos));
        // Steps over the LF. "a\n\nb\n" gives "a", "" and "b": blank lines are kept, a final LF
        // adds no line, and a CR stays at the end of its line.
        pos = end + 1;
    }
    return lines;
}

}  // namespace

std::vector<std::string> ParseDisplayOrder(const std::string& output)
{
    std::vector<std::string> ids;
    bool inOrder = false;
    for (const std::string& line : Lines(output)) {
        if (!inOrder) {
            if (line.compare(0, 12, "displayorder") != 0) continue;
            inOrder = true;
        } else if (line.empty() || line[0] != ' ') {
            // A line holding only a CR ends the list too, since its first character is not a
            // blank.
            break;
        }
        const size_t open = line.find('{');
        const size_t close = open == std::string::npos ? open : line.find('}', open);
        // A line without a complete pair of braces still adds an entry, so the result has one
        // element per line of the list.
        ids.push_back(close == std::string::npos ? std::string() : line.substr(open, close - open + 1));
    }
    return ids;
}

std::string ParseDescription(const std::string& output)
{
    std::string description;
    for (const std::string& line : Lines(output)) {
        if (line.compare(0, 11, "description") != 0) continue;
        // "description" is 11 characters, so 13 blanks precede the value. A line of 24 characters
        // or fewer gives an empty text, which also replaces an earlier match.
        description = line.size() > kValueColumn ? line.substr(kValueColumn) : std::string();
        if (!description.empty() && description.back() == '\r') description.pop_back();
    }
    return description;
}

std::vector<std::string> BcdListDisplayOrder()
{
    CWow64RedirectionOff redirection;
    const std::optional<std::string> tool = ToolPath();
    if (!tool) return {};
    command_interaction::CommandInteractor runner;
    // The command line is the tool path alone, so bcdedit runs without arguments and prints its
    // default listing.
    return ParseDisplayOrder(ReadAll(runner, runner.Run(*tool, *tool)));
}

std::string BcdGetDescription(const std::string& id)
{
    return ParseDescription(RunWithArguments("/enum", id));
}

void BcdDeleteEntry(const std::string& id)
{
    RunWithArguments("/delete", id);
}

}  // namespace bcd
