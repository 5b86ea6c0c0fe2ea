// The toolbox page's worker side: the tool list reply, the names made from
// a tool, installed tools under scratch uninstall roots, the toolbox
// folder's access list (read back through its seam, since Wine keeps no
// lists on files) and the rule that decides whether a downloaded tool runs.
#include <gtest/gtest.h>
#include <windows.h>
#include <sddl.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/Handles.h"
#include "base/TextEscape.h"
#include "tests/fakes/TestScratch.h"
#include "UI/toolbox/ToolboxTools.h"

namespace {

using namespace toolbox;

// Exercises the toolbox's worker functions with tables of inputs and expected results: a server
// reply is read into tool records, names and installed paths are derived from those, the download
// folder is prepared, and the run rule is applied. Each test builds its own scratch folders and
// registry keys, so the tests share no state and can run in any order. Where the outcome hangs on
// an access list or a signature, the test passes in a callable that gives a chosen answer and
// often counts how often it was asked.
TEST(ToolList, RepliesAreReadInOrderWithMissingMembersEmpty)
{
    // The order members run against the position in the arrays (types 5 then 1, tools 9 then 1),
    // so a reader that sorted by them would swap the entries checked below. The third tool has a
    // string for its id, a number for its name and a fraction for its click_type.
    const std::string body = R"({"code":200,"msg":"ok","result":{
        "types":[{"id":9,"name":"装机必备","module":1,"order":5},{"id":3,"name":"效率提升","order":1}],
        "tools":[
          {"id":12,"tool_name":"Foo","tool_type":9,"logo_url":"https://127.0.0.1/a.png","click_type":2,
           "click_url":"https://127.0.0.1/foo.exe","is_recommend":1,"description":"装机","order":9,"config":"FooApp"},
          {"id":13,"tool_name":"Bar","order":1},
          {"id":"14","tool_name":7,"click_type":2.5}
        ]}})";
    const ToolListReply r = ParseToolListReply(200, body);
    EXPECT_EQ(r.httpStatus, 200);
    EXPECT_EQ(r.code, 200);
    EXPECT_EQ(r.msg, "ok");
    // ASSERT, not EXPECT: with fewer entries the indexing below would read past the end of the
    // vector.
    ASSERT_EQ(r.types.size(), 2u);
    EXPECT_EQ(r.types[0].id, 9);
    EXPECT_EQ(r.types[0].name, "装机必备");
    EXPECT_EQ(r.types[1].id, 3);
    EXPECT_EQ(r.types[1].module, 0);
    ASSERT_EQ(r.tools.size(), 3u);
    EXPECT_EQ(r.tools[0].id, 12);
    EXPECT_EQ(r.tools[0].click_type, 2);
    EXPECT_EQ(r.tools[0].config, "FooApp");
    // The second tool lacks click_type: 0, not the first tool's 2 (which
    // would run it as an installer); its texts are empty.
    EXPECT_EQ(r.tools[1].id, 13);
    EXPECT_EQ(r.tools[1].click_type, 0);
    EXPECT_EQ(r.tools[1].tool_type, 0);
    EXPECT_EQ(r.tools[1].logo_url, "");
    EXPECT_EQ(r.tools[1].description, "");
    // Members of another type read as missing.
    EXPECT_EQ(r.tools[2].id, 0);
    EXPECT_EQ(r.tools[2].tool_name, "");
    EXPECT_EQ(r.tools[2].click_type, 0);

    // Each row must give empty lists. The first reuses the good body, so the status alone makes it
    // fail. The last opens 100000 arrays and closes none; a parser that recursed once per level
    // without a limit could run out of stack there instead of returning.
    const struct {
        const char* what;
        int status;
        std::string body;
    } empty[] = {
        {"status 500", 500, body},
        {"no JSON", 200, "<html>"},
        {"an array", 200, "[1,2]"},
        {"result a string", 200, R"({"code":200,"result":"tools"})"},
        {"result a number", 200, R"({"code":200,"result":5})"},
        {"tools not an array", 200, R"({"result":{"tools":{"id":1}}})"},
        {"nested without end", 200, "{\"result\":" + std::string(100000, '[')},
    };
    for (const auto& c : empty) {
        SCOPED_TRACE(c.what);
        const ToolListReply e = ParseToolListReply(c.status, c.body);
        // The status is handed on even when the body is of no use, so a caller can still tell a
        // failed request from a bad reply.
        EXPECT_EQ(e.httpStatus, c.status);
        EXPECT_TRUE(e.tools.empty());
        EXPECT_TRUE(e.types.empty());
    }
    // A code that is no exact 32-bit number reads as missing, never as 200.
    for (const char* code : {"4294967496", "-4294967096", "200.5"})
        EXPECT_EQ(ParseToolListReply(200, std::string(R"({"code":)") + code + "}").code, 0) << code;
}

