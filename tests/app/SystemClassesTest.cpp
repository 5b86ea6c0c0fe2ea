/*
 * Exercises the disk descriptor parser, the registry reader, the single-instance guard and the
 * naming of Windows versions. The parser, the access mask rule and the naming rule get constructed
 * input, so their expected values can be worked out by hand. The remaining tests touch the running
 * system: a scratch key under HKEY_CURRENT_USER, named mutexes, a hidden window and the Windows
 * version itself. Scratch names carry the process id, so test processes running side by side do
 * not disturb each other.
 */
#include "app/HardDiskInfo.h"
#include "app/RegistryEx.h"
#include "app/SingleExe.h"
#include "app/StringUtil.h"
#include "app/WindowsVersion.h"
#include "base/Handles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// --- CHardDiskInfo --------------------------------------------------------

void PutU32(std::vector<uint8_t>& data, size_t at, uint32_t value)
{
    // The copy goes through memcpy because the offset need not be aligned. Nothing is checked
    // here: the caller keeps at + 4 within the buffer.
    std::memcpy(data.data() + at, &value, 4);
}

TEST(CHardDiskInfo, ParsesDescriptorTexts)
{
    // The zero fill ends each text that is copied in and leaves unset fields at offset 0.
    std::vector<uint8_t> data(200, 0);
    const char vendor[] = "  ATA     ";
    const char product[] = "\xD6\xD0\xCE\xC4 SSD \r\n";  // ANSI Chinese, trailing CR LF
    std::memcpy(data.data() + 40, vendor, sizeof(vendor));
    std::memcpy(data.data() + 60, product, sizeof(product));
    std::memcpy(data.data() + 90, "1.0", 4);
    // Bytes 12, 16, 20 and 24 hold the offsets of vendor, product, revision and serial number,
    // counted from the start of the buffer.
    PutU32(data, 12, 40);
    PutU32(data, 16, 60);
    PutU32(data, 20, 90);
    PutU32(data, 24, 0);  // no serial number

    HardDiskInfoItem item;
    // An offset of 0 means the text is absent. The old value shows that the parser clears the
    // field instead of skipping it.
    item.serialNumber = L"stale";
    ParseStorageDeviceDescriptor(data.data(), data.size(), item);
    EXPECT_EQ(item.vendorId, L"ATA");
    // The narrow bytes are converted through the ANSI code page, so this expectation needs a
    // Chinese one. The inner space stays, while the outer blanks and the CR LF go.
    EXPECT_EQ(item.productId, L"\u4E2D\u6587 SSD");
    EXPECT_EQ(item.productRevision, L"1.0");
    EXPECT_EQ(item.serialNumber, L"");
}

TEST(CHardDiskInfo, OffsetsOutsideTheDataGiveEmptyTexts)
{
    std::vector<uint8_t> data(64, 'A');  // no terminator anywhere
    PutU32(data, 12, 5000);
    // 64 is the size of the buffer, so this offset is the first one outside it; 5000 is far
    // beyond.
    PutU32(data, 16, 64);
    PutU32(data, 20, 40);  // runs to the end of the data unterminated
    PutU32(data, 24, 0);
    HardDiskInfoItem item;
    ParseStorageDeviceDescriptor(data.data(), data.size(), item);
    EXPECT_EQ(item.vendorId, L"");
    EXPECT_EQ(item.productId, L"");
    // From offset 40 to the end at 64 there are 24 bytes, and the text stops there instead of
    // reading on.
    EXPECT_EQ(item.productRevision, std::wstring(24, L'A'));
    // Too short to hold the offsets at all.
    ParseStorageDeviceDescriptor(data.data(), 20, item);
    // The item still held the 24 letters of the previous call, so an empty text shows that the
    // fields are cleared even when the data is refused.
    EXPECT_EQ(item.productRevision, L"");
}

