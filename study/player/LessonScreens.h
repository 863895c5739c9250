#pragma once
// What the openers of lessons (the course page, the download list) ask of
// the three-screen player and the PDF viewer. Those screens are made from
// their scenes ("ThreeScreenPlayViewController", "PPTViewController") and
// answer these interfaces; while a scene is not registered its lessons do
// not open and the opener says "此栏目暂未开放".

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

class ImsmanifestXML;

namespace lessonscreens {

inline constexpr const char* kThreeScreenScene = "ThreeScreenPlayViewController";
inline constexpr const char* kPdfScene = "PPTViewController";
inline constexpr const char* kNotOpenText = "此栏目暂未开放";

}  // namespace lessonscreens

// The three-screen player, presented modally; the opener calls these once
// the presentation has completed.
class ThreeScreenLesson {
 public:
  virtual ~ThreeScreenLesson() = default;
  virtual void setCourseID(const std::string& courseID) = 0;
  // Plays the lesson's voice from its folder (local) or from the server.
  virtual void loadCourseWithCourse(const std::shared_ptr<ImsmanifestXML>& lesson, bool local) = 0;
  // Resumes at the row's position (the same rule as the video players).
  virtual void seekTimeTo(const std::optional<nlohmann::json>& row) = 0;
};

// The PDF viewer, presented modally after its file was set.
class PdfLesson {
 public:
  virtual ~PdfLesson() = default;
  virtual void setFilepath(const std::string& path) = 0;
};
