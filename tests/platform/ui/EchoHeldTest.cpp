// Keys typed at a terminal before the line editor takes them (a sign-in
// pasted while the application starts) wait unechoed, so that a password
// among them never shows in clear; the terminal is put back as it was
// found, also when a signal ends the program meanwhile.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/ui/LineEditor.h"

namespace {

class EchoHeldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  }
  void TearDown() override {
    ::close(master);
    ::close(slave);
  }
  // Types a line and reads it where the program reads it: by then the
  // terminal has echoed it, or not. What it echoed.
  std::string typeLine(const std::string& line) {
    const std::string keys = line + "\n";
    EXPECT_EQ(::write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    char buffer[256];
    const ssize_t got = ::read(slave, buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, got > 0 ? got : 0), keys);
    std::string echoed;
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) echoed.append(buffer, n);
    return echoed;
  }
  bool echoes() const {
    struct termios modes {};
    return ::tcgetattr(slave, &modes) == 0 && (modes.c_lflag & ECHO);
  }
  int master = -1, slave = -1;
};

TEST_F(EchoHeldTest, KeysWaitUnechoedUntilTheEditorTakesThem) {
  ASSERT_NE(typeLine("typed before"), "") << "a terminal echoes by itself";
  {
    ui::EchoHeld held(slave);
    EXPECT_EQ(typeLine("type @password demo1234"), "");
    ui::EchoHeld::release();  // the editor starts
    EXPECT_TRUE(echoes());
    EXPECT_NE(typeLine("typed after"), "");
  }
  {
    ui::EchoHeld held(slave);
    EXPECT_FALSE(echoes());
  }
  EXPECT_TRUE(echoes()) << "put back when the program ends without an editor";
}

TEST_F(EchoHeldTest, ASignalThatEndsTheProgramPutsTheTerminalBack) {
  for (int signal : {SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signal);
    const pid_t child = ::fork();
    if (child == 0) {
      ui::EchoHeld held(slave);
      ::raise(signal);
      ::_exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_TRUE(echoes());
  }
}

}  // namespace
