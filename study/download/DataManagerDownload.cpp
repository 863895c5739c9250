// The download engine of the service hub (declared in core/net/DataManager.h).

#include <unistd.h>

#include <algorithm>
#include <any>
#include <optional>
#include <cerrno>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/net/DeviceRequest.h"
#include "core/model/Download.h"
#include "core/model/ImsmanifestXML.h"
#include "core/model/Login.h"
#include "core/net/DataManager.h"
#include "core/net/MemberAction.h"
#include "core/store/DownloadCourseDao.h"
#include "core/store/FileManager.h"
#include "core/store/UnpackQueue.h"
#include "core/util/ShowManager.h"
#include "core/util/UtilManager.h"
#include "platform/archive/Unzip.h"
#include "platform/base/AppContext.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/UserDefaults.h"
#include "platform/base/Value.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/RequestQueue.h"
#include "study/download/CircularProgressView.h"

namespace {

constexpr const char* kJobKey = "dl";

std::shared_ptr<Download> jobOf(const net::HttpRequest& request) {
  auto it = request.userInfo.find(kJobKey);
  if (it == request.userInfo.end()) return nullptr;
  const auto* job = std::any_cast<std::shared_ptr<Download>>(&it->second);
  return job ? *job : nullptr;
}

// The job's button while it still shows the job (rows are reused).
CircularProgressView* buttonShowing(const Download& job) {
  return job.cpv && job.cpv->ID == job.ID ? job.cpv.get() : nullptr;
}

void post(const char* name) { base::NotificationCenter::defaultCenter().post(name); }

// "course/N/F" or "temporary/N/F" below the user's folder, relative.
std::string lessonPath(const char* top, const Download& job) {
  return std::string(top) + "/" + job.courseNO + "/" + (job.imsmanifest ? job.imsmanifest->lessonFolder() : "");
}

// The kind of the download started last, for the user.
void rememberKind(int64_t kind) {
  const std::string member = device::userID();
  if (member.empty()) return;
  auto& defaults = base::UserDefaults::standard();
  defaults.setInteger("download_" + member, kind);
  defaults.synchronize();
}

// A start whose lesson folders cannot be made below the user folder (a
// link planted on the way, a file in the way) fails like a request that
// could not write its file; nothing is fetched.
void refuseFolders(net::HttpRequest& request) {
  request.response.error.code = net::HttpError::Code::File;
  request.response.error.message = "the lesson's folders cannot be made below the user folder";
}

// Removes a file of the engine below the user folder, no link followed.
void removeLessonFile(const std::string& path) {
  if (!path.empty()) FileManager::sharedManager().deleteFolderPath(path);
}

// The fetched archive at `path` under a working name beside it, of its
// unpack's own (swept should the run end first): the lesson deleted while
// it unpacks and fetched again puts its new archive at `path`, which the
// first unpack and its clean-up then never reach. With nothing at `path`
// (a delete took it) the name stays free, and the unpack finds no archive
// there. nullopt (errno telling why) when it cannot be taken.
std::optional<std::string> takeArchive(const std::string& path) {
  auto working = base::files::createWorkingFile(base::files::parentPath(path), base::files::lastComponent(path));
  if (!working) return std::nullopt;
  ::close(working->fd);
  if (::rename(path.c_str(), working->path.c_str()) != 0) {
    const int why = errno;
    ::unlink(working->path.c_str());
    if (why == ENOENT) return working->path;
    errno = why;
    return std::nullopt;
  }
  return working->path;
}

bool answered(const net::HttpRequest& request) {
  // A 206 reaches here only when its range continued the partial file (the
  // client fails any other), so both mean the whole file is in place.
  return request.response.status == 200 || request.response.status == 206;
}

}  // namespace

