#pragma once
// Shared by the PDF tests: the fixture, pixel reading, and the standard
// tools (qpdf, pdftoppm) as independent checks where they are installed.

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>

#include "platform/pdf/Page.h"
#include "tests/support/Shell.h"
#include "tests/support/TestApp.h"

namespace pdftest {

using Rgb = std::tuple<int, int, int>;

inline std::string lessonPdf() { return testsupport::fixturePath("pdf/lesson.pdf"); }

inline Rgb pixel(const pdf::Bitmap& b, int x, int y) {
  if (x < 0 || y < 0 || x >= b.width || y >= b.height) return {-1, -1, -1};
  size_t i = (static_cast<size_t>(y) * b.width + x) * 3;
  return {b.rgb[i], b.rgb[i + 1], b.rgb[i + 2]};
}

inline bool installed(const char* tool) {
  int status = 0;
  testsupport::runCommand(std::string("command -v ") + tool + " >/dev/null 2>&1", &status);
  return status == 0;
}

// True when qpdf finds the file sound, or is not installed.
inline bool checkedByQpdf(const std::string& path) {
  if (!installed("qpdf")) return true;
  int status = 0;
  testsupport::runCommand("qpdf --check '" + path + "' >/dev/null 2>&1", &status);
  return status == 0;
}

// Page `page` of the file as pdftoppm draws it at 72 dpi, or an empty
// bitmap when pdftoppm is not installed.
inline pdf::Bitmap pdftoppm(const std::string& path, int page, const std::string& workDir) {
  pdf::Bitmap b;
  if (!installed("pdftoppm")) return b;
  std::string out = workDir + "/pdftoppm-page";
  int status = 0;
  testsupport::runCommand("pdftoppm -r 72 -singlefile -f " + std::to_string(page) + " -l " + std::to_string(page) +
                              " '" + path + "' '" + out + "' 2>/dev/null",
                          &status);
  std::ifstream in(out + ".ppm", std::ios::binary);
  std::string magic;
  int maxValue = 0;
  in >> magic >> b.width >> b.height >> maxValue;
  in.get();
  if (status != 0 || magic != "P6" || maxValue != 255) return {};
  b.rgb.resize(static_cast<size_t>(b.width) * b.height * 3);
  in.read(reinterpret_cast<char*>(b.rgb.data()), static_cast<std::streamsize>(b.rgb.size()));
  return b;
}

}  // namespace pdftest
