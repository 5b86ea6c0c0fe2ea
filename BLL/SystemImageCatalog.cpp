/*
 * Turns the service's image list into groups, picks one image for this computer and stores the
 * user's choice. LoadRecommendedSystemImage calls RequestMirrorList, which signs and sends the
 * request and hands the body to ParseMirrorList; the groups then go to ScoreAndPickImage with the
 * local system profile. ReadCatalogueReply reads the same kind of reply separately: it stops at a
 * member of the wrong kind and reports a verdict, where ParseMirrorList keeps the default and goes
 * on. Both check the nesting depth before RapidJSON sees the text, and that order has to stay.
 */
#include "BLL/SystemImageCatalog.h"

#include "BLL/access/FileIni.h"
#include "net/HttpClient.h"
#include "BLL/ImageMatching.h"
#include "base/JsonNesting.h"
#include "app/Log.h"
#include "app/ProductSettings.h"
#include "BLL/RequestSigning.h"
#include "app/ServiceSettings.h"
#include "app/StringUtil.h"
#include "uikit/theme/ThemeName.h"

#include <rapidjson/document.h>

#include <algorithm>

namespace {

constexpr char kCataloguePath[] = "Index/Winre/getMirrorList";
constexpr long kConnectTimeoutMs = 4000;

// Leaves target untouched when the member is absent or no string, so the caller's default stands.
// The length is passed along because a JSON string may contain a NUL character, at which a plain C
// string would end. The value must be a JSON object, which callers check first: FindMember asserts
// it.
template <typename Value> void ReadString(const Value& object, const char* name, std::string& target)
{
    const auto member = object.FindMember(name);
    if (member != object.MemberEnd() && member->value.IsString())
        target.assign(member->value.GetString(), member->value.GetStringLength());
}

// The pointer leads into the parsed document, so it must not outlive it. A member that is JSON
// null still gives a pointer; nullptr means absent.
template <typename Value> const rapidjson::Value* Member(const Value& object, const char* name)
{
    const auto member = object.FindMember(name);
    return member != object.MemberEnd() ? &member->value : nullptr;
}

SystemImageMirror ReadMirror(const rapidjson::Value& item)
{
    SystemImageMirror m;
    ReadString(item, "mirror_val", m.mirror_val);
    ReadString(item, "mirror_name", m.mirror_name);
    // Only the integer 1 sets the flag; true, "1" or 1.0 leave it false.
    if (const auto* v = Member(item, "is_recommend"); v != nullptr && v->IsInt()) m.is_recommend = v->GetInt() == 1;
    if (const auto* v = Member(item, "mirror_index"); v != nullptr && v->IsInt()) m.mirror_index = v->GetInt();
    ReadString(item, "arch", m.arch);
    // IsInt64 is needed for large values: 5000000000 does not fit 32 bits and would fail IsInt.
    if (const auto* v = Member(item, "mirror_size"); v != nullptr && v->IsInt64()) m.mirror_size = v->GetInt64();
    ReadString(item, "update_time", m.update_time);
    ReadString(item, "mirror_url", m.mirror_url);
    ReadString(item, "mirror_suffix", m.mirror_suffix);
    ReadString(item, "mirror_md5", m.mirror_md5);
    if (const auto* v = Member(item, "mirror_version"); v != nullptr && v->IsInt64()) m.mirror_version = v->GetInt64();
    ReadString(item, "version", m.version);
    return m;
}

// The strict reading of the chooser: a member of another kind than its
// field's is an error.
struct ReadFailure {};

void StrictString(const rapidjson::Value& object, const char* name, std::string& target)
{
    const auto* v = Member(object, name);
    if (v == nullptr) return;
    if (!v->IsString()) throw ReadFailure{};
    target.assign(v->GetString(), v->GetStringLength());
}

// The width of the target selects the check. A mirror_index of 3000000000 exceeds int32_t and
// throws ReadFailure, while the same number is accepted for mirror_size.
template <typename Int> void StrictInt(const rapidjson::Value& object, const char* name, Int& target)
{
    const auto* v = Member(object, name);
    if (v == nullptr) return;
    if constexpr (sizeof(Int) == 4) {
        if (!v->IsInt()) throw ReadFailure{};
        target = v->GetInt();
    } else {
        if (!v->IsInt64()) throw ReadFailure{};
        target = v->GetInt64();
    }
}

SystemImageMirror StrictMirror(const rapidjson::Value& item)
{
    if (!item.IsObject()) throw ReadFailure{};
    SystemImageMirror m;
    StrictString(item, "mirror_val", m.mirror_val);
    StrictString(item, "mirror_name", m.mirror_name);
    if (const auto* v = Member(item, "is_recommend")) {
        // A number such as 2 or 1.5 is accepted and means false, but true or "1" is a read failure
        // here, whereas ReadMirror lets them pass as false.
        if (!v->IsNumber()) throw ReadFailure{};
        m.is_recommend = v->IsInt() && v->GetInt() == 1;
    }
    StrictInt(item, "mirror_index", m.mirror_index);
    StrictString(item, "arch", m.arch);
    StrictInt(item, "mirror_size", m.mirror_size);
    StrictString(item, "update_time", m.update_time);
    StrictString(item, "mirror_url", m.mirror_url);
    StrictString(item, "mirror_suffix", m.mirror_suffix);
    StrictString(item, "mirror_md5", m.mirror_md5);
    StrictInt(item, "mirror_version", m.mirror_version);
    ReadString(item, "version", m.version);
    return m;
}

bool SaveLastSelected(const SelectedSystemImageInfo& choice, const std::wstring& dataFolder, const wchar_t* section)
{
    const std::wstring folder = dataFolder.empty() ? GetProgramDataFolder() : dataFolder;
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included, so a missing folder
    // would pass the second test alone.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
    CFileIni ini;
    // Path and section have to be set before WriteString, which uses both. SetFilePath can create
    // the file but not its folder, hence the check above.
    ini.SetFilePath(JoinSettingsPath(folder, L"appset.ini"));
    ini.SetSection(section);
    return ini.WriteString(L"last_selected_image", Utf8ToWide(choice.mirror.mirror_val));
}

}  // namespace