void DataManager::downloadDataPackage(const std::shared_ptr<Download>& job) {
  if (!job || !job->imsmanifest) return;
  job->imsmanifest->status = 1;
  if (auto* button = buttonShowing(*job)) {
    button->changProgressStatus(1);
    button->setProgress(0.0f);
    button->showProgressView(true);
    DownloadCourseDao::sharedInstance().updateStatus(job->ID, 1, 0.0f);
  }

  auto& files = FileManager::sharedManager();
  const std::string temporary = lessonPath("temporary", *job);
  const bool folders = files.createDirectory(temporary) && files.createDirectory(lessonPath("course", *job) + "/data");
  rememberKind(1);

  auto request = std::make_shared<net::HttpRequest>(job->dataurl);
  request->userInfo[kJobKey] = job;
  request->destinationPath = job->datapath;
  request->temporaryPath = base::files::join(files.QoDownloadPath(), temporary + "/data.zip");
  request->allowResume = true;
  request->resendable = true;  // a lesson file is only read
  request->continueInBackground = true;
  request->tag = kPackageTag;
  request->onFinished = [this](net::HttpRequest& r) { requestFinished(r); };
  request->onFailed = [this](net::HttpRequest& r) { requestFailed(r); };
  if (!folders) {
    post(kStartDownload);
    request->temporaryPath.clear();
    refuseFolders(*request);
    requestFailed(*request);
    return;
  }
  dataPackageQueue->add(request);
  // Told once the request is queued: the screens reloading for it find the
  // lesson under way.
  post(kStartDownload);
}

void DataManager::downloadResource(const std::shared_ptr<Download>& job) {
  if (!job || !job->imsmanifest) return;
  if (!UtilManager::sharedManager().isEnableNetWork()) {
    ShowManager::sharedManager().showInfo(kNetworkFailedText);
    return;
  }
  auto& files = FileManager::sharedManager();
  const std::string temporary = lessonPath("temporary", *job);
  const bool folders = files.createDirectory(temporary) && files.createDirectory(lessonPath("course", *job));
  if (auto* button = buttonShowing(*job)) {
    button->changProgressStatus(3);
    button->setProgress(job->progressdl);
    button->showProgressView(true);
    DownloadCourseDao::sharedInstance().updateStatus(job->ID, 3, job->progressdl);
  }
  rememberKind(2);

  auto request = std::make_shared<net::HttpRequest>(job->resourceurl);
  request->userInfo[kJobKey] = job;
  request->destinationPath = job->resourcepath;
  request->temporaryPath = base::files::join(files.QoDownloadPath(), temporary + "/" + job->filename);
  request->allowResume = true;
  request->resendable = true;  // a lesson file is only read
  request->continueInBackground = true;
  request->tag = kResourceTag;
  std::weak_ptr<Download> weak = job;
  request->onDownloadProgress = [weak](const net::TransferProgress& p) {
    if (auto j = weak.lock()) j->setProgress(static_cast<float>(p.fraction));
  };
  request->onFinished = [this](net::HttpRequest& r) { requestFinished(r); };
  request->onFailed = [this](net::HttpRequest& r) { requestFailed(r); };
  if (!folders) {
    post(kStartDownload);
    refuseFolders(*request);
    requestFailed(*request);
    return;
  }
  netWorkQueue->add(request);
  post(kStartDownload);
}

void DataManager::requestFinished(net::HttpRequest& request) {
  base::log::format("url = %s", request.url.c_str());
  auto job = jobOf(request);
  if (!job || !job->imsmanifest) return;
  // The answer's file was put in place in the lesson's folder: a size
  // counted before no longer holds.
  FileManager::sharedManager().courseFoldersChanged(request.destinationPath);

  if (request.tag == kPackageTag) {
    if (!answered(request)) {
      base::log::format("package of %s answered %d", job->ID.c_str(), request.response.status);
      requestFailed(request);
      return;
    }
    const std::string folder =
        base::files::join(FileManager::sharedManager().QoDownloadPath(), lessonPath("course", *job) + "/data");
    // Unpacked off the main loop; the lesson goes on downloading (its row)
    // until the unpack has ended, and reads as unpacking meanwhile (its
    // button, and the rows the screens fill again).
    const auto archive = takeArchive(job->datapath);
    if (!archive) {
      const int why = errno;
      base::log::format("package of %s not unpacked: it cannot be taken under a working name", job->ID.c_str());
      endFailed(job, kPackageTag, request.temporaryPath, writeFailureText(why), false);
      return;
    }
    unpacking_.push_back(job);
    if (auto* button = buttonShowing(*job)) button->showUnpacking(true);
    post(kInitDownloadStatus);
    UnpackQueue::shared().unpack(*archive, folder,
                                 [this, job, temporary = request.temporaryPath,
                                  archive = *archive](const archive::UnzipResult& unpacked) {
                                   packageUnpacked(job, temporary, archive, unpacked);
                                 });
    return;
  }

  if (request.tag == kResourceTag) {
    if (!answered(request)) {
      base::log::format("file of %s answered %d", job->ID.c_str(), request.response.status);
      // Another 2xx answer was moved into place by the client: it is not
      // the lesson's file.
      if (request.response.status >= 200 && request.response.status < 300) removeLessonFile(job->resourcepath);
      requestFailed(request);
      return;
    }
    job->imsmanifest->status = 4;
    job->imsmanifest->progress = 1.0f;
    if (auto* button = buttonShowing(*job)) button->changProgressStatus(4);
    DownloadCourseDao::sharedInstance().updateStatus(job->ID, 4, 1.0f);
    std::erase(downloadCourseList, job);
    post(kDownloadFinished);
    startDownloadFromWaiting();
  }
}

