// Reading a course manifest of 2,000 lessons (100 chapters of 20) into
// models, against `xmllint --noout` on the same file. bench/xml_bench.sh runs
// them and prints the time ratios.
//
//   BM_LoadManifest          read the file and ParseManager::loadImsmanifestXML
//                            into chapters and lessons (in process)
//   BM_LibxmlTreeOnly        what `xmllint --noout` does, in process: parse
//                            the file into a tree and free it
//   BM_LoadManifestProcess   a fresh process of this program reading the
//                            file into models once (--once FILE)
//   BM_XmllintProcess        a fresh `xmllint --noout FILE` process
//
// The manifest is generated into a temporary folder at start and removed at
// the end.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/package/ParseManager.h"
#include "platform/base/Files.h"

extern char** environ;

// The two libxml2 calls of the baseline. The benchmark links libxml2 through
// the client library but does not see its headers, so they are declared here
// as libxml2 declares them.
extern "C" {
struct _xmlDoc;
_xmlDoc* xmlReadFile(const char* filename, const char* encoding, int options);
void xmlFreeDoc(_xmlDoc* doc);
}
constexpr int kXmlParseNonet = 1 << 11;  // XML_PARSE_NONET

namespace {

constexpr int kChapters = 100;
constexpr int kLessonsPerChapter = 20;

std::string gManifest;
std::string gSelf;

std::string makeManifest() {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<manifest identifier=\"course_bench\" version=\"1.0\">\n"
      "  <organizations default=\"ORG_BENCH\">\n"
      "    <organization identifier=\"ORG_BENCH\">\n"
      "      <title>公务员能力建设</title>\n";
  std::string resources = "  <resources>\n";
  int lesson = 0;
  for (int c = 0; c < kChapters; ++c) {
    std::string ch = std::to_string(c + 1);
    xml += "      <item identifier=\"CH_" + ch + "\" identifierref=\"RES_CH_" + ch + "\" isvisible=\"true\">\n";
    xml += "        <title>第" + ch + "章 依法行政与公共服务</title>\n";
    resources += "    <resource identifier=\"res_ch_" + ch + "\" type=\"webcontent\" href=\"SCO_CH_" + ch +
                 "/index.html\"/>\n";
    for (int l = 0; l < kLessonsPerChapter; ++l, ++lesson) {
      char id[16];
      std::snprintf(id, sizeof id, "%05d", lesson + 1);
      xml += "        <item identifier=\"IT_" + std::string(id) + "\" identifierref=\"SCO_" + id +
             "\" isvisible=\"true\">\n          <title>" + ch + "." + std::to_string(l + 1) +
             " 公务员职业道德建设专题讲座</title>\n        </item>\n";
      resources += "    <resource identifier=\"sco_" + std::string(id) + "\" type=\"webcontent\" href=\"SCO_" + id +
                   "/index.html\">\n      <file href=\"SCO_" + id + "/1.mp4\"/>\n    </resource>\n";
    }
    xml += "      </item>\n";
  }
  xml += "    </organization>\n  </organizations>\n" + resources + "  </resources>\n</manifest>\n";
  return xml;
}

size_t loadOnce(const std::string& path) {
  auto bytes = base::files::readFile(path);
  ParseManager pm;
  auto chapters = pm.loadImsmanifestXML(bytes.value_or(""));
  size_t lessons = 0;
  for (auto& c : chapters) lessons += c->cellList.size();
  return lessons;
}

bool runProcess(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_LoadManifest(benchmark::State& state) {
  size_t lessons = 0;
  for (auto _ : state) {
    lessons = loadOnce(gManifest);
    benchmark::DoNotOptimize(lessons);
  }
  if (lessons != kChapters * kLessonsPerChapter) state.SkipWithError("wrong lesson count");
  state.counters["lessons"] = static_cast<double>(lessons);
}
BENCHMARK(BM_LoadManifest)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LibxmlTreeOnly(benchmark::State& state) {
  for (auto _ : state) {
    _xmlDoc* doc = xmlReadFile(gManifest.c_str(), nullptr, kXmlParseNonet);
    if (!doc) state.SkipWithError("parse failed");
    xmlFreeDoc(doc);
  }
}
BENCHMARK(BM_LibxmlTreeOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadManifestProcess(benchmark::State& state) {
  for (auto _ : state) {
    if (!runProcess({gSelf, "--once", gManifest})) state.SkipWithError("--once failed");
  }
}
BENCHMARK(BM_LoadManifestProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_XmllintProcess(benchmark::State& state) {
  for (auto _ : state) {
    if (!runProcess({"xmllint", "--noout", gManifest})) state.SkipWithError("xmllint failed or missing");
  }
}
BENCHMARK(BM_XmllintProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // --once FILE: read the manifest into models once and exit (the process
  // side of the comparison); exit status 0 when it held 2,000 lessons.
  if (argc == 3 && std::strcmp(argv[1], "--once") == 0) {
    return loadOnce(argv[2]) == kChapters * kLessonsPerChapter ? 0 : 1;
  }
  // --write FILE: only write the generated manifest (for inspection).
  if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
    return base::files::writeFileAtomically(argv[2], makeManifest()) ? 0 : 1;
  }

  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  gSelf = n > 0 ? std::string(self, static_cast<size_t>(n)) : argv[0];
  auto folder = base::files::makeTempDirectory("/tmp", "xml_bench");
  if (!folder) return 1;
  gManifest = base::files::join(*folder, "imsmanifest.xml");
  if (!base::files::writeFileAtomically(gManifest, makeManifest())) return 1;

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  base::files::removeAll(*folder);
  return 0;
}