TEST(CHardDiskInfo, UnopenableDeviceLeavesTheErrorText)
{
    CHardDiskInfo info;
    // The text is built as the fixed prefix, the given name and the two numbers, joined by commas.
    info.SetCreateFileError(L"Earlier", 7, 5);
    EXPECT_STREQ(info.GetErrorText(), L"Err:CreateFile,Earlier,7,5");
    HardDiskInfoItem item;
    item.vendorId = L"stale";
    // The test relies on no drive having this number. The item is emptied although the device
    // cannot be opened.
    EXPECT_FALSE(info.getHDInfo("\\\\.\\PhysicalDrive97", item));
    EXPECT_EQ(item.vendorId, L"");
    // A failed open in getHDInfo records nothing, so the earlier text survives. The drive letter
    // lookup in the next test does record its failure.
    EXPECT_STREQ(info.GetErrorText(), L"Err:CreateFile,Earlier,7,5");
}

TEST(CHardDiskInfo, MissingVolumeGivesAllBitsSet)
{
    CHardDiskInfo info;
    // Relies on no volume being mounted as Q. Zero could not report the failure, since it is a
    // valid drive number.
    EXPECT_EQ(info.getPhysicalDriveFromPartitionLetter('Q'), 0xFFFFFFFFu);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test; the numbers after the name are left open.
    EXPECT_EQ(std::wstring(info.GetErrorText())
                  .rfind(L"Err:CreateFile,CHardDiskInfo::getPhysicalDriveFromPartitionLetter,", 0),
              0u)
        << WideToUtf8(info.GetErrorText());
    info.items().push_back({});
    info.Init();
    EXPECT_TRUE(info.items().empty());
}

// --- CRegistryEx ----------------------------------------------------------

class RegistryExTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        subKey_ = L"Software\\OVSysRefitRegistryTest_" + std::to_wstring(GetCurrentProcessId());
        // When this assertion fails, the test body is skipped, but TearDown still runs.
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, subKey_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  key_.put(), nullptr),
                  ERROR_SUCCESS);
        // SetString writes exactly the characters it is given, so the terminator has to be part of
        // the data.
        SetString(L"sz", REG_SZ, std::wstring(L"\u4E2D\u6587") + L'\0');
        SetString(L"expand", REG_EXPAND_SZ, std::wstring(L"%SystemRoot%\\x") + L'\0');
        // The explicit length of 9 counts one, two and their three nulls (3 + 1 + 3 + 2). Without
        // it the string would end at the first null.
        SetString(L"multi", REG_MULTI_SZ, std::wstring(L"one\0two\0\0", 9));
        // Stored as 6 bytes without a terminator, which the registry allows; the reader must not
        // run past them.
        SetString(L"unterminated", REG_SZ, L"abc");
        const DWORD dword = 7;
        RegSetValueExW(key_.get(), L"dword", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dword), sizeof(dword));
    }
    void TearDown() override
    {
        // The handle is closed first, because a deleted key lingers until its last handle is
        // closed.
        key_.reset();
        RegDeleteTreeW(HKEY_CURRENT_USER, subKey_.c_str());
    }
    void SetString(const wchar_t* name, DWORD type, const std::wstring& data)
    {
        // The registry counts in bytes, hence the multiplication by the character size.
        RegSetValueExW(key_.get(), name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                       static_cast<DWORD>(data.size() * sizeof(wchar_t)));
    }
    std::wstring Read(const wchar_t* name)
    {
        // The constructor opens the key and GetSz reads the value, and either may throw;
        // ThrownText relies on that exception passing through here.
        CRegistryEx registry(HKEY_CURRENT_USER, subKey_, name, true);
        return registry.GetSz();
    }
    static std::string ThrownText(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const std::exception& e) {
            return e.what();
        }
        // This cannot equal an expected error text, so a missing exception fails the comparison
        // with a readable message.
        return "(nothing thrown)";
    }

    std::wstring subKey_;
    base::UniqueRegKey key_;
};

TEST_F(RegistryExTest, ReadsStringKinds)
{
    EXPECT_EQ(Read(L"sz"), L"\u4E2D\u6587");
    // Variables in an expandable string come back as they are stored.
    EXPECT_EQ(Read(L"expand"), L"%SystemRoot%\\x");
    // Of a multi-string only the first entry is returned.
    EXPECT_EQ(Read(L"multi"), L"one");
    EXPECT_EQ(Read(L"unterminated"), L"abc");
    // A missing value reads as empty, whereas a wrong type, a key that was never opened and a
    // missing key throw.
    EXPECT_EQ(Read(L"missing"), L"");
}

