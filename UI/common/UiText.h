// Texts shown to the user pass through the UI kit's translator with the
// context "text"; without a kit application they stay as they are.
#pragma once

#include <string>

std::wstring TrText(const std::wstring& text);
