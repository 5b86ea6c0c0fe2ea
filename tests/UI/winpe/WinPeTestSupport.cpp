/*
 * Builds the inputs of the preparation tests and reads back what a run left, so that a test
 * compares plain maps and strings. Installation writes a small program tree into its scratch
 * folder, and its Pe() hands out the paths into that tree, so the Installation has to outlive the
 * job that uses them. WinPeImage and ImageFiles are the two directions of one archive format. The
 * readers answer malformed input with an empty or zero result rather than an exception.
 */
#include "tests/UI/winpe/WinPeTestSupport.h"

#include <windows.h>

#include <stdexcept>

namespace winpe_test {

Installation::Installation(const std::string& sid)
{
    // A constructor cannot report through gtest's ASSERT macros, so a folder that cannot be made
    // throws. The files below need these folders.
    for (const wchar_t* folder : {L"Program", L"x64", L"x86", L"data"})
        if (!CreateDirectoryW(root.Join(folder).c_str(), nullptr)) throw std::runtime_error("installation folder");
    ov_test::WriteFileBytes(root.Join(L"x64\\OVSysRefitPE.exe"), kProgramX64);
    ov_test::WriteFileBytes(root.Join(L"x86\\OVSysRefitPE.exe"), kProgramX86);
    ov_test::WriteFileBytes(root.Join(L"Program\\OVSysRefitTeluroLy.exe"), "MZ program");
    // UTF-16LE, as the program's settings files are.
    std::wstring ini = L"\xFEFF[App]\r\n";
    if (!sid.empty()) ini += L"sid=" + ov_test::FromUtf8(sid) + L"\r\n";
    // Left blank, so an id found in a copy of this file was put there by the code under test.
    ini += L"krmid=\r\n";
    // wchar_t is two bytes, little-endian, on Windows, so the string's memory is already the
    // file's content and 0xFEFF comes out as FF FE.
    ov_test::WriteFileBytes(root.Join(L"data\\config.ini"),
                            std::string(reinterpret_cast<const char*>(ini.data()), ini.size() * 2));
    ov_test::WriteFileBytes(root.Join(L"data\\appset.ini"), "\xFF\xFE");
}

PeInstallation Installation::Pe() const
{
    PeInstallation pe;
    pe.programFolder = ProgramFolder();
    pe.installRoot = root.Path();
    pe.dataFolder = root.Join(L"data");
    // A default that PreparationTest replaces with its scratch key.
    pe.currentUser = HKEY_CURRENT_USER;
    pe.resources = GetModuleHandleW(nullptr);
    return pe;
}

std::string WinPeImage(const std::vector<zip_archive::Entry>& extra)
{
    std::vector<zip_archive::Entry> entries = {
        {"Windows/", {}},
        {"Windows/System32/", {}},
        {"Windows/System32/winpeshl.ini", "[LaunchApps]\r\n%SYSTEMDRIVE%\\Program Files\\OVPE\\OVSysRefitPE.exe\r\n"},
        {"Windows/System32/startnet.cmd", "wpeinit\r\n"},
        {"Windows/Web/Wallpaper/Windows/img0.jpg", "the stock picture"},
    };
    entries.insert(entries.end(), extra.begin(), extra.end());
    return zip_archive::WriteArchive(entries);
}

std::map<std::string, std::string> ImageFiles(const std::wstring& wim)
{
    std::vector<zip_archive::Entry> entries;
    std::string why;
    std::map<std::string, std::string> files;
    // The reason in `why` is dropped: an unreadable archive and one without files look the same to
    // the caller.
    if (!zip_archive::ReadArchive(ov_test::ReadFileBytes(wim), entries, why)) return files;
    for (const zip_archive::Entry& e : entries)
        if (!e.IsFolder()) files[e.name] = e.data;
    return files;
}

nlohmann::json DecodeIdentifier(const std::string& base64)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    uint32_t bits = 0;
    int count = 0;
    for (char c : base64) {
        if (c == '=') break;
        const size_t v = alphabet.find(c);
        if (v == std::string::npos) return nlohmann::json();
        // Each character adds 6 bits and a byte leaves once 8 are there. "Zg==": 25 and 38 make
        // 1638 in 12 bits, 1638 >> 4 is 102, 'f', and the 4 bits left over are padding. At most 12
        // bits are pending, so older ones may shift out of the top.
        bits = bits << 6 | static_cast<uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            text.push_back(static_cast<char>(bits >> count & 0xFF));
        }
    }
    // With exceptions off, text that is not JSON gives a discarded value.
    return nlohmann::json::parse(text, nullptr, false);
}

std::pair<uint32_t, uint32_t> PngSize(const std::string& bytes)
{
    // 24 bytes reach just past the height: signature 8, chunk length 4, "IHDR" 4, width 4, height
    // 4.
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    // The step through uint8_t keeps a byte above 0x7F from being sign-extended over the others.
    auto be32 = [&bytes](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) << 24 |
            static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 16 |
            static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 8 | static_cast<uint8_t>(bytes[at + 3]);
    };
    return {be32(16), be32(20)};
}

SelectedSystemImageInfo Win10Image()
{
    SelectedSystemImageInfo image;
    image.system_val = "win10";
    image.system_name = "Windows 10";
    image.mirror.mirror_val = "win10-22h2-pro";
    image.mirror.mirror_name = "专业版";
    image.mirror.mirror_index = 6;
    image.mirror.arch = "amdx64";
    image.mirror.mirror_suffix = "esd";
    image.mirror.mirror_md5 = "0123456789ABCDEF0123456789ABCDEF";
    image.mirror.mirror_version = 19045;
    return image;
}

BcdStore ReadBcdStore(const std::wstring& path)
{
    BcdStore store;
    for (const std::wstring& line : ov_test::SplitLines(ov_test::FromUtf8(ov_test::ReadFileBytes(path)))) {
        std::vector<std::wstring> fields;
        // Splits at tabs and keeps empty fields; the last field has no tab after it.
        for (size_t pos = 0;;) {
            const size_t tab = line.find(L'\t', pos);
            fields.push_back(line.substr(pos, tab == std::wstring::npos ? std::wstring::npos : tab - pos));
            if (tab == std::wstring::npos) break;
            pos = tab + 1;
        }
        // A blank line gives one empty field and is skipped here.
        if (fields.size() < 2) continue;
        auto& object = store[fields[0]];
        object[L"description"] = fields[1];
        for (size_t i = 2; i < fields.size(); ++i) {
            // Only the first '=' separates, so a value may itself contain one.
            const size_t eq = fields[i].find(L'=');
            object[fields[i].substr(0, eq)] = fields[i].substr(eq + 1);
        }
    }
    return store;
}

}  // namespace winpe_test
