#pragma once
// The one way text from outside (a module, a server, a user) is put into
// a script, a JSON text or markup that the program builds: escaped, so that
// it can neither end the literal nor start code of its own.

#include <string>
#include <string_view>

namespace base {

enum class StringLiteral {
    json,    // between double quotes in JSON (no \' there)
    script,  // between single or double quotes in JavaScript
};

// The text for the inside of a string literal. Backslash, the double quote
// (and for scripts the single quote) get a backslash; line feed, carriage
// return and tab their short escapes; other control characters, the two
// line separators that end a JavaScript line (U+2028, U+2029) and "<" and
// ">" (no "</script>" in a page) are written as \uXXXX.
std::wstring EscapeStringLiteral(std::wstring_view text, StringLiteral literal);

// The text for markup (XML or HTML text and quoted attribute values):
// & < > " ' as entities.
std::wstring EscapeMarkup(std::wstring_view text);

}  // namespace base
