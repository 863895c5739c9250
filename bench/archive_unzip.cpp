// Unpacking lesson packages, side by side with `unzip -o -q` of the same
// archive then a flush of what it wrote (bench/SideBySide.h):
//
//   a 100 MB package (slides and media that do not compress, text that does,
//     in nested folders) into a new folder: goal at least 0.8 of unzip's
//     speed;
//
// The client flushes what it unpacked to disk before it moves it into
// place (the data of each file it wrote, the folders it changed), so
// unzip's side ends with a flush of what lies below its destination in the
// same way (fdatasync of each file, fsync of each folder and of the folder
// above, 16 at a time: benchsupport::flushWhatIsBelow): the same durable
// work for what each side wrote.
//   5,000 small files in 300 folders into a new folder: goal at least 1.2;
//   the same 5,000 files over an existing copy (a lesson downloaded again)
//     of which 0%, 10%, 50% or 100% of the files were changed (the same
//     size, other bytes): one row each, goal at least 1.0 at every row. The
//     client leaves an unchanged file in place; a changed one it writes, as
//     unzip writes every file.
//
// The packages (the large one about ORVANE_BENCH_ZIP_MB megabytes) are made
// with Info-ZIP zip in a temporary folder at start and removed at the end.
// Clearing or preparing a destination is not timed.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/SideBySide.h"
#include "bench/SmallFilesPackage.h"
#include "platform/archive/Unzip.h"
#include "platform/base/Files.h"

