#include "core/model/Download.h"

#include <nlohmann/json.hpp>

#include <cmath>

#include "core/model/ImsmanifestXML.h"
#include "core/model/ModelFields.h"
#include "core/store/DownloadCourseDao.h"
#include "core/store/FileManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/Strings.h"
#include "study/download/CircularProgressView.h"

std::shared_ptr<Download> Download::initWithDictionary(const nlohmann::json& row) {
  auto job = std::make_shared<Download>();
  job->ID = modelfields::textField(row, "course_sco_id");
  job->courseNO = modelfields::textField(row, "course_no");
  job->courseID = modelfields::idField(row, "course_id");
  job->ware_type = modelfields::intField(row, "courseware_type");
  // Type 6 is a video course, as the course model reads it.
  if (job->ware_type == 6) job->ware_type = 1;
  job->definition = modelfields::intField(row, "definition");
  return job;
}

namespace {

// The file a lesson of that courseware type fetches; "" for kinds without
// one (online pages, unknown types).
std::string fileOf(int32_t wareType, ImsmanifestXML& entry) {
  switch (wareType == 6 ? 1 : wareType) {  // 6 is read as a video course
    case 3:
      return "1.mp3";
    case 2:
      return "1.pdf";
    case 1:
      return entry.filename();
    default:
      return "";
  }
}

}  // namespace

std::string Download::refusal(const std::string& courseNO, int32_t wareType, ImsmanifestXML& entry) {
  const std::string file = fileOf(wareType, entry);
  if (file.empty()) return "courseware type " + std::to_string(wareType) + " has no file";
  // Course number, lesson folder and file name become path components on
  // the device: each must be one safe name.
  if (!base::files::isSafeComponent(courseNO) || !base::files::isSafeComponent(entry.lessonFolder()) ||
      !base::files::isSafeComponent(file))
    return "unsafe course number, folder or file name";
  return "";
}

bool Download::setImsmanifest(const std::shared_ptr<ImsmanifestXML>& entry) {
  imsmanifest = entry;
  if (!entry) return false;
  type = 0;
  status = entry->status;
  progressdl = entry->progress;
  if (ware_type == 6) ware_type = 1;  // read as a video course, as the course model does
  if (const std::string why = refusal(courseNO, ware_type, *entry); !why.empty()) {
    base::log::line("download refused for lesson " + ID + ": " + why);
    return false;
  }
  filename = fileOf(ware_type, *entry);
  const std::string folder = entry->lessonFolder();
  using base::strings::encodeQueryValue;
  const std::string root = base::AppContext::current().settings().baseUrl() + "/course";
  const std::string remote = root + "/" + encodeQueryValue(courseNO) + "/" + encodeQueryValue(folder);
  const std::string local =
      base::files::join(FileManager::sharedManager().QoDownloadPath(), "course/" + courseNO + "/" + folder);
  dataurl = remote + "/data.zip";
  datapath = local + "/data.zip";
  resourceurl = remote + "/" + encodeQueryValue(filename);
  resourcepath = local + "/" + filename;
  return true;
}

void Download::setProgress(float progress) {
  if (progress == 0.0f || std::isnan(progress)) return;
  if (!cpv || cpv->ID != ID) return;  // the button now shows another lesson
  if (imsmanifest) {
    imsmanifest->progress = progress;
    imsmanifest->status = 3;
  }
  progressdl = progress;
  cpv->changProgressStatus(3);
  cpv->setProgress(progress);
  DownloadCourseDao::sharedInstance().updateStatus(ID, 3, progress);
}