TEST_F(RegistryExTest, FailuresThrowErrTexts)
{
    // The number in brackets is the type that was found, and REG_DWORD is 4.
    EXPECT_EQ(ThrownText([&] { Read(L"dword"); }), "Err:type not match(4),dword,CRegistryEx::GetSz");
    // An empty subkey opens nothing and does not throw in the constructor, so the failure surfaces
    // only in GetSz.
    EXPECT_EQ(ThrownText([&] {
                  CRegistryEx registry(HKEY_CURRENT_USER, L"", L"\u503C", true);
                  registry.GetSz();
              }),
              "Err:hKey is null,\xD6\xB5,CRegistryEx::GetSz");
    // Here the constructor itself throws, with Windows error 2 (file not found). The path in the
    // message is in the OEM code page.
    EXPECT_EQ(ThrownText([&] { CRegistryEx registry(HKEY_CURRENT_USER, subKey_ + L"\\\u65E0", L"", true); }),
              "Err:2," + WideToOem(subKey_) + "\\\xCE\xDE,CRegistryEx::Key");
}

TEST_F(RegistryExTest, ReopeningClosesThePreviousKey)
{
    // Starts without a key, so the first call of Key opens one and the second has one to replace.
    CRegistryEx registry(HKEY_CURRENT_USER, L"", L"sz", true);
    registry.Key(subKey_);
    HKEY first = registry.key();
    ASSERT_NE(first, nullptr);
    registry.Key(subKey_);
    // The handle values are not compared, since Windows may reuse the number of a closed handle.
    // Reading a value shows that the new handle works.
    EXPECT_EQ(registry.GetSz(), L"\u4E2D\u6587");
}

TEST(CRegistryEx, AccessMaskViewRule)
{
    // 0x200 selects the 32-bit registry view and 0x100 the 64-bit one. A path containing
    // WOW6432Node in any case gets the first and other paths the second, but only with the flag
    // set and on a 64-bit processor; otherwise the mask is unchanged.
    const REGSAM read = KEY_READ;
    EXPECT_EQ(AccessMaskFor(read, L"SOFTWARE\\WOW6432Node\\X", true, PROCESSOR_ARCHITECTURE_AMD64), read | 0x200);
    EXPECT_EQ(AccessMaskFor(read, L"software\\wow6432node", true, PROCESSOR_ARCHITECTURE_IA64), read | 0x200);
    EXPECT_EQ(AccessMaskFor(read, L"Wow6432Node", true, PROCESSOR_ARCHITECTURE_AMD64),
              read | 0x200);  // 11 characters: long enough
    EXPECT_EQ(AccessMaskFor(read, L"SOFTWARE\\Microsoft", true, PROCESSOR_ARCHITECTURE_AMD64), read | 0x100);
    EXPECT_EQ(AccessMaskFor(read, L"SOFTWARE\\WOW6432Node\\X", true, PROCESSOR_ARCHITECTURE_INTEL), read);
    EXPECT_EQ(AccessMaskFor(read, L"SOFTWARE\\WOW6432Node\\X", false, PROCESSOR_ARCHITECTURE_AMD64), read);
    CRegistryEx registry(HKEY_LOCAL_MACHINE, L"", L"", true);
    // The member takes the processor from the running machine, so this line needs 64-bit Windows.
    EXPECT_EQ(registry.AccessMask(read, L"SOFTWARE\\Microsoft"), read | KEY_WOW64_64KEY);
}

// --- CSingleExe -----------------------------------------------------------

LRESULT CALLBACK PlainWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    return DefWindowProcW(w, m, wp, lp);
}

std::wstring UniqueName(const wchar_t* base)
{
    // The tick count advances in steps of several milliseconds, so two quick calls with the same
    // base may give the same name. Each test therefore has its own base.
    return base + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(GetTickCount());
}