namespace {

using benchsupport::makeSmallFiles;
using benchsupport::runProcess;
using benchsupport::zipFolder;

// What the peer's side ends with, in the figures' labels.
const std::string kPeerFlush = "fdatasync of each file and fsync of each folder it wrote";

bool makePackage(const std::string& dir, int64_t megabytes) {
  benchsupport::Random random(0x2545f4914f6cdd1dull);
  auto next = [&] { return random.next(); };
  const char* words[] = {"lesson", "chapter", "public", "servant", "study", "record", "course", "<entry/>", "\n"};
  // About 85 % of the archive is media that does not compress (files of
  // 1 to 4 MB), the rest text that does (about 8 : 1), over 8 lessons.
  int64_t mediaBytes = (megabytes * 85 / 100) << 20;
  int64_t textBytes = (megabytes * 120 / 100) << 20;
  for (int lesson = 0; mediaBytes > 0 || textBytes > 0; lesson = (lesson + 1) % 8) {
    std::string folder = dir + "/lesson" + std::to_string(lesson) + "/data/slides";
    base::files::createDirectories(folder);
    std::string name = folder + "/" + std::to_string(next() % 1000000);
    std::string content;
    if (mediaBytes > 0) {
      size_t size = static_cast<size_t>(std::min<int64_t>(mediaBytes, (1 + next() % 4) << 20));
      content.resize(size);
      for (size_t i = 0; i + 8 <= size; i += 8) {
        uint64_t v = next();
        std::memcpy(&content[i], &v, 8);
      }
      mediaBytes -= static_cast<int64_t>(size);
      name += ".jpg";
    } else {
      size_t size = static_cast<size_t>(std::min<int64_t>(textBytes, 256 << 10));
      while (content.size() < size) content += words[next() % 9], content += ' ';
      textBytes -= static_cast<int64_t>(content.size());
      name += ".xml";
    }
    if (!base::files::writeFileAtomically(name, content)) return false;
  }
  return true;
}

// The two sides unpacking `zip` into the folder `out` answers for each run;
// `prepare` readies it first (not timed).
using Destination = std::function<std::string()>;
benchsupport::Side client(const std::string& zip, Destination out, std::function<bool()> prepare) {
  return {"client", [=] {
            if (!prepare()) return -1.0;
            const std::string to = out();
            return benchsupport::seconds([&] {
              auto r = archive::unzipFile(zip, to);
              if (!r.ok()) std::fprintf(stderr, "unzip failed: %s\n", r.message.c_str());
              return r.ok();
            });
          }};
}
benchsupport::Side infoZip(const std::string& zip, Destination out, std::function<bool()> prepare) {
  return {"unzip", [=] {
            if (!prepare()) return -1.0;
            const std::string to = out();
            return benchsupport::seconds([&] {
              return runProcess({"unzip", "-o", "-q", zip, "-d", to}) == 0 && benchsupport::flushWhatIsBelow(to);
            });
          }};
}

// The files of the folder `dir`, in name order.
std::vector<std::string> filesBelow(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file()) out.push_back(it->path().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Changes `percent` of `files` (spread evenly over them): each keeps its size
// and gets other bytes (every byte inverted).
bool change(const std::vector<std::string>& files, int percent) {
  for (size_t i = 0; i < files.size(); ++i) {
    if (static_cast<int>(i % 100) >= percent) continue;
    auto bytes = base::files::readFile(files[i]);
    if (!bytes) return false;
    for (char& c : *bytes) c = static_cast<char>(~c);
    // Written over in place, not flushed to disk: preparing the copy must
    // not leave the disk busy for the timed part.
    FILE* f = std::fopen(files[i].c_str(), "r+b");
    if (!f) return false;
    const bool written = std::fwrite(bytes->data(), 1, bytes->size(), f) == bytes->size();
    if (std::fclose(f) != 0 || !written) return false;
  }
  return true;
}

}  // namespace

int main() {
  using namespace benchsupport;
  if (runProcess({"zip", "-v"}, "", true) != 0 || runProcess({"unzip", "-v"}, "", true) != 0) {
    std::fprintf(stderr, "zip and unzip are not installed\n");
    return 1;
  }
  const char* mb = std::getenv("ORVANE_BENCH_ZIP_MB");
  const int64_t megabytes = mb ? std::atoll(mb) : 100;
  auto work = base::files::makeTempDirectory(tempRoot(), "orvane-bench-zip-");
  if (!work) return 1;
  const std::string large = *work + "/large.zip", small = *work + "/small.zip";
  if (!makePackage(*work + "/tree", megabytes) || !zipFolder(*work + "/tree", large) ||
      !makeSmallFiles(*work + "/tree") || !zipFolder(*work + "/tree", small)) {
    std::fprintf(stderr, "cannot make the packages\n");
    base::files::removeAll(*work);
    return 1;
  }

  // The large package goes into one folder, emptied before each run. Each
  // run of the small files gets a folder of its own, and the folders are
  // removed only when the figure is done: deleting thousands of files just
  // before making thousands more makes some file systems (ext4 without a
  // journal) search past the recently freed inodes at every new file, which
  // would measure this program's own clearing, not the two tools.
  const std::string out = *work + "/out/data";
  auto empty = [&] { return base::files::removeAll(*work + "/out") && base::files::createDirectories(*work + "/out"); };
  auto none = [] { return true; };
  int run = 0;
  const Destination same = [&] { return out; };
  const Destination fresh = [&] {
    const std::string folder = *work + "/out/" + std::to_string(++run);
    base::files::createDirectories(folder);  // the lesson's folder; unzip makes only the last level
    return folder + "/data";
  };
  // An existing copy of the small package, as a finished earlier unpacking
  // left it, a share of its files then changed; each run unpacks over it
  // again, so before each run (not timed) the same files are changed again.
  std::vector<std::string> copyFiles;
  auto existing = [&](int percent) {
    return [&, percent] {
      if (!base::files::isDirectory(out)) {
        if (!empty() || runProcess({"unzip", "-o", "-q", small, "-d", out}) != 0) return false;
        copyFiles = filesBelow(out);
      }
      return change(copyFiles, percent);
    };
  };

  const std::string size = std::to_string(megabytes) + " MB";
  bool ok = compare("unzip " + size + " package, new folder, vs unzip -o -q then " + kPeerFlush, Ratio::Speed,
                    atLeast(0.8), client(large, same, empty), infoZip(large, same, empty));
  empty();
  ok = compare("unzip 5,000 small files, new folder, vs unzip -o -q then " + kPeerFlush, Ratio::Speed, atLeast(1.2),
               client(small, fresh, none), infoZip(small, fresh, none)) &&
       ok;
  empty();
  for (int percent : {0, 10, 50, 100}) {
    ok = compare("unzip 5,000 small files over a copy with " + std::to_string(percent) +
                     "% of its files changed, vs unzip -o -q then " + kPeerFlush,
                 Ratio::Speed, atLeast(1.0), client(small, same, existing(percent)),
                 infoZip(small, same, existing(percent))) &&
         ok;
  }
  base::files::removeAll(*work);
  return ok ? 0 : 1;
}
