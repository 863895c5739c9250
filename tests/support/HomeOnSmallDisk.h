#pragma once
// A test fixture whose client home lies on a small file system of its own
// (SmallFileSystem), to be filled at the step under test:
//
//   class ChatDiskTest : public testsupport::HomeOnSmallDisk<ChatTest> {};
//   TEST_F(ChatDiskTest, ...) { ...; ASSERT_TRUE(disk.fill()); ...; disk.unfill(); }
//
// Skipped, with the reason, where such a file system cannot be mounted.

#include <gtest/gtest.h>

#include "tests/support/SmallFileSystem.h"
#include "tests/support/TestApp.h"

namespace testsupport {

template <typename Fixture>
class HomeOnSmallDisk : public Fixture {
 protected:
  TestApp::Options appOptions() override {
    TestApp::Options options = Fixture::appOptions();
    options.home = disk.path() + "/home";
    return options;
  }
  void SetUp() override {
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    Fixture::SetUp();
  }
  SmallFileSystem disk{16 << 20};
};

}  // namespace testsupport
