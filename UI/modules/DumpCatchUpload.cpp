// winsock2.h must come before windows.h, and curl's headers pull it in.
#include <winsock2.h>

#include "UI/modules/DumpCatchUpload.h"

#include "UI/modules/AccountModule.h"
#include "net/CurlHttpPost.h"
#include "net/QueryEncoding.h"
#include "app/ServiceSettings.h"
#include "app/StringUtil.h"
#include "app/WindowsVersion.h"
#include "kit/host/ModalDialogHook.h"

#include <cstdio>

namespace {

// Null becomes an empty string here, since a std::wstring must not be built from a null pointer.
std::string Utf8Of(const wchar_t* text)
{
    return text ? WideToUtf8(std::wstring(text)) : std::string();
}

}  // namespace

// Numbers are zero-padded to eight hex digits: code 0xC0000005 gives "ExceptionCode:0xc0000005"
// and flags 0 gives "ExceptionFlags:0x00000000".
std::string FormatExceptionText(DWORD code, DWORD flags, const std::string& systemName, const void* address,
                                DWORD parameterCount)
{
    char line[1024];
    const int size = std::snprintf(line, sizeof line,
                                   "ExceptionCode:0x%08lx,ExceptionFlags:0x%08lx,SysName:%s,ExceptionAddress:0x%p,"
                                   "NumberParameters:0x%08lx\n\n\n",
                                   static_cast<unsigned long>(code), static_cast<unsigned long>(flags),
                                   systemName.c_str(), address, static_cast<unsigned long>(parameterCount));
    // snprintf returns the length the whole line needs, so 1024 or more means it was cut; a cut
    // line is dropped, not sent in part.
    if (size < 0 || static_cast<size_t>(size) >= sizeof line) return {};
    return std::string(line, static_cast<size_t>(size));
}

CBLLDumpCatchUpload::CBLLDumpCatchUpload() = default;

CBLLDumpCatchUpload::~CBLLDumpCatchUpload() = default;

void CBLLDumpCatchUpload::SetInfo(const char* vform, const char* uid, const char* mcode)
{
    fields_["vform"] = vform ? vform : "";
    fields_["uid"] = uid ? uid : "";
    fields_["mcode"] = mcode ? mcode : "";
}

// Assigning "exception" first clears the text of an earlier call before the exception line is
// appended. The map is sorted, so the form runs exception, mcode, uid, vform.
std::string CBLLDumpCatchUpload::BuildForm(EXCEPTION_POINTERS* pointers, const char* text)
{
    fields_["exception"] = AnsiToUtf8(text ? text : "");
    CAccountModule* account = CAccountModule::Instance();
    IAccountDeviceInfo* device = account->GetDeviceInfo();
    IAccountUser* user = account->GetUser();
    // Without a device or user object the field is sent empty, even if SetInfo had stored a value.
    fields_["vform"] = device ? Utf8Of(device->GetVersionInfo()) : std::string();
    fields_["uid"] = user ? Utf8Of(user->GetUserId()) : std::string();
    fields_["mcode"] = device ? Utf8Of(device->GetMachineId()) : std::string();
    if (pointers && pointers->ExceptionRecord) {
        const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
        fields_["exception"] +=
            FormatExceptionText(record->ExceptionCode, record->ExceptionFlags, WideToUtf8(GetWindowsVersionName()),
                                record->ExceptionAddress, record->NumberParameters);
    }
    return async_http_client::EncodeQueryParams(async_http_client::Parameters(fields_.begin(), fields_.end()));
}

int CBLLDumpCatchUpload::OnCrash(EXCEPTION_POINTERS* pointers, const char* text)
{
    // Several threads may crash at once; exactly one of them uploads.
    if (uploads_.exchange(1) >= 1) return 1;
    // Trailing slashes are cut so that the joined address has exactly one before the page name.
    std::string base = CurrentServiceSettings().logService;
    while (!base.empty() && base.back() == '/') base.pop_back();
    const std::string url = base + "/DoLoadLog.php";
    CCurlHttpPost post(url.c_str(), 0, 0);
    post.body = BuildForm(pointers, text);
    // The post and the box both run on the calling thread. The upload flag is already set and is
    // not cleared on failure, so a failed post is not tried again.
    if (post.Run()) {
        SOUI::ShowSystemModalBox(nullptr, Utf8ToWide(post.response), L"提示", MB_OK);
    } else {
        // The error text may be null; the box then still appears, with an empty message.
        const wchar_t* error = post.GetErrorText();
        SOUI::ShowSystemModalBox(nullptr, error ? error : L"", L"错误", MB_OK);
    }
    return 1;
}
