#pragma once
// What the video players share about a lesson's media: where it plays from
// (its downloaded file, or the server in the play quality), where it
// resumes, and how its times and quality read.
//
//   auto source = lessonmedia::sourceOf(*course, *lesson);
//   playerView->isLocalFile = source.local;
//   playerView->initWithURL(source.address);
//   playerView->seekToTimeWithSeconds(lessonmedia::resumePosition(row));
//
// THREADS: main thread (reads the user defaults and the file tree).

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

class Course;
class ImsmanifestXML;

namespace lessonmedia {

// The user default of the play quality: 0 smooth, 1 standard, 2 high.
inline constexpr const char* kChangeDefinition = "ChangeDefinition";
// A stored position this close to the stored duration starts again at 0.
inline constexpr double kResumeMargin = 2.0;

struct Source {
  bool local = false;
  std::string path;     // the downloaded file's absolute path ("" when it cannot be named)
  std::string address;  // what the player loads: the path, or the stream
};

// The lesson's file "course/<courseNO>/<lesson folder>/<file name>" below
// the user's folder when it exists; otherwise the stream under the course
// content address, in the play quality for a course with several
// qualities. Names that are not safe path components give no local file.
Source sourceOf(const Course& course, ImsmanifestXML& lesson);

// "ChangeDefinition" (0 when unset).
int64_t playQuality();
// "1_H.mp4" for 2, "1_L.mp4" for 0, "1.mp4" for anything else.
std::string qualityFile(int64_t quality);
// "高清", "标清", "流畅" for 2, 1, 0; nullopt for other values.
std::optional<std::string> qualityTitle(int64_t quality);

// Where a lesson starts from its study row: the stored "lesson_location"
// when the stored "duration" exceeds it by more than 2 s, otherwise 0.
double resumePosition(const std::optional<nlohmann::json>& row);
// The row's "duration" (0 without one).
double storedDuration(const std::optional<nlohmann::json>& row);

// "mm:ss": whole minutes (past 59 too) and seconds.
std::string clockText(double seconds);
// "%.f" of the position: C rounding, half to even.
std::string wholeSeconds(double seconds);

}  // namespace lessonmedia