TEST(ToolList, NamesMadeFromATool)
{
    ToolInfo foo;
    foo.tool_name = "Foo";
    foo.id = 12;
    EXPECT_EQ(ToolTaskId(foo), "Foo12");
    // MD5 of "abc", upper case.
    EXPECT_EQ(ToolFileName("abc"), L"900150983CD24FB0D6963F7D28E17F72.exe");
    // One sample of each of the five markup characters. The ampersands that the escapes bring in
    // must not be escaped a second time, which would turn &lt; into &amp;lt;.
    EXPECT_EQ(base::EscapeMarkup(L"A<B & \"C\" 'D'>"), L"A&lt;B &amp; &quot;C&quot; &apos;D&apos;&gt;");

    std::vector<ToolInfo> tools(6);
    for (int i = 0; i < 6; ++i) {
        tools[i].id = i;
        // By index the flags are 1, 1, 0, 1, 2, 1. The expected ids 0, 1, 3, 5 show that exactly 1
        // counts as recommended, that 2 does not, and that the list keeps its order.
        tools[i].is_recommend = i == 2 ? 0 : (i == 4 ? 2 : 1);
    }
    std::vector<int> ids;
    for (const ToolInfo& t : RecommendedTools(tools)) ids.push_back(t.id);
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 3, 5}));
}

