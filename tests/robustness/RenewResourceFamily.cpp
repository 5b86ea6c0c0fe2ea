// Replies of the resource service to the reinstall-resource reader: any
// text gives one of its verdicts, never a crash or a throw; an accepted
// reply carries the name asked for and only what a "result" object holds.
#include "BLL/RenewResources.h"
#include "base/JsonNesting.h"
#include "tests/robustness/Robustness.h"

namespace {

const char* const kReplies[] = {
    "{\"code\":200,\"msg\":\"success\",\"result\":{\"file_name\":\"boot.sdi\",\"file_size\":1048576,"
    "\"file_md5\":\"0CC175B9C0F1B6A831C399E269772661\",\"url\":\"https://127.0.0.1/files/boot.sdi\"}}",
    "{\"code\":200,\"result\":{\"file_name\":\"\xE4\xB8\xAD.7z\",\"file_size\":\"12\",\"url\":null}}",
    "{\"code\":401,\"msg\":\"sign error\"}",
    "{\"code\":\"200\",\"result\":[]}",
    "{\"code\":200,\"result\":{\"file_size\":18446744073709551615,\"file_md5\":[1,{\"a\":2}]}}",
};

std::string CheckReply(const std::string& text)
{
    ResourceReply reply;
    try {
        reply = ReadRenewResourceReply(200, text, "boot");
    } catch (const std::exception& e) {
        return std::string("the reader threw: ") + e.what();
    }
    if (reply.kind != ResourceReplyKind::Accepted) {
        if (!reply.info.name.empty() || !reply.info.url.empty()) return "a refused reply left a record";
        return {};
    }
    if (reply.info.name != "boot") return "an accepted record lacks the name asked for";
    if (!JsonNestingWithin(text)) return "text nested beyond the bound was accepted";
    return {};
}

}  // namespace

ROBUSTNESS_FAMILY(RenewResourceReplies)
{
    robust::Family f;
    f.name = "reinstall-resource replies";
    f.seed = 0x5245534F55524301ull;
    f.count = 1500;
    f.fixed = {
        std::string(100000, '{'),
        "{\"code\":200,\"result\":" + std::string(kMaxJsonNesting + 1, '[') + std::string(kMaxJsonNesting + 1, ']') +
            "}",
        std::string("{\"code\":200,\"result\":{\"url\":\"a\0b\"}}", 35),
    };
    f.generate = [](robust::Rng& rng) {
        return robust::Mutate(rng, rng.Pick(kReplies), 1 + static_cast<int>(rng.Below(6)));
    };
    f.check = CheckReply;
    return f;
}
