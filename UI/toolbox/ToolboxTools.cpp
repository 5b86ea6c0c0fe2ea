/*
 * Turns the service's tool-list JSON into tool records, finds a tool's installed program through
 * the uninstall registry keys, and decides whether the toolbox folder and a downloaded file may be
 * used. Parsing is lenient: a missing or mistyped field becomes 0 or empty text, so callers judge
 * a reply by its status and tools. PrepareToolboxFolder keeps an existing folder only when its
 * access list, read back as text, passes OnlyAdministratorsWrite; otherwise it removes and
 * recreates it. The functions keep no state between calls; registry roots, folder reader and
 * signature check are passed in by the caller.
 */
#include "UI/toolbox/ToolboxTools.h"

#include <aclapi.h>
#include <sddl.h>
#include <shlwapi.h>
#include <softpub.h>
#include <wintrust.h>

#include <rapidjson/document.h>

#include <cstring>
#include <filesystem>

#include "app/FileUtil.h"
#include "base/JsonNesting.h"
#include "app/StringUtil.h"
#include "base/AdminFolder.h"
#include "base/Handles.h"
#include "app/Log.h"
#include "base/SubsystemLog.h"

namespace toolbox {

namespace {

using Value = rapidjson::Value;

// The value must be an object, since FindMember asserts that; callers check IsObject first. The
// pointer is into the document and lasts only as long as it does.
const Value* Member(const Value& object, const char* name)
{
    const auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

// An absent field, a text such as "3" and a fraction all give 0, so a caller cannot tell them from
// a real 0.
int32_t IntOf(const Value& object, const char* name)
{
    const Value* v = Member(object, name);
    if (!v) return 0;
    if (v->IsInt()) return v->GetInt();
    if (v->IsInt64()) return static_cast<int32_t>(v->GetInt64());
    if (v->IsUint()) return static_cast<int32_t>(v->GetUint());
    return 0;
}

// The length is passed along, so a text with an embedded null character is not cut short there.
std::string TextOf(const Value& object, const char* name)
{
    const Value* v = Member(object, name);
    return v && v->IsString() ? std::string(v->GetString(), v->GetStringLength()) : std::string();
}

bool IsDirectory(const std::wstring& path)
{
    return !path.empty() && PathIsDirectoryW(path.c_str());
}

// The parent folders are created with ordinary rights; only the last folder gets the restricted
// list. The error code is not looked at, because a missing parent makes the creation below fail.
// With refuse, a folder that turned up after PrepareToolboxFolder's removal is not to be taken
// over.
bool CreateToolboxFolder(const std::wstring& folder)
{
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), ec);
    return base::CreateRestrictedFolder(base::Subsystem::ui, folder, base::FolderAccess::adminsWriteAllRead,
                                        base::ExistingFolder::refuse);
}

bool IsLink(DWORD attributes)
{
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would
    // pass for a link.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Deletes a file, or a folder with all it holds, never following a link:
// a junction or symbolic link is removed itself and what it points at is
// left alone. Whoever could write the folder could have aimed a link at any
// folder of the system, which this elevated program would then empty.
bool RemoveTreeNotFollowingLinks(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        // Something already gone counts as removed; any other error, such as denied access, is a
        // failure.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    // Windows refuses to delete a read-only file or folder, so the attribute is cleared first. A
    // link is left as it is.
    if ((attributes & FILE_ATTRIBUTE_READONLY) && !IsLink(attributes))
        OV_WIN32_BOOL(ui, warn, path, SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY));
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return OV_WIN32_BOOL(ui, err, path, DeleteFileW(path.c_str()));
    if (!IsLink(attributes)) {
        WIN32_FIND_DATAW entry;
        // The handle closes at the end of this block, before RemoveDirectoryW; an open search
        // would keep the folder from going away.
        base::UniqueFindHandle find(FindFirstFileW((path + L"\\*").c_str(), &entry));
        if (find) {
            do {
                const std::wstring name = entry.cFileName;
                // The two dot entries name the folder itself and its parent, so following them
                // would recurse without end or leave the tree. The result of a child is not
                // needed: whatever remains makes RemoveDirectoryW fail, since it takes only empty
                // folders.
                if (name != L"." && name != L"..") RemoveTreeNotFollowingLinks(path + L"\\" + name);
            } while (FindNextFileW(find.get(), &entry));
        }
    }
    // A folder link goes as a folder: only the link itself.
    return OV_WIN32_BOOL(ui, err, path, RemoveDirectoryW(path.c_str()));
}

bool SidIs(PSID sid, WELL_KNOWN_SID_TYPE type)
{
    return IsWellKnownSid(sid, type) != FALSE;
}

}  // namespace

