// Reading a course manifest of 2,000 lessons (100 chapters of 20) into
// models, side by side with `xmllint --noout` on the same file
// (bench/SideBySide.h):
//
//   as a whole process: a fresh process of this program reading the file
//     into models (--once FILE), against a fresh xmllint process; goal
//     within 1.5x. This program links the package reader alone, so the
//     process loads what a process that reads packages needs, nothing more;
//   in process: ParseManager::loadImsmanifestXML of the file's bytes,
//     against the libxml2 tree parse that xmllint performs; goal within 3x.
//
// Each side of a pair runs 20 times, so that a pair outlasts the noise of a
// single start. The manifest is generated into a temporary folder at start
// and removed at the end.

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/SideBySide.h"
#include "core/package/ParseManager.h"
#include "platform/base/Files.h"

namespace {

constexpr int kChapters = 100;
constexpr int kLessonsPerChapter = 20;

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

// Runs `once` kRounds times; false at the first failure.
constexpr int kRounds = 20;
bool rounds(const std::function<bool()>& once) {
  for (int i = 0; i < kRounds; ++i)
    if (!once()) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace benchsupport;
  constexpr size_t kLessons = kChapters * kLessonsPerChapter;
  // --once FILE: read the manifest into models once and exit (the process
  // side of the comparison); exit status 0 when it held 2,000 lessons.
  if (argc == 3 && std::strcmp(argv[1], "--once") == 0) return loadOnce(argv[2]) == kLessons ? 0 : 1;
  // --write FILE: only write the generated manifest (for inspection).
  if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
    return base::files::writeFileAtomically(argv[2], makeManifest()) ? 0 : 1;
  }

  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  const std::string program = n > 0 ? std::string(self, static_cast<size_t>(n)) : argv[0];
  auto folder = base::files::makeTempDirectory(tempRoot(), "orvane-bench-xml-");
  if (!folder) return 1;
  const std::string manifest = base::files::join(*folder, "imsmanifest.xml");
  if (!base::files::writeFileAtomically(manifest, makeManifest())) return 1;

  bool ok = compare(
      "2,000-lesson manifest, whole process (x20), vs xmllint --noout", Ratio::Time,
      atMost(1.5),
      {"client", [&] { return seconds([&] { return rounds([&] { return runProcess({program, "--once", manifest}) == 0; }); }); }},
      {"xmllint", [&] {
         return seconds([&] { return rounds([&] { return runProcess({"xmllint", "--noout", manifest}) == 0; }); });
       }});
  ok = compare("2,000-lesson manifest, in process (x20), vs libxml2 tree parse",
               Ratio::Time, atMost(3.0),
               {"client", [&] { return seconds([&] { return rounds([&] { return loadOnce(manifest) == kLessons; }); }); }},
               {"libxml2", [&] {
                  return seconds([&] {
                    return rounds([&] {
                      xmlDoc* doc = xmlReadFile(manifest.c_str(), nullptr, XML_PARSE_NONET);
                      xmlFreeDoc(doc);
                      return doc != nullptr;
                    });
                  });
                }}) &&
       ok;
  base::files::removeAll(*folder);
  return ok ? 0 : 1;
}
