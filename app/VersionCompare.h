// Program versions as the services announce them ("350", "3.5.1"): dotted
// decimal numbers compared component by component, never as text, so "4" is
// older than "351" and "3.10" newer than "3.9". A missing component counts
// as 0 ("3" equals "3.0").
#pragma once

#include <optional>
#include <string>

// Below 0, 0 or above 0 as a is older than, equal to or newer than b; empty
// when either is not a dotted number (empty, blanks, letters, "3..1").
std::optional<int> CompareDottedVersions(const std::wstring& a, const std::wstring& b);

// True only when latest is a dotted number newer than current; an empty or
// malformed latest version is never newer.
bool IsNewerVersion(const std::wstring& latest, const std::wstring& current);
