// Replies of the web services to the catalogue readers (the recommendation's
// and the image chooser's) and to the driver-list reader: any text, damaged
// or nested without end, gives a list, a code or the caller's
// std::exception, never a crash; what they keep obeys their rules.
#include "BLL/DriverList.h"
#include "base/JsonNesting.h"
#include "tests/robustness/Robustness.h"
#include "app/StringUtil.h"
#include "BLL/SystemImageCatalog.h"

#include <nlohmann/json.hpp>

#include <exception>

namespace {

// The order counts: the family below takes entry 1, the driver list, by its index. The others are
// a catalogue with an x86 image and an empty group, a refused reply, and one whose code is a
// string and whose result is null.
const char* const kReplies[] = {
    "{\"code\":200,\"msg\":\"success\",\"result\":[{\"system_val\":\"win10\",\"system_name\":\"Windows 10\","
    "\"logo_url\":\"http://127.0.0.1/l.png\",\"data\":[{\"mirror_val\":\"a\",\"mirror_name\":\"\xE4\xB8\x93\","
    "\"is_recommend\":1,\"mirror_index\":4,\"arch\":\"amdx64\",\"mirror_size\":5368709120,\"mirror_version\":19045,"
    "\"mirror_md5\":\"d41d8cd98f00b204e9800998ecf8427e\",\"mirror_suffix\":\"iso\",\"version\":\"22H2\"},"
    "{\"mirror_val\":\"b\",\"arch\":\"x86\"}]},{\"system_val\":\"win7\",\"data\":[]}]}",
    "{\"code\":200,\"msg\":\"success\",\"result\":[{\"data\":{\"PCI\\\\VEN_8086\":[{\"device_id\":\"d\",\"url\":"
    "\"http://127.0.0.1/f\",\"md5\":\"m\",\"size\":12.5,\"name\":\"n\",\"class\":\"Net\"}],\"USB\\\\X\":[]}}]}",
    "{\"code\":401,\"msg\":\"sign error\",\"result\":[]}",
    "{\"code\":\"200\",\"result\":null}",
};

// Gives one text to all three readers and returns the first broken rule, or an empty string. Only
// the driver-list reader may throw; an exception from either catalogue reader leaves this
// function.
std::string CheckReply(const std::string& text)
{
    const std::vector<SystemImageGroup> catalogue = ParseMirrorList(text);
    for (const SystemImageGroup& group : catalogue)
        for (const SystemImageMirror& image : group.data)
            if (image.arch == "x86") return "the catalogue kept an x86 image";

    // The chooser's reading: nothing kept from a refused reply; a reply it
    // reads whole gives the recommendation's groups, x86 images included.
    using Verdict = CatalogueReply::Verdict;
    const CatalogueReply chooser = ReadCatalogueReply(200, text);
    if ((chooser.verdict == Verdict::kRefused || chooser.verdict == Verdict::kResultNotArray) &&
        !chooser.groups.empty())
        return "the chooser kept groups of a refused reply";
    // The status alone must refuse the reply, even when the text is a good catalogue.
    if (ReadCatalogueReply(500, text).verdict != Verdict::kRefused) return "the chooser read a reply of status 500";
    if (chooser.verdict == Verdict::kRead) {
        // The group counts are compared first because the loop uses one index for both lists.
        if (chooser.groups.size() != catalogue.size()) return "the chooser and the catalogue read other groups";
        for (size_t i = 0; i < catalogue.size(); ++i) {
            size_t kept = 0;
            // Adds 1 for each image that is not x86. A chooser group of one amdx64 and one x86
            // image counts 1, and the catalogue's group must then hold exactly one image.
            for (const SystemImageMirror& image : chooser.groups[i].data) kept += image.arch != "x86";
            if (kept != catalogue[i].data.size()) return "the chooser and the catalogue read other images";
        }
    }

    DriverQuery query(L"m", L"v");
    // The same two ids as in the sample driver list, so an unmutated sample has something to
    // match; the id check below names them again.
    query.hardware_ids = {L"PCI\\VEN_8086", L"USB\\X"};
    DriverPackageMap packages;
    int code = 0;
    try {
        code = ReadDriverListReply(text, query, packages);
    } catch (const std::exception&) {
        return {};  // a member of the wrong kind: the caller's catch takes it
    }
    // Text nested too deeply has to come back as -1, not merely as some failure.
    if (!JsonNestingWithin(text) && code != -1) return "the driver list read text nested beyond the bound";
    if (code == 0) {
        // A second, independent reading of the code. With exceptions turned off, damaged text
        // gives a discarded value, which is no object, so member becomes end() and a reported
        // success counts as wrong.
        const nlohmann::json reply = nlohmann::json::parse(text, nullptr, false);
        const auto member = reply.is_object() ? reply.find("code") : reply.end();
        // Read as 64 bits, so that 4294967496 is not cut down to 200; the string "200" is no
        // integer and fails too.
        if (member == reply.end() || !member->is_number_integer() || member->get<int64_t>() != 200)
            return "the driver list read a code other than 200 as success";
        for (const auto& [id, list] : packages) {
            if (id != L"PCI\\VEN_8086" && id != L"USB\\X") return "the driver list stored an id nobody asked for";
            // An id with an empty array, like the sample's USB entry, must leave no key in the
            // map.
            if (list.empty()) return "the driver list stored an empty list";
        }
    } else if (!packages.empty()) {
        return "the driver list failed with packages stored";
    }
    return {};
}

}  // namespace

ROBUSTNESS_FAMILY(ServiceReplies)
{
    robust::Family f;
    f.name = "service replies (catalogue, the chooser's catalogue, driver list)";
    f.seed = 0x5345525649434501ull;
    f.count = 1500;
    std::string driversPast32Bits = kReplies[1];
    // The first "200" in that sample is its code. 4294967496 is 2^32 + 200, so a reader that keeps
    // only the low 32 bits would see 200 and take the reply as a success.
    driversPast32Bits.replace(driversPast32Bits.find("200"), 3, "4294967496");
    f.fixed = {
        std::string(100000, '[') + std::string(100000, ']'),
        driversPast32Bits,
        "{\"code\":200,\"msg\":\"\",\"result\":" + std::string(kMaxJsonNesting + 1, '[') +
            std::string(kMaxJsonNesting + 1, ']') + "}",
    };
    f.generate = [](robust::Rng& rng) {
        std::string text = rng.Pick(kReplies);
        // These brackets are never closed, so the text is both too deep and malformed. One more
        // than kMaxJsonNesting tries the edge of the bound, 100000 the depth far beyond it.
        if (rng.Percent(10)) text = std::string(rng.Percent(50) ? 100000 : kMaxJsonNesting + 1, '[') + text;
        return robust::Mutate(rng, text, 1 + static_cast<int>(rng.Below(6)));
    };
    f.check = CheckReply;
    return f;
}
