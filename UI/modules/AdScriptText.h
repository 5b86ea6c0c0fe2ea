// The adStatus scripts run in the advert pages. A text from the advert
// module is put into a JavaScript string literal escaped, so that a quote or
// a line break in it can neither end the literal nor add statements.
#pragma once

#include <string>

// "adStatus('<text>')".
std::wstring AdStatusScript(const std::wstring& text);
// "adStatus('<id>;<text>')".
std::wstring AdTaskStatusScript(int id, const std::wstring& text);