// Fills in as much as the body allows and never reports an error itself: each early return hands
// back what was read so far, always with the HTTP status. The code field is stored but not judged
// here.
ToolListReply ParseToolListReply(int32_t httpStatus, const std::string& body)
{
    ToolListReply reply;
    reply.httpStatus = httpStatus;
    // The nesting is checked before parsing because the parser recurses for each level, and a
    // deeply nested body could exhaust the stack.
    if (httpStatus != 200 || !JsonNestingWithin(body)) return reply;
    rapidjson::Document doc;
    doc.Parse(body.c_str(), body.size());
    if (doc.HasParseError() || !doc.IsObject()) return reply;
    // The code exactly: narrowed, 4294967496 would read as 200.
    if (const Value* code = Member(doc, "code"); code && code->IsInt()) reply.code = code->GetInt();
    reply.msg = TextOf(doc, "msg");
    const Value* result = Member(doc, "result");
    if (!result || !result->IsObject()) return reply;
    if (const Value* types = Member(*result, "types"); types && types->IsArray()) {
        for (const Value& e : types->GetArray()) {
            // Entries that are not objects are dropped, as the field readers need an object; the
            // rest of the array is still used.
            if (!e.IsObject()) continue;
            reply.types.push_back({IntOf(e, "id"), TextOf(e, "name"), IntOf(e, "module"), IntOf(e, "order")});
        }
    }
    if (const Value* tools = Member(*result, "tools"); tools && tools->IsArray()) {
        for (const Value& e : tools->GetArray()) {
            if (!e.IsObject()) continue;
            ToolInfo t;
            t.id = IntOf(e, "id");
            t.tool_name = TextOf(e, "tool_name");
            t.tool_type = IntOf(e, "tool_type");
            t.logo_url = TextOf(e, "logo_url");
            t.click_type = IntOf(e, "click_type");
            t.click_url = TextOf(e, "click_url");
            t.is_recommend = IntOf(e, "is_recommend");
            t.description = TextOf(e, "description");
            t.order = IntOf(e, "order");
            t.config = TextOf(e, "config");
            // Tools stay in the sequence received; their order field is stored, not sorted by.
            reply.tools.push_back(std::move(t));
        }
    }
    return reply;
}

// Keeps the list's sequence, which decides the card each tool gets in FillTopCards.
std::vector<ToolInfo> RecommendedTools(const std::vector<ToolInfo>& tools)
{
    std::vector<ToolInfo> recommended;
    for (const ToolInfo& t : tools)
        if (t.is_recommend == 1) recommended.push_back(t);
    return recommended;
}

// A tool named Zip with id 7 gives "Zip7". The id must be the same for every click on a tool,
// since the scheduler refuses a second task by comparing it.
std::string ToolTaskId(const ToolInfo& tool)
{
    return tool.tool_name + std::to_string(tool.id);
}

// The hash gives a name of fixed length with no character of the address in it. The same address
// leads back to the same file, which is how a stored tool is found again; a changed address means
// a new file.
std::wstring ToolFileName(const std::string& clickUrl)
{
    return Utf8ToWide(Md5HexOfBytes(clickUrl)) + L".exe";
}

// Looks at the last path component only and ignores case: "C:\App\Tool.EXE" passes, while
// "C:\App\tool.exe,0" fails because its extension reads ".exe,0". A bare ".exe" is a name without
// an extension and fails too.
bool HasExeExtension(const std::wstring& path)
{
    const size_t sep = path.find_last_of(L"\\/");
    std::wstring component = sep == std::wstring::npos ? path : path.substr(sep + 1);
    // A colon in the last component starts a stream name, so "tool.exe:x" is judged as "tool.exe".
    // A drive letter normally lies before the last separator and is not affected; "C:tool.exe" is
    // cut to "C" and fails.
    const size_t colon = component.find(L':');
    if (colon != std::wstring::npos) component.resize(colon);
    if (component == L"." || component == L"..") return false;
    const size_t dot = component.find_last_of(L'.');
    if (dot == std::wstring::npos || dot == 0) return false;
    return CompareStringOrdinal(component.c_str() + dot, -1, L".exe", -1, TRUE) == CSTR_EQUAL;
}