void DataManager::packageUnpacked(const std::shared_ptr<Download>& job, const std::string& temporaryPath,
                                  const std::string& archive, const archive::UnzipResult& unpacked) {
  std::erase(unpacking_, job);
  // The unpack's own archive goes whatever came of it; nothing else at the
  // lesson's names is this unpack's.
  removeLessonFile(archive);
  if (auto* button = buttonShowing(*job)) button->showUnpacking(false);
  // The lesson's job as the list holds it now: none when the lesson was
  // paused, cancelled or deleted while its package unpacked (or the list
  // was emptied), and nothing more is done for it then.
  auto listed = downloadWithKey(job->ID);
  if (listed && !listed->imsmanifest) listed = nullptr;
  if (!unpacked.ok()) {
    base::log::format("package of %s not unpacked: %s %s", job->ID.c_str(), archive::toString(unpacked.status),
                      unpacked.message.c_str());
    // A refused package is kept as refused whatever became of its lesson:
    // the same package is not fetched again in this run.
    bool refused = false;
    const std::string reason = unpackFailureText(unpacked.status, &refused);
    if (refused && job->imsmanifest) packageRefusals_[job->courseNO + "/" + job->imsmanifest->lessonFolder()] = reason;
    if (listed == job) {
      endFailed(listed, kPackageTag, temporaryPath, reason, refused);
      return;
    }
    // The lesson left the list meanwhile, or another job of its key stands
    // there now (taken up again, or another member's after a sign-out): the
    // failure was this job's alone, and only its own archive went.
    if (!listed || listed->imsmanifest->status == 0) {
      startDownloadFromWaiting();
      post(kDownloadFinished);
    } else if (isDownloading(listed->ID)) {
      // Fetching or unpacking its own package already.
      post(kDownloadFinished);
    } else {
      // It fetches its own package (a refused one is refused by its own
      // fetch again).
      post(kDownloadFinished);
      startDownloadJob(listed);
    }
    return;
  }
  post(kDownloadFinished);
  // Status 0: a screen cancelled the lesson meanwhile.
  if (!listed || listed->imsmanifest->status == 0)
    startDownloadFromWaiting();
  else if (listed == job)
    downloadResource(listed);
  else if (!isDownloading(listed->ID))
    // Taken up again while it unpacked (after a pause, a delete or a
    // sign-out): a delete that waited for the unpack has run by now, and
    // another user's lesson of that key has no package in its own folder,
    // so the lesson goes on with whatever it still lacks.
    startDownloadJob(listed);
}

void DataManager::requestFailed(net::HttpRequest& request) {
  if (request.response.failed())
    base::log::format("download failed, error = %s", request.response.error.describe().c_str());
  endFailed(request, fetchFailureText(request.response.error), false);
}

void DataManager::endFailed(net::HttpRequest& request, const std::string& reason, bool refused) {
  endFailed(jobOf(request), request.tag, request.temporaryPath, reason, refused);
}

void DataManager::endFailed(const std::shared_ptr<Download>& job, int64_t tag, const std::string& temporaryPath,
                            const std::string& reason, bool refused) {
  if (!job || !job->imsmanifest) return;
  if (tag == kResourceTag || tag == kPackageTag) {
    float progress = 0.0f;
    if (tag == kResourceTag) {
      // The progress reached, as long as the partial file holds it: a full
      // disk took it away, and the next start begins again.
      if (base::files::exists(temporaryPath)) progress = job->progressdl;
      job->progressdl = progress;
    } else {
      // A bad archive is not kept: the next start fetches the package again.
      removeLessonFile(job->datapath);
      removeLessonFile(temporaryPath);
    }
    job->imsmanifest->status = 6;
    job->imsmanifest->progress = progress;
    if (auto* button = buttonShowing(*job)) {
      button->changProgressStatus(6);
      button->setProgress(progress);
    }
    // Kept in memory first: the row's write may fail as well (the database
    // lies on the same disk), and the screens and the next start must still
    // see a failure, never a download going on.
    DownloadFailure& failure = downloadFailures_[job->ID];
    failure = DownloadFailure{progress, reason, refused, false};
    failure.stored = DownloadCourseDao::sharedInstance().updateStatus(job->ID, 6, progress, reason);
    if (!reason.empty()) ShowManager::sharedManager().showInfo(reason);
  }
  std::erase(downloadCourseList, job);
  startDownloadFromWaiting();
  post(kDownloadFinished);
}

