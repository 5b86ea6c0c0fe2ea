/*
 * Supplies the download tests with expected values, engine settings and a way to look at what
 * happened. PatternMd5 hashes the bytes that test_service::PatternByte yields, so its result can
 * be compared directly with FileMd5 of a downloaded file. For request checks, a test takes
 * LastRequestSeq before an action and passes it to RecordedRanges afterwards, which leaves out
 * earlier traffic. Child owns the process it starts and kills it on destruction if it is still
 * running.
 */
#include "tests/net/download/DownloadTestSupport.h"

#include "app/FileUtil.h"
#include "app/StringUtil.h"
#include "tests/service/TestService.h"

namespace download_test {

std::wstring BinFolder()
{
    return GetExeDir();
}

std::wstring DkPath()
{
    return BinFolder() + L"\\dk.dll";
}
std::wstring ChildPath()
{
    return BinFolder() + L"\\net_download_child.exe";
}

// Gives 0 for a missing file as well as an empty one, so a caller that must tell them apart needs
// FileExists too.
uint64_t FileSize(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // A file of 4 GiB + 1 has high 1 and low 1, giving 4294967297.
    return (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

std::string FileMd5(const std::wstring& path)
{
    std::string hex;
    Md5FileWithProgress(path, hex, nullptr);
    return hex;
}

std::string PatternMd5(uint64_t size)
{
    Md5Context context;
    std::string block(1 << 20, '\0');
    for (uint64_t offset = 0; offset < size;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(block.size(), size - offset));
        // The pattern follows the absolute offset, not the position in the block, so it runs on
        // across block borders.
        for (size_t i = 0; i < n; ++i) block[i] = static_cast<char>(test_service::PatternByte(offset + i));
        Md5Update(context, block.data(), n);
        offset += n;
    }
    uint8_t digest[16] = {};
    Md5Final(digest, context);
    std::string hex;
    for (uint8_t b : digest) hex += FormatString("%02X", static_cast<unsigned>(b));
    return hex;
}

void WriteKnobs(const std::wstring& folder, const nlohmann::json& knobs)
{
    // Creates one level only, so the parent must exist; a folder already there is fine.
    CreateDirectoryW(folder.c_str(), nullptr);
    // Replaced whole: the engine reads the knobs again while a task runs.
    const std::wstring path = folder + L"\\dk.standin.json";
    WriteFileBytes(path + L".tmp", knobs.dump());
    MoveFileExW((path + L".tmp").c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

std::vector<std::pair<uint64_t, uint64_t>> RecordedRanges(int afterSeq)
{
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    for (const nlohmann::json& request : test_service::Requests()) {
        if (request.value("seq", 0) <= afterSeq || request.value("path", "").rfind("/bytes/", 0) != 0) continue;
        for (const std::string& value : test_service::HeaderValues(request, "Range")) {
            uint64_t first = 0, last = 0;
            // Both ends must parse: "bytes=0-499" gives {0, 499}, while an open range such as
            // "bytes=500-" is left out.
            if (sscanf(value.c_str(), "bytes=%llu-%llu", reinterpret_cast<unsigned long long*>(&first),
                       reinterpret_cast<unsigned long long*>(&last)) == 2)
                ranges.emplace_back(first, last);
        }
    }
    return ranges;
}

int LastRequestSeq()
{
    int seq = 0;
    for (const nlohmann::json& request : test_service::Requests()) seq = std::max(seq, request.value("seq", 0));
    return seq;
}

std::wstring Quote(const std::wstring& argument)
{
    return L"\"" + argument + L"\"";
}

Child::Child(const std::wstring& arguments)
{
    // CreateProcessW may write into the command line, so it needs a mutable buffer.
    std::wstring commandLine = Quote(ChildPath()) + L" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (CreateProcessW(ChildPath().c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &info)) {
        const base::UniqueHandle thread(info.hThread);
        process_.reset(info.hProcess);
    }
}

Child::~Child()
{
    if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) Kill();
}

bool Child::Wait(int milliseconds)
{
    return process_ && WaitForSingleObject(process_.get(), static_cast<DWORD>(milliseconds)) == WAIT_OBJECT_0;
}

DWORD Child::ExitCode() const
{
    // STILL_ACTIVE is also the answer when no process was started.
    DWORD code = STILL_ACTIVE;
    if (process_) GetExitCodeProcess(process_.get(), &code);
    return code;
}

void Child::Kill()
{
    if (process_) {
        TerminateProcess(process_.get(), 77);
        // TerminateProcess returns before the process is gone; the wait lets its files and handles
        // be released first.
        WaitForSingleObject(process_.get(), 10000);
    }
}

}  // namespace download_test
