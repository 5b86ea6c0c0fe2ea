// The catalogue of installable Windows images that the web service
// publishes, the recommendation for this computer, and the record of the
// user's last choice in appset.ini.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// One downloadable image; texts are UTF-8 as the service sends them, and a
// member that is absent or of another JSON kind keeps its default.
struct SystemImageMirror {
    std::string mirror_val;
    std::string mirror_name;
    bool is_recommend = false;
    int32_t mirror_index = 0;
    std::string arch;
    int64_t mirror_size = 0;
    std::string update_time;
    std::string mirror_url;
    std::string mirror_suffix;
    std::string mirror_md5;
    int64_t mirror_version = 0;
    std::string version;
};

// One system family ("win10") with its images in reply order.
struct SystemImageGroup {
    std::string system_val;
    std::string system_name;
    std::string logo_url;
    std::vector<SystemImageMirror> data;
};

struct SelectedSystemImageInfo {
    std::string system_val;
    std::string system_name;
    std::string logo_url;
    SystemImageMirror mirror;
};

// GET <web service>Index/Winre/getMirrorList?dev=soui&theme=...&<signed
// common parameters>, 4000 ms connect time-out, no headers. Empty when the
// service, the salt or the reply is not there or not as expected, or when
// `shouldAbort` (asked about once a second) ended the transfer.
std::vector<SystemImageGroup> RequestMirrorList(std::function<bool()> shouldAbort = {});
// The reading of a reply body: empty unless an object whose "code" is the
// number 200 and whose "result" is an array; a group without a "data" array
// is left out, a non-object in "data" skipped, exact-"x86" images dropped.
std::vector<SystemImageGroup> ParseMirrorList(const std::string& body);

// The image chooser's own reading of a catalogue reply, which keeps every
// image (the chooser's tiles judge the x86 ones).
struct CatalogueReply {
    enum class Verdict {
        kRefused,         // not status 200, not a JSON object, "code" not the number 200, no "result"
        kResultNotArray,  // "result" there, but no array
        kReadError,       // a group or an image that cannot be read (the groups before it are kept)
        kRead,            // every group read
    };
    Verdict verdict = Verdict::kRefused;
    std::vector<SystemImageGroup> groups;
};
// Reads the groups of "result" in reply order: the texts, numbers and the
// flag of each group and image; a member that is absent keeps its default,
// one of another kind is a read error ("version" alone is skipped then). A
// group without a "data" array is left out.
CatalogueReply ReadCatalogueReply(int32_t status, const std::string& body);

// The catalogue's best image for the running system; none when the catalogue
// is empty or offers no image.
std::optional<SelectedSystemImageInfo> LoadRecommendedSystemImage(std::function<bool()> shouldAbort = {});

// Removes, keeping order, every image whose arch is exactly "x86"; returns
// the new end.
std::vector<SystemImageMirror>::iterator RemoveX86Images(std::vector<SystemImageMirror>& images);

// "last_selected_image" = mirror_val in [OnlineRenew] or [UDiskRenew] of
// <data folder>\appset.ini (made as UTF-16LE when missing); false when the
// folder is missing or the write fails.
bool SaveLastSelectedImageOnline(const SelectedSystemImageInfo& choice, const std::wstring& dataFolder = {});
bool SaveLastSelectedImageUDisk(const SelectedSystemImageInfo& choice, const std::wstring& dataFolder = {});
