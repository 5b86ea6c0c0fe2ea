// Closing the program while the USB tab's download step waits for its first
// resource request, which the service holds, right after the format dialog
// made the drive: on a host of Windows major version 6 (one FAT32 partition,
// whose letter is both the WinPE and the data letter) and on one of version
// 10 (a WinPE and a data partition).
#include "tests/UI/usb/UsbPageFixture.h"

#include "UI/udisk/UDiskRenewPages.h"
#include "app/StringUtil.h"
#include "tests/service/TestService.h"

#include <dbt.h>

namespace usb_test {
namespace {

namespace svc = test_service;

// 14.53 GiB, a whole number of sectors.
constexpr uint64_t kStickBytes = 30472656ULL * 512;

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class UsbCloseTest : public UsbPageFixture {
protected:
    static void Arrived() { SendMessageW(Main()->m_hWnd, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0); }
    static bool ResourceAsked() { return !svc::RequestsForRoute("resource").empty(); }
};

// The close question confirmed, the program ends with code 0 while the
// request is still held, not at its limit: the close cancels the step,
// whose transfer ends at once. Its log shows the request ended once and no
// failure after it.
TEST_F(UsbCloseTest, ClosingDuringTheHeldResourceRequestEndsCleanlyOnWindows6And10)
{
    for (const int major : {6, 10}) {
        SCOPED_TRACE(major);
        boxes_.clear();
        env_.machine.osMajorVersion = [major] { return major; };
        // Below 4 GiB: a FAT32 data partition, the only one on version 6.
        OfferImage(3LL << 30);
        // Only the close can end the transfer within the run's bound: the
        // stall outlasts the bound, and the request's limit the stall. A
        // close that waited for either comes to half the bound, however busy
        // the machine.
        env_.services.resourceLimitMs = 120000;
        svc::Fault("resource", {{"kind", "stall"}, {"ms", 60000}});
        const Stick stick = Plug(1, kStickBytes, "CLOSE0000" + std::to_string(major), L"SanDisk Ultra", {'E'});
        const size_t logBefore = ProgramLog().size();
        char pe = 0, data = 0;
        ULONGLONG closedAt = 0;
        const int code = Run(L"",
                             {Started(),
                              [] {
                                  ShowUsbTab();
                                  Arrived();
                                  return true;
                              },
                              DrivesListed(1), Later([] { Click(L"btn_make_boot_udisk"); }), WaitFor([this] {
                                  const std::vector<Box> done = BoxesWith(L"格式化成功");
                                  return !done.empty() && done.back().result != 0;
                              }),
                              WaitFor([] { return WorkPage() == udisk_renew::kDownloadPage && ResourceAsked(); }),
                              [&] {
                                  pe = Usb().SelectWork().GetPEPartitionLetter();
                                  data = Usb().SelectWork().GetDataPartitionLetter();
                                  closedAt = GetTickCount64();
                                  Defer([] { Main()->OnClose(); });
                                  return true;
                              },
                              [] { return false; }},
                             60000);
        const ULONGLONG closeMs = GetTickCount64() - closedAt;
        EXPECT_EQ(code, 0);
        EXPECT_FALSE(timedOut_);
        ASSERT_NE(closedAt, 0u);
        EXPECT_NE(pe, '\xFF');
        if (major == 6)
            EXPECT_EQ(pe, data) << "one partition on version 6";
        else
            EXPECT_NE(pe, data);
        EXPECT_EQ(BoxesWith(L"是否关闭软件").size(), 1u) << "the busy step asks before it closes";
        EXPECT_LT(closeMs, 30000u) << "the close waited for the request";
        const std::string log = ProgramLog().substr(logBefore);
        EXPECT_EQ(Count(log, ov_test::ToUtf8(L"正在获取资源信息：boot")), 1u) << log;
        EXPECT_EQ(Count(log, ov_test::ToUtf8(L"请求WSS失败")), 1u) << log;
        EXPECT_EQ(Count(log, ov_test::ToUtf8(L"异常")), 0u) << log;
        EXPECT_EQ(svc::RequestsForRoute("resource").size(), 1u) << "nothing is asked after the close";
        Pull(stick);
    }
}

}  // namespace
}  // namespace usb_test
