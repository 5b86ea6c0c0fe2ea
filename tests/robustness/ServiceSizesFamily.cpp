// File sizes that the services hand the downloads (a resource's file_size,
// a catalogue image's mirror_size), as number texts of any shape: what the
// readers make of them and the value check lets through is above 0 and no
// more than a disk holds, and the free space the downloads then ask for is
// the exact rest plus the spare, never a wrapped figure.
#include "BLL/RenewResources.h"
#include "BLL/SystemImageCatalog.h"
#include "UI/renew/DownloadCore.h"
#include "UI/renew/DownloadValueCheck.h"
#include "tests/robustness/Robustness.h"

#include <cstdlib>
#include <limits>

namespace {

using robust::Rng;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

std::string Generate(Rng& rng)
{
    std::string text;
    if (rng.Percent(20)) text += '-';
    switch (rng.Below(6)) {
    case 0:
        text += std::to_string(rng.Edgy64());
        break;
    case 1: {
        // Around the largest file a disk holds and around the top of the range.
        const int64_t base = rng.Percent(50) ? kLargestServiceFileBytes : kMax - kSpareBytes;
        text += std::to_string(base + static_cast<int64_t>(rng.Below(64)) - 32);
        break;
    }
    case 2:
        text += std::to_string(kMax - static_cast<int64_t>(rng.Below(16)));
        break;
    case 3:
        // Past 64 bits.
        text += std::to_string(rng.Next()) + std::to_string(rng.Below(1000));
        break;
    case 4:
        text += std::to_string(rng.Below(1u << 30)) + rng.Pick({".5", "e3", "E18", "e400", ".0", "0"});
        break;
    default:
        text += robust::Mutate(rng, std::to_string(rng.Edgy64()), 1 + static_cast<int>(rng.Below(3)));
        break;
    }
    return text;
}

// Empty when the size read from `text` obeys the rules.
std::string CheckSize(int64_t size, const char* where)
{
    if (!IsUsableFileSize(size)) return {};
    if (size <= 0 || size > kLargestServiceFileBytes)
        return std::string(where) + ": a size no disk holds passed: " + std::to_string(size);
    // Every need of a size that passed is the exact figure.
    for (const int64_t downloaded : {int64_t{0}, size / 2, size - 1, size}) {
        const int64_t need = SpaceNeeded(size, downloaded);
        if (need != size - downloaded + kSpareBytes)
            return std::string(where) + ": the need of " + std::to_string(size) + " less " +
                std::to_string(downloaded) + " is " + std::to_string(need);
    }
    return {};
}

std::string CheckText(const std::string& text)
{
    // A need is never below the spare for what is still missing, and never
    // wraps below 0, whatever two figures it is given.
    const int64_t any = static_cast<int64_t>(std::strtoull(text.c_str(), nullptr, 10));
    if (SpaceNeeded(any, 0) < kSpareBytes) return "a need below the spare for " + std::to_string(any);

    const std::string resource = "{\"code\":200,\"result\":{\"file_name\":\"boot.sdi\",\"file_size\":" + text +
        ",\"file_md5\":\"0CC175B9C0F1B6A831C399E269772661\",\"url\":\"https://127.0.0.1/boot.sdi\"}}";
    const ResourceReply reply = ReadRenewResourceReply(200, resource, "boot");
    if (reply.kind == ResourceReplyKind::Accepted) {
        std::string problem = CheckSize(reply.info.file_size, "resource");
        if (!problem.empty()) return problem;
        if (IsUsableResource(reply.info, true) != IsUsableFileSize(reply.info.file_size))
            return "the resource check disagrees with the size check";
    }

    const std::string catalogue = "{\"code\":200,\"result\":[{\"system_val\":\"win10\",\"data\":[{\"arch\":\"amdx64\","
                                  "\"mirror_suffix\":\"iso\",\"mirror_md5\":\"d41d8cd98f00b204e9800998ecf8427e\","
                                  "\"mirror_size\":" +
        text + "}]}]}";
    for (const SystemImageGroup& group : ParseMirrorList(catalogue))
        for (const SystemImageMirror& image : group.data) {
            std::string problem = CheckSize(image.mirror_size, "recommendation");
            if (problem.empty() && IsUsableImage(image, true) != IsUsableFileSize(image.mirror_size))
                problem = "the image check disagrees with the size check";
            if (!problem.empty()) return problem;
        }
    for (const SystemImageGroup& group : ReadCatalogueReply(200, catalogue).groups)
        for (const SystemImageMirror& image : group.data) {
            std::string problem = CheckSize(image.mirror_size, "chooser");
            if (!problem.empty()) return problem;
        }
    return {};
}

}  // namespace

ROBUSTNESS_FAMILY(ServiceFileSizes)
{
    robust::Family f;
    f.name = "service file sizes";
    f.seed = 0x51ee5f11e5ull;
    f.count = 1500;
    f.generate = Generate;
    f.check = CheckText;
    f.fixed = {"9223372036854775807", "9223372036854775802",  "9223372035781033984",  "9007199252643840",
               "9007199252643841",    "18446744073709551615", "-9223372036854775808", "0"};
    return f;
}
