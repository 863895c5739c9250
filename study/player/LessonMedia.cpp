/*
 * Decides where a lesson's media plays from and where it resumes, and formats quality and time
 * text for the players. sourceOf prefers the downloaded file under the download path. Otherwise it
 * builds a server address whose file name follows the stored play quality. resumePosition reads
 * the study row's stored position and duration, picks a start and logs the decision.
 */
#include "study/player/LessonMedia.h"

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "core/model/Course.h"
#include "core/model/ImsmanifestXML.h"
#include "core/store/FileManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/Strings.h"
#include "platform/base/UserDefaults.h"
#include "platform/base/Value.h"

namespace lessonmedia {

Source sourceOf(const Course& course, ImsmanifestXML& lesson) {
  Source s;
  const std::string folder = lesson.lessonFolder();
  const std::string file = lesson.filename();
  // Each name is checked as a single path component before joining. If any check fails, path stays
  // empty and local stays false, so the lesson streams.
  const bool safe = base::files::isSafeComponent(course.courseNO) && base::files::isSafeComponent(folder);
  if (safe && base::files::isSafeComponent(file)) {
    s.path = base::files::join(FileManager::sharedManager().QoDownloadPath(),
                               "course/" + course.courseNO + "/" + folder + "/" + file);
    s.local = FileManager::sharedManager().fileExists(s.path);
  }
  if (s.local) {
    s.address = s.path;
  } else {
    using base::strings::encodeQueryValue;
    // Only a course whose definition is 1 picks a quality file; quality 0 gives "1_L.mp4". Every
    // other course streams "1.mp4".
    const std::string name = course.definition == 1 ? qualityFile(playQuality()) : "1.mp4";
    // The course number and folder are query-encoded; the file name is always one of three fixed
    // names.
    s.address = base::AppContext::current().settings().baseUrl() + "/course/" + encodeQueryValue(course.courseNO) +
                "/" + encodeQueryValue(folder) + "/" + name;
  }
  base::log::line("urlStr = " + s.address);
  return s;
}

int64_t playQuality() { return base::AppContext::current().userDefaults().integerForKey(kChangeDefinition); }

std::string qualityFile(int64_t quality) {
  if (quality == 2) return "1_H.mp4";
  if (quality == 0) return "1_L.mp4";
  return "1.mp4";
}

std::optional<std::string> qualityTitle(int64_t quality) {
  switch (quality) {
    case 2: return std::string("高清");
    case 1: return std::string("标清");
    case 0: return std::string("流畅");
    default: return std::nullopt;
  }
}

double storedDuration(const std::optional<nlohmann::json>& row) {
  return row ? base::floatValue(base::objectWithKey(*row, "duration")) : 0;
}

double resumePosition(const std::optional<nlohmann::json>& row) {
  const double duration = storedDuration(row);
  const double location = row ? base::floatValue(base::objectWithKey(*row, "lesson_location")) : 0;
  // With duration 300, location 299 differs by 1 (not more than 2) and gives 0, while location 120
  // gives 120. Without a row both values are 0, so the start is 0.
  const double from = duration - location > kResumeMargin ? location : 0;
  if (!row) {
    base::log::line("resume: nothing stored for the lesson: it plays from the start");
  } else {
    // A value the row does not hold reads as "none", not as an empty text.
    auto stored = [&row](const char* key) {
      std::string text = base::textOfKey(*row, key);
      // Empty text and the two null spellings are all logged as "none".
      return text.empty() || text == "<null>" || text == "(null)" ? std::string("none") : text;
    };
    base::log::format("resume: stored position %s s of %s s: it plays from %g s", stored("lesson_location").c_str(),
                      stored("duration").c_str(), from);
  }
  return from;
}

std::string clockText(double seconds) {
  // Negative values clamp to 0 and fractions are dropped: 125.9 gives "02:05", and 3725 gives
  // "62:05".
  const auto s = static_cast<long long>(std::max(0.0, seconds));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld", s / 60, s % 60);
  return buf;
}

std::string wholeSeconds(double seconds) {
  char buf[64];
  // "%.f" prints zero decimals.
  std::snprintf(buf, sizeof buf, "%.f", seconds);
  return buf;
}

}  // namespace lessonmedia