// The vector keeps its size: kept images move forward, and those from the returned position on
// have unspecified contents until the caller erases them. For the arches x86, amdx64, x86 the
// amdx64 image ends up first and the result is begin() + 1.
std::vector<SystemImageMirror>::iterator RemoveX86Images(std::vector<SystemImageMirror>& images)
{
    return std::remove_if(images.begin(), images.end(), [](const SystemImageMirror& m) { return m.arch == "x86"; });
}

std::vector<SystemImageGroup> ParseMirrorList(const std::string& body)
{
    std::vector<SystemImageGroup> groups;
    // RapidJSON recurses once per level: a reply nested without end would
    // overflow the stack.
    if (!JsonNestingWithin(body)) return groups;
    rapidjson::Document doc;
    doc.Parse(body.c_str(), body.size());
    if (doc.HasParseError() || !doc.IsObject()) return groups;
    const auto* code = Member(doc, "code");
    // IsInt comes before GetInt, which asserts the type; a "code" sent as the text "200" is
    // refused.
    if (code == nullptr || !code->IsInt() || code->GetInt() != 200) return groups;
    const auto* result = Member(doc, "result");
    if (result == nullptr || !result->IsArray()) return groups;
    for (const auto& item : result->GetArray()) {
        if (!item.IsObject()) continue;
        try {
            SystemImageGroup group;
            ReadString(item, "system_val", group.system_val);
            ReadString(item, "system_name", group.system_name);
            ReadString(item, "logo_url", group.logo_url);
            const auto* data = Member(item, "data");
            if (data == nullptr || !data->IsArray()) continue;
            for (const auto& image : data->GetArray())
                if (image.IsObject()) group.data.push_back(ReadMirror(image));
            // A group that had only x86 images is still added, with an empty data list, so a
            // non-empty result does not promise an image.
            group.data.erase(RemoveX86Images(group.data), group.data.end());
            groups.push_back(std::move(group));
        } catch (const std::exception&) {
            // One group that cannot be read costs only that group.
        }
    }
    return groups;
}