// The sequence matters, as FindInstalledTool takes the first match. The 32-bit programs' key is
// spelled out as WOW6432Node because every key is opened in the 64-bit view.
std::vector<UninstallRoot> DefaultUninstallRoots(HKEY localMachine, HKEY currentUser)
{
    return {{localMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall", false},
            {currentUser, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall", true},
            {localMachine, L"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall", false}};
}

// The tool's config is the name of its subkey under each root. A root counts only if its
// DisplayIcon names an .exe that exists; otherwise the search goes on with the next root. The
// result also tells whether the match came from the current user's root.
InstalledTool FindInstalledTool(const std::string& config, const std::vector<UninstallRoot>& roots)
{
    const std::wstring name = Utf8ToWide(config);
    for (const UninstallRoot& r : roots) {
        const std::wstring path = r.path + L"\\" + name;
        base::UniqueRegKey key;
        const LSTATUS opened = RegOpenKeyExW(r.root, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, key.put());
        if (opened != ERROR_SUCCESS) {
            // A missing key is a tool that is not installed there.
            if (opened != ERROR_FILE_NOT_FOUND) OV_LOG_WIN32_CODE(ui, warn, "RegOpenKeyExW", path, opened);
            continue;
        }
        DWORD type = 0, bytes = 0;
        std::wstring icon;
        if (RegQueryValueExW(key.get(), L"DisplayIcon", nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
            (type == REG_SZ || type == REG_EXPAND_SZ) && bytes >= sizeof(wchar_t)) {
            // Registry text need not end in a null, so one more character is reserved: 10 bytes
            // give 6 characters, the last staying zero. If the value has grown since its size was
            // read, the second query fails and the icon stays empty.
            std::wstring buffer(bytes / sizeof(wchar_t) + 1, L'\0');
            DWORD size = bytes;
            if (RegQueryValueExW(key.get(), L"DisplayIcon", nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                                 &size) == ERROR_SUCCESS) {
                // Cuts the text at its first null, dropping the stored terminator and the reserved
                // character.
                buffer.resize(wcsnlen(buffer.c_str(), buffer.size()));
                icon = buffer;
                if (type == REG_EXPAND_SZ) {
                    wchar_t expanded[MAX_PATH * 2] = {};
                    const DWORD n = ExpandEnvironmentStringsW(icon.c_str(), expanded, MAX_PATH * 2);
                    // The count includes the terminating null, so up to 519 characters fit. A
                    // longer result is not taken and the unexpanded text remains, to be tested as
                    // it stands.
                    if (n > 0 && n <= MAX_PATH * 2) icon = expanded;
                }
            }
        }
        if (!icon.empty() && HasExeExtension(icon) && PathExistsNoRedirect(icon)) return {icon, r.currentUser};
    }
    return {};
}

base::UniqueLocalMemory<PSECURITY_DESCRIPTOR> NewToolboxFolderSecurityDescriptor()
{
    return base::FolderSecurityDescriptor(base::Subsystem::ui, base::FolderAccess::adminsWriteAllRead);
}

// Passes only if each allowing entry with a writing right belongs to the system account or the
// administrators group. Users with read and execute, 0x1200A9, pass because no writing bit is set;
// an entry for them with FILE_WRITE_DATA fails. A list without entries passes, since it grants
// nothing to anyone.
bool OnlyAdministratorsWrite(PSECURITY_DESCRIPTOR descriptor)
{
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    if (!descriptor || !GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted)) return false;
    if (!present || !dacl) return false;  // no list: everyone has full access
    // On a folder the first two bits mean adding files and subfolders. WRITE_DAC and WRITE_OWNER
    // count as writing because their holder can grant himself the rest, and DELETE because the
    // folder could be replaced.
    constexpr DWORD kWriting = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
        FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) return false;
        const auto* header = static_cast<ACE_HEADER*>(ace);
        // A denying entry can only take rights away, so it needs no check of whom it names.
        if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE)
            return false;  // object or callback entries: not ours, judged unsafe
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        // The SID is stored inside the entry itself, beginning at SidStart, so the address of that
        // field is the SID.
        PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        if ((allowed->Mask & kWriting) && !SidIs(sid, WinLocalSystemSid) && !SidIs(sid, WinBuiltinAdministratorsSid))
            return false;
    }
    return true;
}

