#pragma once
// One lesson waiting for, or in, the offline download queue: which lesson it
// is, from which server addresses its data package and its single file come
// and where on the device they go, its status and progress, and the
// download-state button that shows it now.
//
//   auto job = Download::initWithDictionary(row);   // a joined, null-cleaned row
//   if (job->setImsmanifest(entry)) queue(job);      // false: no job (logged)
//
// Addresses and paths, with the course number N and the lesson folder F
// (the first component of the entry's resource path):
//   dataurl       <base>/course/N/F/data.zip
//   resourceurl   <base>/course/N/F/<filename>
//   datapath      <user folder>/course/N/F/data.zip
//   resourcepath  <user folder>/course/N/F/<filename>
// with filename "1.mp3" (three-screen), "1.pdf" (document) or the entry's
// video file name ("1.mp4", "1_L.mp4", "1_H.mp4").
//
// THREADS: main thread; setProgress writes the lesson's row synchronously on
// the database queue.

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

class CircularProgressView;
class ImsmanifestXML;
class Resource;
namespace ui {
class ImageView;
}

class Download {
 public:
  Download() = default;

  // ID := "course_sco_id", courseNO := "course_no", courseID := "course_id",
  // ware_type := "courseware_type", definition := "definition".
  static std::shared_ptr<Download> initWithDictionary(const nlohmann::json& row);

  // Binds the lesson entry (courseNO and ware_type set before) and computes
  // the file name, addresses and paths. Only a lesson with a file makes a
  // job: courseware types 1, 2 and 3 (6 is read as 1). Any other type, a
  // course number or lesson folder that is not a safe path component (an
  // entry without a resource path included), or an unsafe stored file name,
  // makes no job: logged, false, and no address or path is set.
  bool setImsmanifest(const std::shared_ptr<ImsmanifestXML>& entry);
  // Why a lesson of a course with this number and courseware type cannot be
  // a job (the refusal setImsmanifest logs), "" when it can. Checked by the
  // screens before they write the lesson's row.
  static std::string refusal(const std::string& courseNO, int32_t wareType, ImsmanifestXML& entry);

  // The engine's progress report while a single file downloads: only a
  // positive progress, and only while `cpv` still shows this lesson, moves
  // the entry, the job, the button and the lesson's "download_course" row to
  // status 3 and that progress.
  void setProgress(float progress);

  std::string ID;                            // the lesson key
  std::shared_ptr<Resource> resource;        // a document instead of a lesson; never set
  std::shared_ptr<ImsmanifestXML> imsmanifest;
  std::shared_ptr<CircularProgressView> cpv;  // the button that shows this job now
  std::shared_ptr<ui::ImageView> imageView;   // not used
  int64_t type = 0;                          // 0: a lesson (the only kind)
  int32_t status = 0;                        // download status
  float progressdl = 0.0f;                   // 0..1
  std::string courseNO;
  int64_t courseID = 0;
  int32_t ware_type = 0;                     // 1 video (6 read as 1), 2 document, 3 three-screen
  int32_t definition = 0;
  std::string filename;
  std::string dataurl;
  std::string resourceurl;
  std::string datapath;
  std::string resourcepath;
};