TEST(InstalledTools, OnlyAnExistingExeCountsAndTheFirstRootWins)
{
    // The extension is compared without regard to case and belongs to the last path part: a dot in
    // a folder name (a.exe\foo) does not count, and a bare .exe has no name before it. A trailing
    // icon index or closing quote means that the text no longer ends in the extension.
    const struct {
        const wchar_t* path;
        bool exe;
    } names[] = {
        {L"C:\\Tools\\foo.exe", true},      {L"C:\\Tools\\FOO.EXE", true}, {L"C:\\Tools\\foo.exe,0", false},
        {L"C:\\Tools\\foo.ico", false},     {L"C:\\a.exe\\foo", false},    {L"C:\\Tools\\.exe", false},
        {L"C:\\Tools\\..", false},          {L"foo.exe:stream", true},     {L"C:\\x\\a.b.exe", true},
        {L"\"C:\\Tools\\foo.exe\"", false}, {L"C:/Tools/foo.exe", true},   {L"", false},
    };
    for (const auto& n : names)
        EXPECT_EQ(HasExeExtension(n.path), n.exe) << testing::PrintToString(std::wstring(n.path));

    ov_test::ScratchDir files(L"tools");
    const std::wstring upper = files.Join(L"TOOL64.EXE"), wow = files.Join(L"tool32.exe"),
                       user = files.Join(L"user.exe");
    // gone.exe is never written, so the Gone case below names a missing file. tool.ico does exist,
    // so in the Icon case it is the extension that rules it out and not a missing file.
    for (const std::wstring& f : {upper, wow, user, files.Join(L"tool.ico")})
        ASSERT_TRUE(ov_test::WriteFileBytes(f, "MZ"));
    ov_test::ScratchRegistryKey lm(L"lm"), cu(L"cu");
    // The two scratch keys take the place of the machine's and the user's hives. The order of the
    // roots is the order of the search: the cases expect roots[1] to be the user's and roots[0]
    // and roots[2] to be the machine's.
    const std::vector<UninstallRoot> roots = DefaultUninstallRoots(lm.Handle(), cu.Handle());
    // Writes DisplayIcon under root.path\config. RegCreateKeyExW opens a key that is already
    // there, so calls may repeat. A failed ASSERT leaves just this lambda, and the test goes on.
    auto setIcon = [](const UninstallRoot& root, const std::wstring& config, const std::wstring& icon,
                      DWORD type = REG_SZ) {
        base::UniqueRegKey key;
        ASSERT_EQ(RegCreateKeyExW(root.root, (root.path + L"\\" + config).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, key.put(), nullptr),
                  ERROR_SUCCESS);
        // The size is in bytes and includes the closing zero, as the registry expects for strings:
        // a path of 10 characters is stored as 22 bytes.
        RegSetValueExW(key.get(), L"DisplayIcon", 0, type, reinterpret_cast<const BYTE*>(icon.c_str()),
                       static_cast<DWORD>((icon.size() + 1) * sizeof(wchar_t)));
    };
    // Both views: the 64-bit key's value wins.
    setIcon(roots[0], L"Both", upper);
    setIcon(roots[2], L"Both", wow);
    // An icon index or an icon file in the first key: the search goes on.
    setIcon(roots[0], L"Indexed", upper + L",0");
    setIcon(roots[2], L"Indexed", wow);
    setIcon(roots[0], L"Icon", files.Join(L"tool.ico"));
    setIcon(roots[0], L"Gone", files.Join(L"gone.exe"));
    setIcon(roots[1], L"User", user);
    // The bytes are those of a path that exists and would be accepted as REG_SZ, so only the
    // value's type can make this lookup come back empty.
    setIcon(roots[0], L"Binary", upper, REG_BINARY);

    const struct {
        const char* config;
        std::wstring path;
        bool currentUser;
    } cases[] = {
        {"Both", upper, false}, {"Indexed", wow, false}, {"Icon", L"", false},    {"Gone", L"", false},
        {"User", user, true},   {"Binary", L"", false},  {"Missing", L"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        const InstalledTool found = FindInstalledTool(c.config, roots);
        EXPECT_EQ(found.path, c.path);
        EXPECT_EQ(found.currentUser, c.currentUser);
    }
}

TEST(ToolboxFolder, OnlySystemAndAdministratorsMayWrite)
{
    const auto owner = NewToolboxFolderSecurityDescriptor();
    // made, and the dacl read from it further down, point into memory that owner holds. They stay
    // valid until the end of the test and must not be freed separately.
    PSECURITY_DESCRIPTOR made = owner.get();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(OnlyAdministratorsWrite(made));
    // Everyone may read and run what is there.
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(made, &present, &dacl, &defaulted));
    // Starts as false, so a list with no entry for Everyone fails the check as well.
    bool everyoneReads = false;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, &ace));
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        // SidStart is the first part of a SID stored inside the entry itself, so its address
        // serves as the SID. The read mask is several bits and is compared as a whole, since a
        // non-zero test would pass with just one of them set.
        if (IsWellKnownSid(&allowed->SidStart, WinWorldSid))
            everyoneReads = (allowed->Mask & FILE_GENERIC_READ) == FILE_GENERIC_READ &&
                !(allowed->Mask & (FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE | WRITE_DAC));
    }
    EXPECT_TRUE(everyoneReads);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(made, &control, &revision));
    // A protected list takes no inheritable entries from its parent. Without the flag, rights
    // granted on the parent folder could be added to the entries built here.
    EXPECT_TRUE(control & SE_DACL_PROTECTED);

    // The letters are standard SDDL: SY is the system, BA administrators, BU users, AU
    // authenticated users and WD everyone. OICI passes an entry on to files and folders below. The
    // last row shows that an entry refusing Everyone full access is not mistaken for one that
    // grants it.
    const struct {
        const wchar_t* sddl;
        bool safe;
    } lists[] = {
        {L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;WD)", true},
        {L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", true},
        {L"D:(A;OICI;FA;;;BA)(A;OICI;FW;;;BU)", false},
        {L"D:(A;OICI;GA;;;WD)", false},
        {L"D:(A;OICI;0x00000002;;;AU)", false},  // add a file
        {L"D:(D;OICI;FA;;;WD)(A;OICI;FA;;;SY)", true},
    };
    for (const auto& l : lists) {
        base::UniqueLocalMemory<PSECURITY_DESCRIPTOR> sd;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(l.sddl, SDDL_REVISION_1, sd.put(), nullptr));
        EXPECT_EQ(OnlyAdministratorsWrite(sd.get()), l.safe) << testing::PrintToString(std::wstring(l.sddl));
    }
    // A descriptor without a list lets everyone in.
    SECURITY_DESCRIPTOR open{};
    ASSERT_TRUE(InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION));
    // A list that is present but null grants full access to everyone, unlike an empty list, which
    // grants nobody anything. The answer must therefore be false here even though there are no
    // entries to look at.
    ASSERT_TRUE(SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE));
    EXPECT_FALSE(OnlyAdministratorsWrite(&open));
    EXPECT_FALSE(OnlyAdministratorsWrite(nullptr));
}