TEST(CSingleExe, SecondInstanceIsRefused)
{
    const std::wstring name = UniqueName(L"OvSingleExeTest_");
    CSingleExe first;
    first.SetMutexName(name);
    ASSERT_TRUE(first.Init());
    ASSERT_NE(first.mutex(), nullptr);

    CSingleExe second;
    second.SetMutexName(name);
    // With activation off, the second start is refused without looking for a window.
    second.SetActivate(0);
    EXPECT_FALSE(second.Init());

    // With activation and no window to find: false after the wait time.
    second.SetActivate(1);
    second.SetWindowClass(L"OvNoSuchWindowClass");
    second.SetWaitTime(250);
    const DWORD start = GetTickCount();
    EXPECT_FALSE(second.Init());
    // The limit is below the 250 ms wait because the tick count is coarse. The unsigned difference
    // stays right when the counter wraps.
    EXPECT_GE(GetTickCount() - start, 200u);
    // A named mutex exists until its last handle is closed, so the second guard has to let go as
    // well before the third can succeed.
    second.Release();

    // Once every holder lets go, the name is free again.
    first.UnInit();
    EXPECT_EQ(first.mutex(), nullptr);
    CSingleExe third;
    third.SetMutexName(name);
    EXPECT_TRUE(third.Init());
}

TEST(CSingleExe, SecondInstanceActivatesTheFirstWindow)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = PlainWndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"OvSingleExeTestMain";
    ASSERT_NE(RegisterClassW(&wc), 0);
    // Created without WS_VISIBLE, so the window can become visible only when something shows it.
    HWND window = CreateWindowExW(0, wc.lpszClassName, L"title", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr, nullptr,
                                  wc.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(IsWindowVisible(window));

    const std::wstring name = UniqueName(L"OvSingleExeActivate_");
    CSingleExe first;
    first.SetMutexName(name);
    ASSERT_TRUE(first.Init());
    CSingleExe second;
    second.SetMutexName(name);
    // Neither SetActivate nor SetTitle is called: activation is on by default and the class alone
    // finds the window.
    second.SetWindowClass(wc.lpszClassName);
    // A wait that only a hang reaches: a second start that waited it out
    // instead of finding the window at once shows, however busy the machine.
    second.SetWaitTime(60000);
    const DWORD start = GetTickCount();
    EXPECT_FALSE(second.Init());
    EXPECT_LT(GetTickCount() - start, 30000u);
    EXPECT_TRUE(IsWindowVisible(window));
    DestroyWindow(window);
}

TEST(CSingleExe, ResetKeepsTheTitle)
{
    CSingleExe guard;
    guard.SetMutexName(L"m");
    guard.SetWindowClass(L"c");
    guard.SetTitle(L"t");
    guard.SetWaitTime(3000);
    // Reset empties the mutex name and the window class and returns the wait time to 120000 ms.
    guard.Reset();
    EXPECT_EQ(guard.mutexName(), L"");
    EXPECT_EQ(guard.windowClass(), L"");
    EXPECT_EQ(guard.windowTitle(), L"t");
    EXPECT_EQ(guard.waitTime(), 120000u);
    // The free function sets the title of the global guard, not of the local one, and it stays set
    // after this test.
    SetWindowTitle(L"\u6807\u9898");
    EXPECT_EQ(g_singleExe.windowTitle(), L"\u6807\u9898");
}

// --- Windows version --------------------------------------------------------

OSVERSIONINFOEXW Version(DWORD major, DWORD minor, BYTE productType, DWORD platform = 2, DWORD build = 0)
{
    OSVERSIONINFOEXW v = {};
    // Platform 2 is the NT family and 1 is Windows 95 to Me, which is what separates the two 4.0
    // rows of the table.
    v.dwOSVersionInfoSize = sizeof(v);
    v.dwMajorVersion = major;
    v.dwMinorVersion = minor;
    v.wProductType = productType;
    v.dwPlatformId = platform;
    v.dwBuildNumber = build;
    return v;
}

