// The network-driver backup against the service emulator: the candidates
// asked for, the package kept under its MD5, and what the service's values
// may not do: name a file outside driver\Network, leave a package whose
// bytes do not match, or bring an unchecked package over plain http.
#include "BLL/ServiceAccount.h"
#include "UI/online/NetworkDriverBackup.h"
#include "UI/startup/ProgramEnvironment.h"
#include "app/ServiceSettings.h"
#include "app/StringUtil.h"
#include "net/TlsTrust.h"
#include "tests/UI/winpe/WinPeTestSupport.h"
#include "tests/fakes/ProgramLogFile.h"
#include "tests/service/TestService.h"

#include <gtest/gtest.h>

#include <regex>

namespace svc = test_service;

namespace {

using namespace winpe_test;

// Runs the backup against the service emulator and judges it from two sides: the names and sizes
// left on disk, and the requests the emulator recorded. The fixture replaces process-wide state
// (service settings, account, trusted CA file, program environment) and TearDown puts it back.
// Serve and SetAdapters decide what the next backup sees, so they have to run before it. The
// recorded requests pile up until svc::Reset, which is why one check can cover several runs.
constexpr wchar_t kAdapterId[] = L"PCI\\VEN_8086&DEV_15BC&SUBSYS_00011028&REV_10";

class DriverBackupTest : public testing::Test {
protected:
    void SetUp() override
    {
        const nlohmann::json fixture = svc::Fixture();
        intelMd5 = fixture["files"]["intel-net.7z"]["md5"];
        // Plain http is the starting point for each test; the test that needs https calls Serve
        // again.
        Serve(false);
        async_http_client::SetTrustedCaFile(svc::CaFile());
        ServiceAccount account;
        account.machineId = [] { return std::wstring(L"0f1e2d3c-4b5a6978-8796a5b4-c3d2e1f0"); };
        account.versionInfo = [] { return std::wstring(L"3.5.0.0_198"); };
        SetServiceAccount(account);
        SetAdapters({{L"Intel(R) Ethernet Connection", {kAdapterId}}});
    }
    void TearDown() override
    {
        // All four settings outlive the fixture object, so anything left in place would reach the
        // tests that run after this one.
        SetServiceSettings(DefaultServiceSettings());
        SetServiceAccount({});
        async_http_client::SetTrustedCaFile("");
        SetCurrentProgramEnvironment(WindowsProgramEnvironment(GetModuleHandleW(nullptr)));
    }

    void Serve(bool https)
    {
        const nlohmann::json fixture = svc::Fixture();
        ServiceSettings s;
        s.webService = svc::ServiceBase("web", https);
        // Salt and key come from the emulator's own fixture, so both sides sign alike and a
        // recorded request can get the verdict "ok".
        s.signingSalt = fixture.at("salt");
        s.applicationKey = fixture.at("key");
        s.tokenHosts = {"localhost"};
        SetServiceSettings(s);
    }
    void SetAdapters(std::vector<std::pair<std::wstring, std::vector<std::wstring>>> adapters, uint32_t error = 0)
    {
        // Starts from a copy of the current environment, so only the adapter enumeration changes.
        ProgramEnvironment env = CurrentProgramEnvironment();
        // The lambda runs long after this call has returned, so it holds its own copies of the
        // list and the error code.
        env.enumNetworkAdapters = [adapters, error](std::vector<NetAdapterInfo>& out) {
            for (const auto& [description, ids] : adapters) {
                NetAdapterInfo info;
                info.description = description;
                info.hardwareIds = ids;
                out.push_back(info);
            }
            // The list is filled even when an error is returned, so a test can show that the code
            // alone decides.
            return error;
        };
        SetCurrentProgramEnvironment(env);
    }
    bool Backup()
    {
        NetworkDriverBackup backup(host);
        return backup.BackupNetworkDrivers(work.Join(L"driver"), Win10Image());
    }
    std::wstring Network() const { return work.Join(L"driver\\Network"); }

    ov_test::ScratchDir work{L"work"};
    RecordingHost host;
    std::string intelMd5;
};

TEST_F(DriverBackupTest, ThePackageOfTheShortestMatchingIdIsKeptUnderItsMd5)
{
    // CreateDirectoryW makes one level only, so the driver folder must exist before Network.
    ASSERT_TRUE(CreateDirectoryW(work.Join(L"driver").c_str(), nullptr));
    // An earlier run's backup goes first.
    ASSERT_TRUE(CreateDirectoryW(Network().c_str(), nullptr));
    ov_test::WriteFileBytes(Network() + L"\\old.zip", "old");
    ASSERT_TRUE(Backup());
    // Comparing the whole listing shows both that old.zip is gone and that nothing else was added.
    // The package is served as a .7z file but kept with the ending .zip.
    EXPECT_EQ(ov_test::FolderNames(Network()), std::vector<std::wstring>{Utf8ToWide(intelMd5) + L".zip"});
    EXPECT_EQ(ov_test::ReadFileBytes(Network() + L"\\" + Utf8ToWide(intelMd5) + L".zip").size(), 65536u);

    const auto requests = svc::RequestsForRoute("drivers");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["verdict"], "ok") << requests[0]["problems"];
    const nlohmann::json body = nlohmann::json::parse(svc::RecordedBody(requests[0]));
    EXPECT_EQ(body["system"], "10.0x64");
    // The full id has four parts joined by "&"; cutting the last part twice gives three
    // candidates, longest first.
    EXPECT_EQ(body["device_arr"][0]["hardware_ids"],
              (nlohmann::json{"PCI\\VEN_8086&DEV_15BC&SUBSYS_00011028&REV_10", "PCI\\VEN_8086&DEV_15BC&SUBSYS_00011028",
                              "PCI\\VEN_8086&DEV_15BC"}));
    EXPECT_TRUE(host.Pages().empty());
}