const DataManager::DownloadFailure* DataManager::downloadFailure(const std::string& key) const {
  auto it = downloadFailures_.find(key);
  return it == downloadFailures_.end() ? nullptr : &it->second;
}

void DataManager::forgetDownloadFailure(const std::string& key) { downloadFailures_.erase(key); }

void DataManager::storeDownloadFailures() {
  for (auto& [key, failure] : downloadFailures_)
    if (!failure.stored)
      failure.stored = DownloadCourseDao::sharedInstance().updateStatus(key, 6, failure.progress, failure.reason);
}

void DataManager::stopDownload(int32_t kind, const std::string& identifier) {
  std::function<bool(const Download&)> matches;
  if (kind == 1) {
    int64_t courseID = base::intValue(nlohmann::json(identifier));
    matches = [courseID](const Download& job) { return job.courseID == courseID; };
    std::erase_if(downloadCourseList, [&](const std::shared_ptr<Download>& job) { return job && matches(*job); });
  } else if (kind == 0) {
    matches = [identifier](const Download& job) { return job.ID == identifier; };
  } else {
    return;
  }
  auto chosen = [&](const net::HttpRequest& r) {
    auto job = jobOf(r);
    return job && matches(*job);
  };
  dataPackageQueue->cancelIf(chosen);
  netWorkQueue->cancelIf(chosen);
}

int32_t DataManager::getCurrentOperationCount() const { return static_cast<int32_t>(netWorkQueue->operationCount()); }

int32_t DataManager::getAllOperationCount() const {
  return static_cast<int32_t>(netWorkQueue->operationCount() + dataPackageQueue->operationCount() +
                              unpacking_.size());
}

bool DataManager::downloadsMayUseNetwork() const {
  auto& util = UtilManager::sharedManager();
  if (util.isEnableWIFI()) return true;
  return util.isEnable3G() && base::UserDefaults::standard().boolForKey("isEnable3G");
}

bool DataManager::downloadsBusy() const { return getAllOperationCount() != 0 || !handOversDue_.empty(); }

void DataManager::expectHandOver(const std::string& key) { ++handOversDue_[key]; }

void DataManager::handOver(const std::string& key, bool start) {
  auto due = handOversDue_.find(key);
  if (due != handOversDue_.end() && --due->second <= 0) handOversDue_.erase(due);
  if (!start) return;
  if (auto job = downloadWithKey(key))
    startDownloadJob(job);
  else
    startDownloadFromWaiting();
}

bool DataManager::isUnpacking(const std::string& key) const {
  // Only into the folder of the member signed in: an unpack a sign-out left
  // running is another folder's, whatever lesson of that key this member has.
  const std::string folder = FileManager::sharedManager().QoDownloadPath() + "/";
  return std::any_of(unpacking_.begin(), unpacking_.end(), [&](const std::shared_ptr<Download>& job) {
    return job->ID == key && job->datapath.starts_with(folder);
  });
}

bool DataManager::isInterrupted(const Download& job) const {
  if (!job.imsmanifest) return false;
  const int32_t status = job.imsmanifest->status;
  return (status == 1 || status == 3 || status == 5) && !isDownloading(job.ID);
}

bool DataManager::isDownloading(const std::string& key) const {
  if (handOversDue_.count(key)) return true;
  if (isUnpacking(key)) return true;
  for (auto* queue : {dataPackageQueue.get(), netWorkQueue.get()})
    for (const auto& request : queue->operations())
      if (auto job = jobOf(*request); job && job->ID == key) return true;
  return false;
}

