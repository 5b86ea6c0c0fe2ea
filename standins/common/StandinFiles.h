// Where a stand-in of an outside module finds its knobs and writes its log.
//
// Both live in the folder named by the environment variable OV_STANDIN_DIR,
// never beside the stand-in itself: every test binary shares build/bin, so a
// file there would be seen by every test running at the same time.
//   <dir>\<name>.standin.json   knobs, one JSON object; read at each query,
//                               so a test may change them between calls
//   <dir>\<name>.standin.log    one line per call the tests need to see,
//                               UTF-8, appended
// Without the variable a stand-in runs on its defaults and logs nothing.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace standin {

// The folder, without a trailing backslash; empty when the variable is unset.
std::wstring Folder();

// The knobs of one stand-in; an empty object when the file is missing or does
// not parse (or nests beyond the bound for outside JSON).
nlohmann::json ReadKnobs(const wchar_t* name);
// One knob as text (a number or bool knob is written out), or the fallback.
std::string KnobText(const wchar_t* name, const char* key, const std::string& fallback = {});
int KnobInt(const wchar_t* name, const char* key, int fallback);
bool KnobBool(const wchar_t* name, const char* key, bool fallback = false);

// Appends one line (a line feed is added) to the stand-in's log. Lines from
// several threads and processes never interleave.
void Log(const wchar_t* name, const std::string& line);
// The same for a JSON value, written compactly.
void LogJson(const wchar_t* name, const nlohmann::json& record);

// For tools that keep their mode and calls files beside their own copy: the
// same reading and appending on a full path.
nlohmann::json ReadJsonFile(const std::wstring& path);
void AppendLine(const std::wstring& path, const std::string& line);
// The running program's own file path without its extension, e.g.
// "C:\scratch\KrUp" for both files' names.
std::wstring OwnPathStem();

std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);

}  // namespace standin