TEST_F(DriverBackupTest, ServiceValuesNameNothingOutsideTheFolderAndUncheckedPackagesNeedHttps)
{
    // Each pass has its own log, emulator state and root folder, so the counts of the http pass
    // cannot leak into the https pass.
    for (const bool https : {false, true}) {
        SCOPED_TRACE(https ? "https" : "http");
        const ov_test::ProgramLogFile log;
        svc::Reset();
        Serve(https);
        const ov_test::ScratchDir root(L"drivers");
        const std::wstring driver = root.Join(L"driver");
        ASSERT_TRUE(CreateDirectoryW(driver.c_str(), nullptr));
        // The three packages: an md5 that is a path, one that does not match
        // the bytes, none at all.
        svc::Fault(
            "drivers",
            {{"kind", "set"},
             {"member", "result.0.data.PCI\\VEN_8086&DEV_15BC"},
             {"value",
              {{{"url", "{base}/files/intel-net.7z"}, {"md5", "..\\x"}, {"size", 65536}},
               {{"url", "{base}/files/intel-net.7z"}, {"md5", "00000000000000000000000000000000"}, {"size", 65536}},
               {{"url", "{base}/files/intel-net.7z"}, {"md5", ""}, {"size", 65536}}}}});
        NetworkDriverBackup backup(host);
        ASSERT_TRUE(backup.BackupNetworkDrivers(driver, Win10Image()));
        // Nothing beside the driver folder, nothing in it but Network.
        EXPECT_EQ(ov_test::FolderNames(root.Path()), std::vector<std::wstring>{L"driver"});
        // "..\x" appended to driver\Network would end up as driver\x.zip, which this listing would
        // show.
        EXPECT_EQ(ov_test::FolderNames(driver), std::vector<std::wstring>{L"Network"});
        const std::vector<std::wstring> kept = ov_test::FolderNames(driver + L"\\Network");
        const auto fetched = svc::RequestsForRoute("files");
        if (!https) {
            // The mismatching package was fetched and deleted; the one
            // without an md5 was not fetched over http.
            EXPECT_TRUE(kept.empty());
            EXPECT_EQ(fetched.size(), 1u);
            EXPECT_EQ(log.LinesWith({"驱动包没有MD5，不经由HTTP下载", "/files/intel-net.7z"}).size(), 1u);
            continue;
        }
        // The mismatching package and the one without an md5 are fetched; the one whose md5 is a
        // path is not requested on either pass.
        EXPECT_EQ(fetched.size(), 2u);
        EXPECT_TRUE(log.LinesWith({"驱动包没有MD5"}).empty());
        ASSERT_EQ(kept.size(), 1u);
        // With no md5 to name it, the package gets an upper-case GUID without braces as its name.
        EXPECT_TRUE(std::regex_match(ov_test::ToUtf8(kept[0]),
                                     std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.zip")))
            << ov_test::ToUtf8(kept[0]);
        EXPECT_EQ(ov_test::ReadFileBytes(driver + L"\\Network\\" + kept[0]).size(), 65536u);
    }
}

TEST_F(DriverBackupTest, NoAdaptersACancelAndAFailedEnumerationLeaveTheJobGoing)
{
    SetAdapters({}, 0);
    EXPECT_TRUE(Backup());
    // This adapter would normally lead to a request, so the empty record below shows that the
    // error code outweighs the filled list.
    SetAdapters({{L"x", {kAdapterId}}}, ERROR_ACCESS_DENIED);
    EXPECT_TRUE(Backup());
    // An adapter without ids is passed over.
    SetAdapters({{L"virtual", {}}});
    EXPECT_TRUE(Backup());
    EXPECT_TRUE(svc::RequestsForRoute("drivers").empty());

    // A usable adapter is back, so the missing request and the false result can only come from the
    // cancellation.
    SetAdapters({{L"Intel(R) Ethernet Connection", {kAdapterId}}});
    host.cancelled = true;
    EXPECT_FALSE(Backup());
    EXPECT_TRUE(svc::RequestsForRoute("drivers").empty());
    EXPECT_TRUE(host.Pages().empty());
}

}  // namespace