// Reads only the access list, as SDDL text that PrepareToolboxFolder converts back. On failure the
// output text is left untouched.
bool ReadFolderSecurity(const std::wstring& folder, std::wstring& sddl)
{
    base::UniqueLocalMemory<PSECURITY_DESCRIPTOR> descriptor;
    const DWORD read = GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                             nullptr, nullptr, nullptr, descriptor.put());
    if (read != ERROR_SUCCESS) {
        OV_LOG_WIN32_CODE(ui, err, "GetNamedSecurityInfoW", folder, read);
        return false;
    }
    base::UniqueLocalMemory<LPWSTR> text;
    const bool ok =
        OV_WIN32_BOOL(ui, err, folder,
                      ConvertSecurityDescriptorToStringSecurityDescriptorW(
                          descriptor.get(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION, text.put(), nullptr));
    if (ok) sddl = text.get();
    return ok;
}

// True means the folder exists and was either approved as found or newly created. It has to
// succeed before anything is stored in the folder.
bool PrepareToolboxFolder(const std::wstring& folder, const FolderSecurityReader& readBack)
{
    if (folder.empty()) return false;
    // The program's temporary folder as a link would put the toolbox folder
    // (and what is emptied as that) wherever its maker chose.
    const size_t sep = folder.find_last_of(L"\\/");
    if (sep != std::wstring::npos && IsLink(GetFileAttributesW(folder.substr(0, sep).c_str()))) {
        OV_LOG_ERROR(L"工具箱目录的上级目录是链接: {}", folder);
        return false;
    }
    // A link in the folder's place names a folder of someone's choosing: it
    // is never used (nor its target emptied), only removed below.
    const bool link = IsLink(GetFileAttributesW(folder.c_str()));
    // The link is tested on its own because one that points at a file is not a directory, yet must
    // be removed all the same.
    if (IsDirectory(folder) || link) {
        std::wstring sddl;
        // Stays false when there is no reader, when reading fails or when the text does not
        // convert, so a folder that cannot be judged is replaced.
        bool safe = false;
        if (!link && readBack && readBack(folder, sddl)) {
            base::UniqueLocalMemory<PSECURITY_DESCRIPTOR> descriptor;
            if (OV_WIN32_BOOL(ui, err, folder,
                              ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                                   descriptor.put(), nullptr)))
                safe = OnlyAdministratorsWrite(descriptor.get());
        }
        if (safe) return true;
        // Anyone could have planted a file in it: nothing in it is kept.
        if (!RemoveTreeNotFollowingLinks(folder) || GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES) {
            OV_LOG_ERROR(L"工具箱目录无法清空: {}", folder);
            return false;
        }
    }
    return CreateToolboxFolder(folder);
}

// Accepts a file only when the verification returns success. No window is shown, and the whole
// certificate chain is checked for revocation.
bool VerifyAuthenticode(const std::wstring& file)
{
    WINTRUST_FILE_INFO info{};
    info.cbStruct = sizeof(info);
    info.pcwszFilePath = file.c_str();
    WINTRUST_DATA data{};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &info;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    // The verify call leaves state data behind that this second call releases. It is needed after
    // a failure as well, and the answer is the status saved from the first call.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return status == ERROR_SUCCESS;
}

bool UrlHasScheme(const std::string& url, const char* scheme)
{
    const size_t n = strlen(scheme);
    if (url.size() <= n + 3 || url.compare(n, 3, "://") != 0) return false;
    for (size_t i = 0; i < n; ++i)
        if (tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    return true;
}

// With https the file itself is not examined. With http the check must exist and accept the file,
// so a missing check refuses; every other scheme is refused.
bool MayRunDownloadedTool(const std::string& clickUrl, const std::wstring& file, const TrustCheck& trust)
{
    if (UrlHasScheme(clickUrl, "https")) return true;
    if (UrlHasScheme(clickUrl, "http")) return trust && trust(file);
    return false;
}

}  // namespace toolbox
