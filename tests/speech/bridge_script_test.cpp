#include "speech/bridge_script.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The configured copy, not the source with its placeholder, is compiled in.
TEST(BridgeScript, CarriesTheConfiguredServiceDomain) {
  const std::string literal = std::string("\"") + ORVANE_EXPECTED_SERVICE_DOMAIN + "\"";
  EXPECT_NE(desktop_bridge_js.find(literal), std::string::npos);
  EXPECT_EQ(desktop_bridge_js.find("@ORVANE_"), std::string::npos);
}

}  // namespace
