/*
 * Defines the global theme name, which reads "default" until something assigns it.
 */
#include "ThemeName.h"

std::wstring ThemeName = L"default";
