// Which catalogue image suits the running Windows: the running system as a
// profile of normalised texts, a score for every image against it, and the
// normalised key by which the image chooser finds an image again.
#pragma once

#include "BLL/SystemImageCatalog.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct LocalSystemProfile {
    std::string caption;          // NormalizeImageName of the caption
    std::string display_version;  // NormalizeImageName of the display version
    std::string match_text;       // JoinForMatch(caption, display version, arch)
    std::string arch;             // "x64" or "x86"
    int64_t build_number = 0;     // 0 or less: unknown
    std::string version_key;      // "win11", "win10", "win8" or "win7"
    std::vector<std::string> keywords;
};

struct ScoredImageChoice {
    SelectedSystemImageInfo choice;
    std::string match_key;
};

// ASCII letters to lower case, every "windows" to "win", white space and
// ( ) + , - . / [ \ ] _ { } removed; other bytes (UTF-8 text) kept.
std::string NormalizeImageName(const std::string& text);
// Normalised; the 64-bit spellings give "x64", the 32-bit ones "x86".
std::string NormalizeArch(const std::string& text);
// The non-empty texts joined by one blank, then normalised.
std::string JoinForMatch(const std::string& a, const std::string& b, const std::string& c);

LocalSystemProfile GetLocalSystemProfile();
LocalSystemProfile BuildLocalSystemProfile(const std::string& caption, const std::string& displayVersion,
                                           const std::string& arch, int64_t buildNumber);

std::string MakeImageMatchKey(const SystemImageGroup& group, const SystemImageMirror& image);
std::string MakeChoiceKey(const SelectedSystemImageInfo& choice);

// The points of one image against the profile.
int ScoreImage(const SystemImageGroup& group, const SystemImageMirror& image, const LocalSystemProfile& profile);
// The best image in catalogue order (ties: larger mirror_version, then a
// recommended one over an earlier one that is not); none without images.
std::optional<ScoredImageChoice> ScoreAndPickImage(const std::vector<SystemImageGroup>& groups,
                                                   const LocalSystemProfile& profile);
std::optional<ScoredImageChoice> ChooseRecommendedImage(const std::vector<SystemImageGroup>& groups);
