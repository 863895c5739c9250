// `cmake --install` into a fresh prefix: the files land in their places and
// the installed programs use the copies below their prefix (the settings
// file, the resources, the demo data), not the source tree's.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <regex>
#include <string>

#include "platform/base/Files.h"
#include "tests/app/ChildProcess.h"
#include "tests/support/TestApp.h"

namespace apptest {
namespace {

// Installs into a fresh prefix under a temporary folder, checks where the files landed, then
// changes the installed settings file's version so that only a client reading that copy could
// report it.
TEST(InstallTest, InstalledProgramsFindTheirFilesBelowThePrefix) {
  testsupport::TempDir dir;
  const std::string prefix = dir.path() + "/prefix";
  auto install = ChildProcess::run({ORVANE_CMAKE_COMMAND, "--install", ORVANE_BUILD_DIR, "--prefix", prefix});
  ASSERT_EQ(install.status, 0) << install.out << install.err;
  // Each listed path must exist as a regular file below the prefix.
  for (const char* file : {"bin/orvane", "bin/orvane-sample-server", "etc/orvane/settings.conf",
                           "share/orvane/resources/images.txt", "share/orvane/resources/localizable.txt",
                           "share/orvane/sample-data/demo.json"}) {
    EXPECT_TRUE(base::files::isFile(prefix + "/" + file)) << file;
  }
  // Scenes.cpp is a source file and must not be copied into the installed resources.
  EXPECT_FALSE(base::files::exists(prefix + "/share/orvane/resources/Scenes.cpp")) << "sources stay out";

  // The installed settings file is the one read: its version goes out with
  // the version check.
  const std::string settings = prefix + "/etc/orvane/settings.conf";
  auto text = base::files::readFile(settings);
  ASSERT_TRUE(text);
  // The pattern runs to the end of the line, so the whole old version value is replaced.
  ASSERT_TRUE(base::files::writeFileAtomically(
      settings, std::regex_replace(*text, std::regex("bundle_version = [^\n]*"), "bundle_version = 9.9.9-installed")));

  // Port 0 lets the server take any free port, and the address it prints is read back below.
  ChildProcess server({prefix + "/bin/orvane-sample-server", "--port", "0"});
  ASSERT_TRUE(server.waitForOutput("demo data from ")) << server.err();
  ASSERT_TRUE(server.waitForOutput("\n", 20));
  std::smatch m;
  const std::string printed = server.out();
  // The first group is the server's address and the second the demo data folder it uses, which
  // must be the installed sample-data rather than the source tree's.
  ASSERT_TRUE(std::regex_search(printed, m, std::regex(R"(listening on (\S+)\ndemo data from (\S+))"))) << printed;
  EXPECT_EQ(m[2].str(), prefix + "/share/orvane/sample-data");

  // The client gets an unused home folder and the server's address, and its input waits two
  // seconds before printing the screen so its startup requests can go out.
  auto client = ChildProcess::run({prefix + "/bin/orvane", "--home", dir.path() + "/home", "--base-url", m[1].str()},
                                  "wait 2\nscreen\n");
  EXPECT_EQ(client.status, 0) << client.err;
  // The edited version in the client's log shows it read the installed settings file.
  EXPECT_NE(client.err.find("version_check.do?version=9.9.9-installed"), std::string::npos) << client.err;
  EXPECT_NE(client.out.find("field @userName"), std::string::npos) << client.out;
  server.signal(SIGTERM);
  EXPECT_EQ(server.wait(), 0);
}

// Stages a /usr installation below DESTDIR, as a package build does, and checks that the settings
// go to DESTDIR/etc rather than usr/etc and are owner-only.
TEST(InstallTest, TheSettingsAreTheOwnersAloneAndAUsrInstallationKeepsThemInEtc) {
  // Staged below DESTDIR as a package build does: DESTDIR/usr/bin and
  // DESTDIR/etc, which the staged programs find as the installed ones would.
  testsupport::TempDir dir;
  const std::string stage = dir.path() + "/stage";
  // No input is sent, and DESTDIR is added to the child's environment.
  auto install = ChildProcess::run({ORVANE_CMAKE_COMMAND, "--install", ORVANE_BUILD_DIR, "--prefix", "/usr"}, "",
                                   {"DESTDIR=" + stage});
  ASSERT_EQ(install.status, 0) << install.out << install.err;
  const std::string settings = stage + "/etc/orvane/settings.conf";
  ASSERT_TRUE(base::files::isFile(settings)) << install.out;
  EXPECT_FALSE(base::files::exists(stage + "/usr/etc"));
  struct stat info {};
  ASSERT_EQ(::stat(settings.c_str(), &info), 0);
  // Only the permission bits are compared; on failure they print in octal.
  EXPECT_EQ(info.st_mode & 0777, 0600u) << std::oct << (info.st_mode & 0777);

  auto text = base::files::readFile(settings);
  ASSERT_TRUE(text);
  // The rewrite passes 0600 so the file stays owner-only after the edit.
  ASSERT_TRUE(base::files::writeFileAtomically(
      settings, std::regex_replace(*text, std::regex("bundle_version = [^\n]*"), "bundle_version = 9.9.9-etc"),
      0600));
  ChildProcess server({stage + "/usr/bin/orvane-sample-server", "--port", "0"});
  ASSERT_TRUE(server.waitForOutput("demo data from ")) << server.err();
  std::smatch m;
  const std::string printed = server.out();
  ASSERT_TRUE(std::regex_search(printed, m, std::regex(R"(listening on (\S+))"))) << printed;
  // The staged client must find the staged etc settings, as the version in its log shows.
  auto client = ChildProcess::run({stage + "/usr/bin/orvane", "--home", dir.path() + "/home", "--base-url", m[1].str()},
                                  "wait 2\nscreen\n");
  EXPECT_EQ(client.status, 0) << client.err;
  EXPECT_NE(client.err.find("version_check.do?version=9.9.9-etc"), std::string::npos) << client.err;
  server.signal(SIGTERM);
  EXPECT_EQ(server.wait(), 0);
}

}  // namespace
}  // namespace apptest
