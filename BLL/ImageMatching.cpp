/*
 * Rates catalogue images against the running Windows and picks the best one. The system's caption,
 * display version, architecture and build number are turned into a profile, and each image is
 * turned into a key by the same normalisation, so that plain substring searches can compare the
 * two. ScoreImage adds up points for one image, and ScoreAndPickImage walks all groups, settles
 * ties and returns the winner with its key. Both key functions share MatchKey, so an image has the
 * same key whether it is reached through its group or through a stored choice.
 */
#include "BLL/ImageMatching.h"

#include "app/StringUtil.h"
#include "app/probes/SystemProbes.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The search goes on behind the inserted text, so a replacement that contains `what` is not
// replaced again. `what` must not be empty, or the loop would find it forever.
void ReplaceAll(std::string& text, const std::string& what, const std::string& with)
{
    size_t at = 0;
    while ((at = text.find(what, at)) != std::string::npos) {
        text.replace(at, what.size(), with);
        at += with.size();
    }
}

// The search restarts at the beginning because an erasure can join its two sides into a new match:
// "wiwin7n7" first becomes "win7" and then nothing. `what` must not be empty here either.
void EraseAll(std::string& text, const std::string& what)
{
    size_t at;
    while ((at = text.find(what)) != std::string::npos) text.erase(at, what.size());
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// An empty word is refused because every key would contain it, which would give each image the
// keyword points.
void AddKeyword(std::vector<std::string>& keywords, const std::string& word)
{
    const std::string normal = NormalizeImageName(word);
    if (!normal.empty() && std::find(keywords.begin(), keywords.end(), normal) == keywords.end())
        keywords.push_back(normal);
}

std::string VersionKey(int64_t build, const std::string& caption)
{
    // A known build number decides alone: 22631 gives "win11", 19045 "win10", 9600 "win8" and 7601
    // "win7". The caption, which must already be normalised, counts only for a build of 0 or less;
    // an empty one gives "win10", an unrecognised one "win7".
    if (build >= 22000) return "win11";
    if (build >= 10240) return "win10";
    if (build >= 9200) return "win8";
    if (build >= 1) return "win7";
    if (Contains(caption, "win11")) return "win11";
    if (Contains(caption, "win10")) return "win10";
    if (Contains(caption, "win8")) return "win8";
    return caption.empty() ? "win10" : "win7";
}

std::string MatchKey(const std::string& systemName, const SystemImageMirror& image)
{
    std::string name = systemName;
    if (!image.mirror_name.empty()) name += (name.empty() ? "" : " ") + image.mirror_name;
    std::string version = image.version;
    // The build number stands in only when the image has no version text, so a key never carries
    // both. For example "Windows 10", "Pro", "22H2" and "amd64" give "win10pro22h2x64".
    if (version.empty() && image.mirror_version > 0) version = std::to_string(image.mirror_version);
    return JoinForMatch(name, version, NormalizeArch(image.arch));
}

}  // namespace

std::string NormalizeImageName(const std::string& text)
{
    std::string lower = text;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // This step needs the lower-case text to recognise "Windows". Bytes of multi-byte UTF-8
    // characters are 0x80 or higher, so neither the case change nor the dropping below can damage
    // them.
    ReplaceAll(lower, "windows", "win");
    static const std::string kDropped = " \t\n\v\f\r()+,-./[\\]_{}";
    std::string out;
    for (const char c : lower)
        if (kDropped.find(c) == std::string::npos) out += c;
    return out;
}

std::string NormalizeArch(const std::string& text)
{
    const std::string normal = NormalizeImageName(text);
    // The spellings are compared after normalisation, which is why "x86_64" appears as "x8664"
    // here. Unlisted names such as "arm64" pass through normalised.
    if (normal == "amd64" || normal == "amdx64" || normal == "x8664") return "x64";
    if (normal == "x8632" || normal == "wow6432") return "x86";
    return normal;
}

std::string JoinForMatch(const std::string& a, const std::string& b, const std::string& c)
{
    std::string joined;
    for (const std::string* part : {&a, &b, &c}) {
        if (part->empty()) continue;
        // The blank keeps two parts from forming "windows" across their border before the
        // replacement; normalisation then removes it.
        if (!joined.empty()) joined += ' ';
        joined += *part;
    }
    return NormalizeImageName(joined);
}

