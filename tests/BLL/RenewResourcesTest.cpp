// The reinstall resources without a server: the name list of each kind of
// image and the reading of a reply.
#include "BLL/RenewResources.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Builds an image from the two inputs that the cases vary. system_name is the same in each of
// them, so the differences between the expected lists come from system and arch, not from the
// display name.
SelectedSystemImageInfo Image(const std::string& system, const std::string& arch)
{
    SelectedSystemImageInfo image;
    image.system_val = system;
    image.system_name = "Windows";
    image.mirror.arch = arch;
    return image;
}

using Names = std::vector<std::string>;

TEST(RenewResourceNames, ByImageAndPeSetting)
{
    struct Case {
        const char* system;
        const char* arch;
        bool pePlus;
        const char* suffix;
        Names names;
    };
    // The rows pin the selection rules. System and arch match without regard to case ("WIN7" with
    // "X86"), and "amdx64" becomes "x64" in the names. Only win7 gets the four update packages;
    // win8 and win11 share the Win10 driver names. An arch that is not recognised, "arm64" or
    // empty, drops the updates and both driver entries, so win7 shrinks from ten names to four.
    const Case cases[] = {
        {"win7",
         "amdx64",
         false,
         kOnlinePackageSuffix,
         {"boot", "OVWinPE_v2.3_online", "win7-fix-KB4490628-x64", "Windows6.1-KB2990941-v3-x64",
          "Windows6.1-KB3087873-v2-x64", "win7-fix-KB4474419-v3-x64", "Devices_Win7x64_db", "Devices_Win7x64_7z",
          "DaemonX64_v1.1", "DaemonX86_v1.1"}},
        {"WIN7",
         "X86",
         true,
         kUDiskPackageSuffix,
         {"boot", "OVWinPE_Plus_udisk", "win7-fix-KB4490628-x86", "Windows6.1-KB2990941-v3-x86",
          "Windows6.1-KB3087873-v2-x86", "win7-fix-KB4474419-v3-x86", "Devices_Win7x86_db", "Devices_Win7x86_7z",
          "DaemonX64_v1.1", "DaemonX86_v1.1"}},
        {"win10",
         "x86",
         false,
         kOnlinePackageSuffix,
         {"boot", "OVWinPE_v2.3_online", "Devices_Win10x86_db", "Devices_Win10x86_7z", "DaemonX64_v1.1",
          "DaemonX86_v1.1"}},
        {"win11",
         "amdx64",
         true,
         kOnlinePackageSuffix,
         {"boot", "OVWinPE_Plus_online", "Devices_Win10x64_db", "Devices_Win10x64_7z", "DaemonX64_v1.1",
          "DaemonX86_v1.1"}},
        {"win8",
         "amdx64",
         false,
         kUDiskPackageSuffix,
         {"boot", "OVWinPE_v2.3_udisk", "Devices_Win10x64_db", "Devices_Win10x64_7z", "DaemonX64_v1.1",
          "DaemonX86_v1.1"}},
        {"win7",
         "arm64",
         false,
         kOnlinePackageSuffix,
         {"boot", "OVWinPE_v2.3_online", "DaemonX64_v1.1", "DaemonX86_v1.1"}},
        {"win10", "", true, kOnlinePackageSuffix, {"boot", "OVWinPE_Plus_online", "DaemonX64_v1.1", "DaemonX86_v1.1"}},
    };
    // The comparison is between whole vectors, so the order of the names and a duplicate matter as
    // much as their presence.
    for (const Case& c : cases)
        EXPECT_EQ(RenewResourceNames(Image(c.system, c.arch), c.pePlus, c.suffix), c.names)
            << c.system << " " << c.arch;
}

