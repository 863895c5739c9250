#pragma once
// Pieces the benchmark programs share: this process's peak memory, running
// a standard tool, and a sample server in a child process so that the
// figures are the client's own.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace benchsupport {

// This process's peak resident memory so far, in MiB.
inline double peakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Runs a program (found on PATH) with its arguments, in `cwd` when given,
// its standard output thrown away when `quiet`, and waits for it. Answers
// its exit status, or -1 when it could not run or did not exit.
inline int runProcess(const std::vector<std::string>& args, const std::string& cwd = "", bool quiet = false) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  if (quiet) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Flushes what lies below the folder, and the folder above it (where its
// own name stands), as the client's unpacker flushes what it wrote: the
// data of each file (fdatasync) and the names of each folder (fsync), on up
// to 16 threads at once, never the rest of the file system. The durable end
// of a peer's unpacking. False when something cannot be opened or flushed.
inline bool flushWhatIsBelow(const std::string& folder) {
  struct Item {
    std::string path;
    bool folder;
  };
  std::vector<Item> items;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    items.push_back({it->path().string(), it->is_directory()});
  if (ec) return false;
  items.push_back({folder, true});
  items.push_back({std::filesystem::path(folder).parent_path().string(), true});
  std::atomic<size_t> next{0};
  std::atomic<bool> ok{true};
  auto flush = [&] {
    for (size_t i; (i = next++) < items.size();) {
      const Item& item = items[i];
      const int fd = ::open(item.path.c_str(), O_RDONLY | O_CLOEXEC | (item.folder ? O_DIRECTORY : 0));
      if (fd < 0 || (item.folder ? ::fsync(fd) : ::fdatasync(fd)) != 0) ok = false;
      if (fd >= 0) ::close(fd);
    }
  };
  std::vector<std::thread> threads;
  for (size_t t = 0; t < std::min<size_t>(16, items.size()); ++t) threads.emplace_back(flush);
  for (std::thread& t : threads) t.join();
  return ok;
}

// The peak memory of a run of the program, in MiB, through /usr/bin/time (a
// child spawned from this process would report this process's peak too);
// -1 when it cannot be measured.
inline double peakRssMbOf(const std::vector<std::string>& args, const std::string& reportFile) {
  std::vector<std::string> timed = {"/usr/bin/time", "-f", "%M", "-o", reportFile};
  timed.insert(timed.end(), args.begin(), args.end());
  if (runProcess(timed, "", true) != 0) return -1;
  FILE* f = std::fopen(reportFile.c_str(), "r");
  if (!f) return -1;
  long kb = -1;
  if (std::fscanf(f, "%ld", &kb) != 1) kb = -1;
  std::fclose(f);
  return kb < 0 ? -1 : static_cast<double>(kb) / 1024.0;
}

// A fast, repeatable stream of pseudo-random numbers (xorshift) for test
// data: the same seed gives the same data on every run.
class Random {
 public:
  explicit Random(uint64_t seed) : x_(seed) {}
  uint64_t next() {
    x_ ^= x_ << 13;
    x_ ^= x_ >> 7;
    x_ ^= x_ << 17;
    return x_;
  }

 private:
  uint64_t x_;
};

// The temporary folder for a benchmark's data: $TMPDIR when set, else /tmp.
inline std::string tempRoot() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

struct ServerProcess {
  pid_t pid = -1;  // -1: the server did not start
  int port = -1;
};

// Called in the child once its server listens (-1 when it could not start).
// It does not return: the child waits there, its server alive, until it is
// stopped or this process ends.
using ServerReady = std::function<void(int port)>;

// Forks a child that runs `serve`, which starts a sample server and calls
// `ready` with its port; a `serve` that comes back without calling it counts
// as a failure. Call before this process makes any thread. When no port
// comes back the child is stopped, a line says so on standard error, and
// pid is -1.
inline ServerProcess startServerProcess(const std::function<void(const ServerReady& ready)>& serve) {
  ServerProcess server;
  int ports[2];
  if (pipe(ports) != 0) return server;
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    close(ports[0]);
    const int out = ports[1];
    serve([out](int port) {
      if (write(out, &port, sizeof port) != sizeof port) _exit(1);
      close(out);
      pause();
      _exit(0);
    });
    int none = -1;
    if (write(out, &none, sizeof none) != sizeof none) _exit(1);
    _exit(1);
  }
  close(ports[1]);
  int port = -1;
  if (pid < 0 || read(ports[0], &port, sizeof port) != sizeof port || port <= 0) {
    std::fprintf(stderr, "the sample server did not start\n");
    if (pid > 0) kill(pid, SIGTERM);
    close(ports[0]);
    return server;
  }
  close(ports[0]);
  server.pid = pid;
  server.port = port;
  return server;
}

inline void stopServerProcess(const ServerProcess& server) {
  if (server.pid <= 0) return;
  kill(server.pid, SIGTERM);
  waitpid(server.pid, nullptr, 0);
}

}  // namespace benchsupport