LocalSystemProfile BuildLocalSystemProfile(const std::string& caption, const std::string& displayVersion,
                                           const std::string& arch, int64_t buildNumber)
{
    LocalSystemProfile p;
    p.arch = NormalizeArch(arch);
    p.build_number = buildNumber;
    p.caption = NormalizeImageName(caption);
    p.display_version = NormalizeImageName(displayVersion);
    p.match_text = JoinForMatch(caption, displayVersion, p.arch);
    p.version_key = VersionKey(buildNumber, p.caption);

    // What is left of the caption without system name and digits becomes the first keyword:
    // "microsoftwin11pro" gives "microsoftpro".
    std::string stripped = p.caption;
    for (const char* word : {"windows11", "windows10", "windows8", "windows7", "win11", "win10", "win8", "win7"})
        EraseAll(stripped, word);
    stripped.erase(std::remove_if(stripped.begin(), stripped.end(), [](char c) { return c >= '0' && c <= '9'; }),
                   stripped.end());
    AddKeyword(p.keywords, stripped);
    // The Chinese words are spelled as UTF-8 bytes so that they match the UTF-8 caption whatever
    // character set the source is compiled with.
    static const char* const kEditions[][2] = {{"\xE4\xB8\x93\xE4\xB8\x9A", "pro"},                       // 专业
                                               {"\xE5\xAE\xB6\xE5\xBA\xAD", "home"},                      // 家庭
                                               {"\xE4\xBC\x81\xE4\xB8\x9A", "enterprise"},                // 企业
                                               {"\xE6\x95\x99\xE8\x82\xB2", "education"},                 // 教育
                                               {"\xE5\xB7\xA5\xE4\xBD\x9C\xE7\xAB\x99", "workstation"}};  // 工作站
    for (const auto& pair : kEditions) {
        // Either spelling in the caption adds both as keywords, so a Chinese Windows can match an
        // image with an English edition name and the other way round.
        if (Contains(p.caption, pair[0]) || Contains(p.caption, pair[1])) {
            AddKeyword(p.keywords, pair[0]);
            AddKeyword(p.keywords, pair[1]);
        }
    }
    return p;
}

LocalSystemProfile GetLocalSystemProfile()
{
    const std::string caption = WideToUtf8(TrimString(GetOsCaption()));
    const std::string display = WideToUtf8(TrimString(GetOsDisplayVersion()));
    return BuildLocalSystemProfile(caption, display, GetMachineOsBitness() < 64 ? "x86" : "x64", GetOsBuildNumber());
}

std::string MakeImageMatchKey(const SystemImageGroup& group, const SystemImageMirror& image)
{
    return MatchKey(group.system_name, image);
}

std::string MakeChoiceKey(const SelectedSystemImageInfo& choice)
{
    return MatchKey(choice.system_name, choice.mirror);
}

int ScoreImage(const SystemImageGroup& group, const SystemImageMirror& image, const LocalSystemProfile& profile)
{
    int score = image.is_recommend ? 5 : 0;
    const std::string arch = NormalizeArch(image.arch);
    if (!arch.empty() && arch == NormalizeArch(profile.arch)) score += 40;
    // Both numbers must be known; two unknown zeros would otherwise count as an exact match. Build
    // 22631 against 22621 is a distance of 10 and earns 40 points, a distance of 11 earns 25, and
    // beyond 200 there are none.
    if (profile.build_number > 0 && image.mirror_version > 0) {
        const int64_t distance = std::llabs(profile.build_number - image.mirror_version);
        if (distance == 0)
            score += 60;
        else if (distance <= 10)
            score += 40;
        else if (distance <= 50)
            score += 25;
        else if (distance <= 200)
            score += 10;
    }
    const std::string key = MakeImageMatchKey(group, image);
    // Containment is tested both ways, since either text may carry details the other lacks. The
    // empty checks matter because an empty text is contained in every other.
    if (!key.empty() && !profile.match_text.empty() &&
        (Contains(key, profile.match_text) || Contains(profile.match_text, key)))
        score += 30;
    if (!profile.display_version.empty() && Contains(key, profile.display_version)) score += 20;
    // The first keyword found ends the search, so several hits still give 100 points once. That is
    // more than the 60 for an exact build: the edition outweighs the build number.
    for (const std::string& word : profile.keywords) {
        if (!word.empty() && Contains(key, word)) {
            score += 100;
            break;
        }
    }
    return score;
}

std::optional<ScoredImageChoice> ScoreAndPickImage(const std::vector<SystemImageGroup>& groups,
                                                   const LocalSystemProfile& profile)
{
    const SystemImageGroup* bestGroup = nullptr;
    const SystemImageMirror* best = nullptr;
    int bestScore = 0;
    for (const SystemImageGroup& group : groups) {
        for (const SystemImageMirror& image : group.data) {
            const int score = ScoreImage(group, image, profile);
            // The first image is taken whatever its score, so a catalogue with images always gives
            // a result, even at 0 points. On a complete tie the earlier image stays.
            bool better = best == nullptr || score > bestScore;
            if (!better && score == bestScore) {
                if (image.mirror_version > best->mirror_version)
                    better = true;
                else if (image.mirror_version == best->mirror_version && image.is_recommend && !best->is_recommend)
                    better = true;
            }
            if (better) {
                bestGroup = &group;
                best = &image;
                bestScore = score;
            }
        }
    }
    if (best == nullptr) return std::nullopt;
    ScoredImageChoice result;
    result.choice = {bestGroup->system_val, bestGroup->system_name, bestGroup->logo_url, *best};
    // The key is built from the finished choice and equals what MakeImageMatchKey gives for the
    // same group and image.
    result.match_key = MakeChoiceKey(result.choice);
    return result;
}

std::optional<ScoredImageChoice> ChooseRecommendedImage(const std::vector<SystemImageGroup>& groups)
{
    return ScoreAndPickImage(groups, GetLocalSystemProfile());
}
