// The package reader is a library of its own: this test program links it
// with the test support only, as a process that only reads packages would,
// and such a process maps no network library.

#include <gtest/gtest.h>

#include <string>

#include "platform/base/Files.h"

namespace {

TEST(PackageLibrary, AProcessThatReadsPackagesLoadsNoNetworkLibrary) {
  const auto maps = base::files::readFile("/proc/self/maps");
  ASSERT_TRUE(maps);
  EXPECT_NE(maps->find("libxml2"), std::string::npos);
  EXPECT_EQ(maps->find("libcurl"), std::string::npos);
}

}  // namespace
