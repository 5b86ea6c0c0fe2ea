/*
 * Defines the two names as separate strings, so assigning one leaves the other unchanged.
 */
#include "uikit/theme/ThemeName.h"

std::wstring ThemeName = L"default";
std::wstring DialogThemeName = L"default";
