// The reinstall resources: which files a reinstall needs besides the system
// image (the name list), and where the resource service says each of them
// is (RenewResourceInfo), asked once per name. Both workflows use these
// functions: the online one with the package suffix "_online", the USB one
// with "_udisk"; each maps the failure class to its own pages.
#pragma once

#include "BLL/SystemImageCatalog.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// One resource as the service describes it; texts UTF-8, a member the reply
// lacks keeps its default.
struct RenewResourceInfo {
    std::string name;  // the name asked for ("val")
    std::string url;
    std::string file_name;
    int64_t file_size = 0;
    std::string file_md5;
};

// Keyed by resource name; storing a name again replaces its record.
using RenewResourceMap = std::map<std::string, RenewResourceInfo>;

inline constexpr char kOnlinePackageSuffix[] = "_online";
inline constexpr char kUDiskPackageSuffix[] = "_udisk";
inline constexpr char kResourceRequestPath[] = "Index/Winre/getOtherSourceV2";

// "OVWinPE_Plus" (the PE setting on) or "OVWinPE_v2.3", then the suffix.
std::string PePackageName(bool pePlus, const std::string& suffix);

// In request order: "boot", the WinPE package, the image's Windows 7 update
// and driver packages (Windows 7) or its two driver packages (any other
// system), of its architecture (none for an architecture that is neither
// "amdx64" nor "x86"), then the two Daemon packages.
std::vector<std::string> RenewResourceNames(const SelectedSystemImageInfo& image, bool pePlus,
                                            const std::string& suffix);

// The reading of one reply, judged in this order: status 200, a JSON body,
// an object, "code" the JSON integer 200 (else Service), a member "result"
// that is an object. Accepted fills file_name, file_size (0 unless a JSON
// integer), file_md5 and url from it and sets the name.
enum class ResourceReplyKind { Accepted, Status, Parse, Service };
struct ResourceReply {
    ResourceReplyKind kind = ResourceReplyKind::Status;
    RenewResourceInfo info;
};
ResourceReply ReadRenewResourceReply(int32_t status, const std::string& body, const std::string& name);

// What ended a run of requests. Request: a status other than 200 with the
// network usable, or a service code other than 200; NetworkDown: a status
// other than 200 with the network probe failing; Parse: a body that is no
// usable JSON; Exception: a throw while requesting; Cancelled: the task was
// cancelled before a request or after a failed status.
enum class ResourceRequestFailure { None, Request, Parse, NetworkDown, Exception, Cancelled };
struct ResourceRequestResult {
    ResourceRequestFailure failure = ResourceRequestFailure::None;
    std::string name;  // the resource whose request failed
};

// GET <resource service>Index/Winre/getOtherSourceV2 with "val" = name and
// the signed account parameters, the service headers (User-Agent, and the
// token where the token rule allows it), a 4000 ms connect time-out and the
// settings' limit on the whole transfer; one new client per name, in list
// order. Each accepted record goes into `resources`; the first failure ends
// the run (records stored before it stay) and is logged with the texts the
// workflows share. `cancelled` may be empty; once it says true the transfer
// under way ends (within about a second) and the run ends as cancelled.
ResourceRequestResult RequestRenewResources(const std::vector<std::string>& names, RenewResourceMap& resources,
                                            const std::function<bool()>& cancelled);