CatalogueReply ReadCatalogueReply(int32_t status, const std::string& body)
{
    // The verdict starts as kRefused, so the bare returns below report a refusal without setting
    // it; kRead is set only after the whole loop has run.
    CatalogueReply reply;
    if (status != 200 || !JsonNestingWithin(body)) return reply;
    rapidjson::Document doc;
    doc.Parse(body.c_str(), body.size());
    if (doc.HasParseError() || !doc.IsObject()) return reply;
    const auto* code = Member(doc, "code");
    if (code == nullptr || !code->IsInt() || code->GetInt() != 200) return reply;
    const auto* result = Member(doc, "result");
    if (result == nullptr) return reply;
    if (!result->IsArray()) {
        reply.verdict = CatalogueReply::Verdict::kResultNotArray;
        return reply;
    }
    try {
        for (const auto& item : result->GetArray()) {
            if (!item.IsObject()) throw ReadFailure{};
            SystemImageGroup group;
            StrictString(item, "system_val", group.system_val);
            StrictString(item, "system_name", group.system_name);
            StrictString(item, "logo_url", group.logo_url);
            const auto* data = Member(item, "data");
            // The three texts are read before this test, so a group without "data" still ends the
            // reading if its system_name is, say, a number.
            if (data == nullptr || !data->IsArray()) continue;
            // The group is stored only after its last image. If the second group has one bad
            // image, the reply holds the first group alone, with kReadError.
            for (const auto& image : data->GetArray()) group.data.push_back(StrictMirror(image));
            reply.groups.push_back(std::move(group));
        }
    } catch (const ReadFailure&) {
        reply.verdict = CatalogueReply::Verdict::kReadError;
        return reply;
    }
    reply.verdict = CatalogueReply::Verdict::kRead;
    return reply;
}

std::vector<SystemImageGroup> RequestMirrorList(std::function<bool()> shouldAbort)
{
    const ServiceSettings settings = CurrentServiceSettings();
    if (settings.webService.empty() || settings.signingSalt.empty()) {
        OV_LOG_ERROR(L"system image catalogue: the web service or the signing salt is not configured");
        return {};
    }
    // dev and theme go in before signing, so the digest covers them; the URL is then built from
    // the same signed set.
    const async_http_client::Parameters signed_params =
        AddSignedCommonParams({{"dev", "soui"}, {"theme", WideToUtf8(ThemeName)}});
    async_http_client::HttpClient client(settings.webService + kCataloguePath + "?" + BuildQueryString(signed_params));
    client.SetConnectTimeout(kConnectTimeoutMs);
    if (shouldAbort) client.SetAbortCheck(std::move(shouldAbort));
    const async_http_client::HttpResult r = client.Get();
    // A completed transfer can still carry an error status, so both are checked.
    if (r.curl_code != 0 || r.response->status != 200) {
        OV_LOG_ERROR("system image catalogue: transfer code {}, status {}", r.curl_code, r.response->status);
        return {};
    }
    return ParseMirrorList(r.response->body);
}

// An aborted transfer, a failed request and an empty catalogue all give nullopt; the caller cannot
// tell them apart.
std::optional<SelectedSystemImageInfo> LoadRecommendedSystemImage(std::function<bool()> shouldAbort)
{
    const std::vector<SystemImageGroup> groups = RequestMirrorList(std::move(shouldAbort));
    if (groups.empty()) return std::nullopt;
    const std::optional<ScoredImageChoice> best = ScoreAndPickImage(groups, GetLocalSystemProfile());
    // Reached with groups present but no image to choose, for example when all of them were x86.
    if (!best) return std::nullopt;
    return best->choice;
}

// The two workflows use the same key in different sections, so saving one choice leaves the other
// alone.
bool SaveLastSelectedImageOnline(const SelectedSystemImageInfo& choice, const std::wstring& dataFolder)
{
    return SaveLastSelected(choice, dataFolder, L"OnlineRenew");
}

bool SaveLastSelectedImageUDisk(const SelectedSystemImageInfo& choice, const std::wstring& dataFolder)
{
    return SaveLastSelected(choice, dataFolder, L"UDiskRenew");
}
