// libcurl's process-wide set-up, done once before any client exists as the
// program's start-up code does.
#include <curl/curl.h>
#include <gtest/gtest.h>

namespace {

class CurlGlobal : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(curl_global_init(CURL_GLOBAL_ALL), CURLE_OK); }
    void TearDown() override { curl_global_cleanup(); }
};

const auto* const kCurlGlobal = ::testing::AddGlobalTestEnvironment(new CurlGlobal);

}  // namespace
