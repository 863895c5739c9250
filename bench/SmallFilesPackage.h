#pragma once
// The package of many small files that the unpacking figures share: 5,000
// files (200 bytes to 6 KB of text: pages, scripts, captions) spread over
// 300 folders two levels deep, zipped with Info-ZIP zip.

#include <string>

#include "bench/BenchSupport.h"
#include "platform/base/Files.h"

namespace benchsupport {

// Writes the files into the folder `dir`.
inline bool makeSmallFiles(const std::string& dir) {
  Random random(0x9e3779b97f4a7c15ull);
  auto next = [&] { return random.next(); };
  const char* words[] = {"<div>", "lesson", "page", "function", "var", "caption", "00:01:02,500", "\n", "</div>"};
  constexpr int kFolders = 300, kFiles = 5000;
  for (int i = 0; i < kFiles; ++i) {
    const int folder = i % kFolders;
    std::string path = dir + "/sco" + std::to_string(folder / 20) + "/page" + std::to_string(folder);
    if (i < kFolders && !base::files::createDirectories(path)) return false;
    std::string content;
    const size_t size = 200 + next() % 6000;
    while (content.size() < size) content += words[next() % 9], content += ' ';
    static const char* kinds[] = {".html", ".js", ".css", ".srt", ".xml"};
    if (!base::files::writeFileAtomically(path + "/f" + std::to_string(i) + kinds[i % 5], content)) return false;
  }
  return true;
}

// Zips what the folder `tree` holds into `zip` (names relative to it), then
// removes the folder.
inline bool zipFolder(const std::string& tree, const std::string& zip) {
  const bool ok = runProcess({"zip", "-q", "-r", "-X", zip, "."}, tree) == 0;
  base::files::removeAll(tree);
  return ok;
}

}  // namespace benchsupport