TEST(WindowsVersion, NamingTable)
{
    const WORD x64 = PROCESSOR_ARCHITECTURE_AMD64;
    const WORD x86 = PROCESSOR_ARCHITECTURE_INTEL;
    const BYTE ws = VER_NT_WORKSTATION;
    const BYTE server = VER_NT_SERVER;
    const struct {
        OSVERSIONINFOEXW v;
        // The build is passed separately; the one inside the structure is 0 in each row. It
        // decides between names of equal version: 21995 is still Windows 10, 21996 is Windows 11.
        uint32_t build;
        WORD arch;
        // Separates Server 2003 from its R2, which share version 5.2 and build 3790. Server 2012
        // R2 is recognised by version 6.3 without it.
        bool r2;
        const wchar_t* name;
    } cases[] = {
        {Version(10, 0, ws), 21996, x64, false, L"Microsoft Windows 11"},
        {Version(10, 0, ws), 22631, x64, false, L"Microsoft Windows 11"},
        {Version(10, 0, ws), 21995, x64, false, L"Microsoft Windows 10"},
        {Version(10, 0, ws), 19045, x64, false, L"Microsoft Windows 10"},
        {Version(10, 0, server), 10586, x64, false, L"Microsoft Windows Server 2016 Technical Preview"},
        {Version(10, 0, server), 14393, x64, false, L"Microsoft Windows Server 2016"},
        {Version(10, 0, server), 17763, x64, false, L"Microsoft Windows Server 2019"},
        {Version(10, 0, server), 20348, x64, false, L"Microsoft Windows Server 2022"},
        {Version(10, 0, server), 26100, x64, false, L"Microsoft Windows Server 2025"},
        {Version(6, 3, ws), 9600, x64, false, L"Microsoft Windows 8.1"},
        {Version(6, 3, server), 9600, x64, false, L"Microsoft Windows Server 2012 R2"},
        {Version(6, 1, ws), 7601, x86, false, L"Microsoft Windows 7"},
        {Version(6, 0, server), 6002, x86, false, L"Microsoft Windows Server 2008"},
        {Version(5, 2, ws), 3790, x64, false, L"Microsoft Windows XP Professional x64 Edition"},
        {Version(5, 2, server), 3790, x86, false, L"Microsoft Windows Server 2003"},
        {Version(5, 2, server), 3790, x86, true, L"Microsoft Windows Server 2003 R2"},
        {Version(5, 1, ws), 2600, x86, false, L"Microsoft Windows XP"},
        {Version(4, 0, ws, 1), 950, x86, false, L"Microsoft Windows 95"},
        {Version(4, 0, ws, 2), 1381, x86, false, L"Microsoft Windows NT 4.0"},
        {Version(4, 90, ws, 1), 3000, x86, false, L"Microsoft Windows Me"},
        {Version(6, 4, ws), 9841, x64, false, L"unknown"},
        {Version(11, 0, ws), 0, x64, false, L"unknown"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NameWindowsVersion(c.v, c.build, c.arch, c.r2), c.name)
            << c.v.dwMajorVersion << "." << c.v.dwMinorVersion << " build " << c.build;
}

TEST(WindowsVersion, RunningSystemIsTheTestPrefixWindows10)
{
    ASSERT_TRUE(LoadOsVersionInfo());
    // Loading again must succeed too.
    EXPECT_TRUE(LoadOsVersionInfo());
    EXPECT_EQ(OsVersionInfo().dwMajorVersion, 10u);
    EXPECT_GT(GetCurrentBuildNumber(), 10000u);
    EXPECT_EQ(GetWindowsVersionName(), L"Microsoft Windows 10");
}

TEST(WindowsVersion, CommonAppDataDirEndsInOneBackslash)
{
    const std::wstring dir = GetCommonAppDataDir();
    // Stops the test before the index size() - 2 below could leave a short string.
    ASSERT_GE(dir.size(), 4u);
    EXPECT_EQ(dir.back(), L'\\');
    EXPECT_NE(dir[dir.size() - 2], L'\\');
    EXPECT_EQ(dir.find(L'/'), std::wstring::npos);
    EXPECT_EQ(GetFileAttributesW(dir.c_str()) & FILE_ATTRIBUTE_DIRECTORY, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
}

}  // namespace