void DataManager::startDownloadFromWaiting() {
  storeDownloadFailures();
  if (downloadsBusy()) return;
  if (!downloadsMayUseNetwork()) return;
  // A copy: starting a job may change the list.
  const auto list = downloadCourseList;
  for (const auto& job : list) {
    // A lesson cut short while it downloaded (a sign-out, the network, the
    // end of a run) waits its turn as a queued one does.
    if (!job || (job->status != 2 && !isInterrupted(*job))) continue;
    startDownloadJob(job);
    return;
  }
}

const char* DataManager::unpackFailureText(archive::UnzipStatus status, bool* refused) {
  if (refused) *refused = false;
  switch (status) {
    case archive::UnzipStatus::NoSpace:
      return kNoSpaceText;
    case archive::UnzipStatus::WriteFailed:
      return kWriteFailedText;
    case archive::UnzipStatus::Missing:
      // A removal took the archive: nothing was refused, nothing to say.
      return "";
    default:
      if (refused) *refused = true;
      return kPackageRefusedText;
  }
}

std::string DataManager::fetchFailureText(const net::HttpError& error) {
  switch (error.code) {
    case net::HttpError::Code::NoSpace:
      return kNoSpaceText;
    case net::HttpError::Code::File:
      return kWriteFailedText;
    default:
      return "";
  }
}

const char* DataManager::writeFailureText(int error) {
  return error == ENOSPC || error == EDQUOT ? kNoSpaceText : kWriteFailedText;
}

const std::string* DataManager::packageRefusal(const std::string& lessonPath) const {
  auto it = packageRefusals_.find(lessonPath);
  return it == packageRefusals_.end() ? nullptr : &it->second;
}

bool DataManager::lessonLacksPackage(const Download& job) {
  return job.imsmanifest && lessonLacksPackage(job.ware_type, job.courseNO, job.imsmanifest->lessonFolder());
}

bool DataManager::lessonLacksPackage(int32_t coursewareType, const std::string& courseNO,
                                     const std::string& lessonFolder) {
  if (coursewareType != 3) return false;
  const std::string relative = "course/" + courseNO + "/" + lessonFolder + "/data";
  if (!base::files::isSafeRelativePath(relative)) return true;
  const std::string data = base::files::join(FileManager::sharedManager().QoDownloadPath(), relative);
  return !base::files::isDirectory(data) || base::files::listDirectory(data).empty();
}

bool DataManager::startDownloadJob(const std::shared_ptr<Download>& job) {
  if (!job) return false;
  // A member's lesson goes only while a member is signed in (a sign-out
  // empties the list; nothing of theirs starts after it).
  if (!signin::Action::current().maySend("the download of lesson " + job->ID)) return false;
  if (job->ware_type == 3) {
    if (lessonLacksPackage(*job))
      downloadDataPackage(job);
    else
      downloadResource(job);
    return true;
  }
  if (job->ware_type == 1 || job->ware_type == 2) {
    downloadResource(job);
    return true;
  }
  return false;
}

std::shared_ptr<Download> DataManager::downloadWithKey(const std::string& key) const {
  for (const auto& job : downloadCourseList)
    if (job && job->ID == key) return job;
  return nullptr;
}

void DataManager::removeDownloadWithKey(const std::string& key) {
  auto it = std::find_if(downloadCourseList.begin(), downloadCourseList.end(),
                         [&](const std::shared_ptr<Download>& job) { return job && job->ID == key; });
  if (it != downloadCourseList.end()) downloadCourseList.erase(it);
}

void DataManager::pauseAllDownloads() {
  // Each cut job with the stage it was in.
  std::vector<std::pair<std::shared_ptr<Download>, int64_t>> cut;
  for (auto* queue : {dataPackageQueue.get(), netWorkQueue.get()})
    for (const auto& request : queue->operations())
      if (auto job = jobOf(*request)) cut.emplace_back(job, request->tag);
  // A package being unpacked ends unpacked or not, but nothing follows it.
  for (const auto& job : unpacking_) cut.emplace_back(job, kPackageTag);
  doLogOut();
  auto& rows = DownloadCourseDao::sharedInstance();
  for (const auto& [job, tag] : cut) {
    if (!job->imsmanifest) continue;
    const float progress = tag == kPackageTag ? 0.0f : job->progressdl;
    job->imsmanifest->status = 6;
    job->imsmanifest->progress = progress;
    if (auto* button = buttonShowing(*job)) {
      button->changProgressStatus(6);
      button->setProgress(progress);
    }
    rows.updateStatus(job->ID, 6, progress);
  }
}