TEST(ToolboxFolder, AFolderOthersMayWriteIsEmptiedAndMadeAnew)
{
    ov_test::ScratchDir temp(L"toolbox");
    const std::wstring folder = temp.Join(L"OVSysRefitTeluroLy\\toolbox");
    // The name is the one ToolFileName gives for "abc", so this file sits just where a download
    // would be stored.
    const std::wstring planted = folder + L"\\900150983CD24FB0D6963F7D28E17F72.exe";
    // kept says whether the files already in the folder survive. That happens when the list can be
    // read and lets nobody but administrators and the system write; a failed read or text that is
    // no list counts like a bad list.
    const struct {
        const char* what;
        bool readable;
        const wchar_t* sddl;
        bool kept;
    } cases[] = {
        {"ours", true, L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;WD)", true},
        {"users may write", true, L"D:(A;OICI;FA;;;BA)(A;OICI;FA;;;BU)", false},
        {"not readable", false, L"", false},
        {"not a list", true, L"garbage", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the parent too, so that each case starts with both levels missing and nothing
        // left over from the case before.
        ov_test::RemoveTree(temp.Join(L"OVSysRefitTeluroLy"));
        int reads = 0;
        const FolderSecurityReader reader = [&](const std::wstring& f, std::wstring& sddl) {
            EXPECT_EQ(f, folder);
            ++reads;
            sddl = c.sddl;
            return c.readable;
        };
        // Missing, with its parents: made without asking.
        ASSERT_TRUE(PrepareToolboxFolder(folder, reader));
        EXPECT_TRUE(ov_test::DirExists(folder));
        EXPECT_EQ(reads, 0);
        ASSERT_TRUE(ov_test::WriteFileBytes(planted, "MZ planted"));
        // Also deeper down, read-only.
        const std::wstring deeper = folder + L"\\sub\\inner.exe";
        ASSERT_TRUE(CreateDirectoryW((folder + L"\\sub").c_str(), nullptr));
        ASSERT_TRUE(ov_test::WriteFileBytes(deeper, "MZ planted"));
        // DeleteFileW refuses a read-only file, so emptying the folder works only if the attribute
        // is cleared first, at every depth.
        ASSERT_TRUE(SetFileAttributesW(deeper.c_str(), FILE_ATTRIBUTE_READONLY));
        // Now the folder exists, so the reader is asked once and its answer decides between
        // keeping the files and starting over.
        ASSERT_TRUE(PrepareToolboxFolder(folder, reader));
        EXPECT_EQ(reads, 1);
        EXPECT_TRUE(ov_test::DirExists(folder));
        EXPECT_EQ(ov_test::FileExists(planted), c.kept);
        EXPECT_EQ(ov_test::FileExists(deeper), c.kept);
        // In the kept case the file is still read-only and could stop the clean-up of the next
        // round. In the other cases it is gone, and the failed call does no harm.
        SetFileAttributesW(deeper.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    EXPECT_FALSE(PrepareToolboxFolder(L"", {}));
}

// A junction (a folder link any user can make) at `link`, naming `target`.
bool MakeJunction(const std::wstring& link, const std::wstring& target)
{
    // A junction is a directory that carries reparse data, so the directory comes first. This
    // fails if something already has that name.
    if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
    // Backup semantics are needed to open a directory at all. The reparse flag opens the directory
    // itself and not what it may point to.
    base::UniqueFileHandle folder(CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!folder) return false;
    const std::wstring substitute = L"\\??\\" + target;
    const USHORT substituteBytes = static_cast<USHORT>(substitute.size() * sizeof(wchar_t));
    const USHORT printBytes = static_cast<USHORT>(target.size() * sizeof(wchar_t));
    // The mount-point reparse data: tag, length, reserved, four offsets and
    // lengths, then both names, each ended by a zero.
    std::vector<BYTE> data(16 + substituteBytes + printBytes + 2 * sizeof(wchar_t));
    auto put16 = [&](size_t at, USHORT v) { memcpy(&data[at], &v, sizeof v); };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    memcpy(&data[0], &tag, sizeof tag);
    // The length leaves out the 8-byte header: 36 for the 44 bytes above.
    put16(4, static_cast<USHORT>(data.size() - 8));
    put16(8, 0);
    put16(10, substituteBytes);
    // Offsets count from the start of the names at byte 16. The print name follows the substitute
    // and its closing zero, at 16 + 2 = 18 in the same example, which is byte 34 of the buffer.
    put16(12, static_cast<USHORT>(substituteBytes + sizeof(wchar_t)));
    put16(14, printBytes);
    memcpy(&data[16], substitute.data(), substituteBytes);
    memcpy(&data[16 + substituteBytes + sizeof(wchar_t)], target.data(), printBytes);
    DWORD returned = 0;
    return DeviceIoControl(folder.get(), FSCTL_SET_REPARSE_POINT, data.data(), static_cast<DWORD>(data.size()), nullptr,
                           0, &returned, nullptr) != FALSE;
}

// Links (which anyone who can write the temporary folder can make) are
// removed themselves, never followed: the folder they name keeps its files.
TEST(ToolboxFolder, LinksAreRemovedNeverFollowed)
{
    ov_test::ScratchDir temp(L"toolbox"), victim(L"victim");
    const std::wstring kept = victim.Join(L"system.dll");
    ASSERT_TRUE(ov_test::WriteFileBytes(kept, "MZ"));
    const std::wstring product = temp.Join(L"OVSysRefitTeluroLy"), folder = product + L"\\toolbox";
    ASSERT_TRUE(CreateDirectoryW(product.c_str(), nullptr));
    auto isLink = [](const std::wstring& path) {
        const DWORD a = GetFileAttributesW(path.c_str());
        // INVALID_FILE_ATTRIBUTES has all bits set, the reparse bit among them, so without the
        // first test a missing path would pass for a link.
        return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
    };
    // This also creates the link used by the first part of the test. Where the system cannot make
    // junctions the test is skipped and not failed.
    if (!MakeJunction(folder, victim.Path()) || !isLink(folder))
        GTEST_SKIP() << "no junctions here: " << GetLastError();
    auto reader = [](const wchar_t* list) {
        return FolderSecurityReader([list](const std::wstring&, std::wstring& sddl) {
            sddl = list;
            return true;
        });
    };
    const FolderSecurityReader ours = reader(L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;WD)");
    const FolderSecurityReader foreign = reader(L"D:(A;OICI;FA;;;BA)(A;OICI;FA;;;BU)");

    // In the folder's place: not used, whatever list its target has.
    ASSERT_TRUE(PrepareToolboxFolder(folder, ours));
    EXPECT_TRUE(ov_test::FileExists(kept));
    EXPECT_FALSE(isLink(folder));
    EXPECT_TRUE(ov_test::DirExists(folder));
    // Inside a folder others may write.
    const std::wstring inner = folder + L"\\inner";
    ASSERT_TRUE(MakeJunction(inner, victim.Path()));
    ASSERT_TRUE(PrepareToolboxFolder(folder, foreign));
    EXPECT_TRUE(ov_test::FileExists(kept));
    // The attributes are those of the link itself, so an invalid result means that the link is
    // gone, while the file behind it was found just above.
    EXPECT_EQ(GetFileAttributesW(inner.c_str()), INVALID_FILE_ATTRIBUTES);
    // The temporary folder itself a link: nothing is made or emptied there.
    ov_test::RemoveTree(product);
    // With product linked to victim, the path of folder leads to this toolbox folder. Its tool.exe
    // would be lost if the link were followed while emptying.
    ASSERT_TRUE(CreateDirectoryW(victim.Join(L"toolbox").c_str(), nullptr));
    ASSERT_TRUE(ov_test::WriteFileBytes(victim.Join(L"toolbox\\tool.exe"), "MZ"));
    ASSERT_TRUE(MakeJunction(product, victim.Path()));
    EXPECT_FALSE(PrepareToolboxFolder(folder, foreign));
    EXPECT_TRUE(ov_test::FileExists(victim.Join(L"toolbox\\tool.exe")));
    // RemoveDirectoryW takes away a junction without touching its target, but fails on a real
    // folder that has content. Success here also shows that product was left as a link.
    EXPECT_TRUE(RemoveDirectoryW(product.c_str()));
    EXPECT_TRUE(ov_test::FileExists(kept));
}

TEST(DownloadedTools, PlainHttpRunsOnlyWithAVerifiedSignature)
{
    // https runs without asking for a signature, http asks once and follows the answer, and other
    // schemes are refused without asking even where the file counts as signed. The httpx row shows
    // that the scheme is compared as a whole and not by its first letters.
    const struct {
        const char* url;
        bool signedFile;
        bool runs;
        int checks;
    } cases[] = {
        {"https://127.0.0.1/tool.exe", false, true, 0},
        {"HTTPS://127.0.0.1/tool.exe", false, true, 0},
        {"http://127.0.0.1/tool.exe", false, false, 1},
        {"http://127.0.0.1/tool.exe", true, true, 1},
        {"Http://127.0.0.1/tool.exe", true, true, 1},
        {"ftp://127.0.0.1/tool.exe", true, false, 0},
        {"file:///C:/tool.exe", true, false, 0},
        {"httpx://127.0.0.1/tool.exe", true, false, 0},
        {"", true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        int checks = 0;
        const TrustCheck trust = [&](const std::wstring& file) {
            ++checks;
            EXPECT_EQ(file, L"C:\\t\\x.exe");
            return c.signedFile;
        };
        EXPECT_EQ(MayRunDownloadedTool(c.url, L"C:\\t\\x.exe", trust), c.runs);
        EXPECT_EQ(checks, c.checks);
    }
    // With no check supplied nothing can vouch for the file, so plain http is refused.
    EXPECT_FALSE(MayRunDownloadedTool("http://127.0.0.1/tool.exe", L"C:\\t\\x.exe", {}));
    // A file without a signature does not verify.
    ov_test::ScratchDir dir(L"trust");
    ASSERT_TRUE(ov_test::WriteFileBytes(dir.Join(L"plain.exe"), "MZ not signed"));
    EXPECT_FALSE(VerifyAuthenticode(dir.Join(L"plain.exe")));
}

}  // namespace