TEST(RenewResourceReply, ChecksInOrderAndReadsTheResult)
{
    using K = ResourceReplyKind;
    struct Case {
        int32_t status;
        std::string body;
        K kind;
    };
    // A complete reply with one member, "extra", that the reader has no field for: it must not
    // cause a refusal. The same text is sent with status 500 below to show that a good body does
    // not outweigh a bad status.
    const std::string good = R"({"code":200,"msg":"ok","result":{"file_name":"boot.sdi","file_size":1048576,)"
                             R"("file_md5":"ABC","url":"https://127.0.0.1/files/boot.sdi","extra":[1]}})";
    // The order is status, JSON object, code, result. Code 401 without a result is therefore
    // Service, while code 200 without one is Parse. The code has to be an integer: "200" and 200.0
    // both fail. The 300 nested brackets are valid JSON but no object, and the depth must not
    // upset the reader.
    const Case cases[] = {
        {500, good, K::Status},
        {-1, "", K::Status},
        {404, "{}", K::Status},
        {200, "", K::Parse},
        {200, "<html>busy</html>", K::Parse},
        {200, "[1,2]", K::Parse},
        {200, "\"text\"", K::Parse},
        {200, R"({"code":"200","result":{}})", K::Service},
        {200, R"({"code":200.0,"result":{}})", K::Service},
        {200, R"({"code":401,"msg":"sign error"})", K::Service},
        {200, R"({"result":{}})", K::Service},
        {200, R"({"code":200})", K::Parse},
        {200, R"({"code":200,"result":[]})", K::Parse},
        {200, R"({"code":200,"result":null})", K::Parse},
        {200, std::string(300, '[') + std::string(300, ']'), K::Parse},
        {200, R"({"code":200,"result":{}})", K::Accepted},
        {200, good, K::Accepted},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadRenewResourceReply(c.status, c.body, "boot").kind, c.kind) << c.status << " " << c.body;

    // The name is the third argument handed back; the other members come from the result object.
    const RenewResourceInfo info = ReadRenewResourceReply(200, good, "boot").info;
    EXPECT_EQ(info.name, "boot");
    EXPECT_EQ(info.file_name, "boot.sdi");
    EXPECT_EQ(info.file_size, 1048576);
    EXPECT_EQ(info.file_md5, "ABC");
    EXPECT_EQ(info.url, "https://127.0.0.1/files/boot.sdi");
}

TEST(RenewResourceReply, MembersOfAnotherKindKeepTheirDefaults)
{
    struct Case {
        const char* result;
        int64_t size;
        const char* name;
        const char* url;
    };
    // A size counts only as an integer that fits int64_t. 12.5 gives 0, not 12, and 2^64-1 gives
    // 0, where a plain cast would give -1. The largest int64_t and a negative number pass
    // unchanged.
    const Case cases[] = {
        {R"({"file_name":"a.7z"})", 0, "a.7z", ""},  // no "url": accepted, empty
        {R"({"file_size":"12","file_name":7,"url":null})", 0, "", ""},
        {R"({"file_size":12.5})", 0, "", ""},
        {R"({"file_size":-5})", -5, "", ""},
        {R"({"file_size":18446744073709551615})", 0, "", ""},
        {R"({"file_size":9223372036854775807})", std::numeric_limits<int64_t>::max(), "", ""},
    };
    for (const Case& c : cases) {
        // The result is spliced in as raw text, so the large numbers reach the parser exactly as
        // written.
        const ResourceReply reply =
            ReadRenewResourceReply(200, std::string(R"({"code":200,"result":)") + c.result + "}", "n");
        // A member of the wrong kind costs only that member; the reply as a whole stays accepted.
        ASSERT_EQ(reply.kind, ResourceReplyKind::Accepted) << c.result;
        EXPECT_EQ(reply.info.file_size, c.size) << c.result;
        EXPECT_EQ(reply.info.file_name, c.name) << c.result;
        EXPECT_EQ(reply.info.url, c.url) << c.result;
        EXPECT_EQ(reply.info.file_md5, "") << c.result;
    }
}

}  // namespace
