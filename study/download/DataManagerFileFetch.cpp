// The service hub's single-file fetches outside the download queues: a
// course's manifest or a lesson's data package from the course content, and
// a named document into the user's "file" folder.
//
// Both fetch into a temporary file first and put it in place only when the
// server answered it whole with 200, so a server fault or a cut connection
// never takes the place of what the user already has: a manifest stored by
// an earlier visit (and with it offline study of downloaded lessons) or a
// document fetched before.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/model/ImsmanifestXML.h"
#include "core/net/DataManager.h"
#include "core/net/MemberAction.h"
#include "core/package/ParseManager.h"
#include "core/store/FileManager.h"
#include "core/store/UnpackQueue.h"
#include "core/util/ShowManager.h"
#include "core/util/UtilManager.h"
#include "platform/archive/Unzip.h"
#include "platform/base/AppContext.h"
#include "platform/base/Dispatch.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Strings.h"
#include "platform/base/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequest.h"

namespace {

constexpr const char* kManifestName = "imsmanifest.xml";
constexpr const char* kPackageName = "data.zip";
constexpr const char* kDownloadingText = "下载中...";

// A whole answer: 200, or a 206 whose range is the whole file (what a
// server may answer even to a request without a range).
bool wholeAnswer(const net::HttpResponse& response, const std::string& file) {
  if (response.status == 200) return true;
  if (response.status != 206) return false;
  auto range = response.header("Content-Range");
  long long first = -1, last = -1, total = -1;
  if (!range || std::sscanf(range->c_str(), "bytes %lld-%lld/%lld", &first, &last, &total) != 3) return false;
  return first == 0 && last + 1 == total && base::files::fileSize(file) == total;
}

size_t lessonCount(const std::vector<std::shared_ptr<ImsmanifestXML>>& chapters) {
  size_t n = 0;
  for (const auto& chapter : chapters) n += chapter->cellList.size();
  return n;
}

}  // namespace

struct DataManager::FileFetch {
  std::string course;  // the first component of its path
  std::shared_ptr<net::HttpRequest> request;
  std::string part;
  BoolBlock done;
};

void DataManager::downloadFile(const std::string& path, bool isIms, BoolBlock finish) {
  // The files go into the asking member's folder, fixed now, and only
  // while that member's sign-in stands; so does what the caller hears, and
  // what the member is told of a failure.
  const signin::Action asked = signin::Action::current();
  const std::string what = "the fetch of " + path;
  if (!asked.maySend(what)) return;
  auto done = asked.bind(what, [finish](bool ok) {
    if (finish) finish(ok);
  });
  // Why a package or a manifest did not come in for the disk's sake, said
  // after the caller is done (it takes its loading text away): the lesson
  // does not open, the course page lists no lessons it did not have.
  auto ended = asked.bind(what, [done](const std::string& why) {
    done(false);
    if (!why.empty()) ShowManager::sharedManager().showInfo(why);
  });
  const std::string& root = asked.folder();
  if (root.empty() || !base::files::isSafeRelativePath(path)) {
    base::log::line("refused course path: " + path);
    done(false);
    return;
  }
  if (const std::string* refusal = isIms ? nullptr : packageRefusal(path)) {
    // The same package would be refused again: not fetched, but said.
    base::log::line("package of " + path + " not fetched: it was refused");
    ended(*refusal);
    return;
  }
  // The course folder is made without following links: one planted there
  // would take the manifest, the package and its unpacked files elsewhere.
  if (!FileManager::sharedManager().createDirectory(base::files::join("course", path))) {
    ended(writeFailureText(errno));
    return;
  }
  const std::string folder = base::files::join(base::files::join(root, "course"), path);
  const std::string name = isIms ? kManifestName : kPackageName;
  const std::string destination = base::files::join(folder, name);
  // A working file of this fetch alone (another fetch of the same lesson
  // has its own), so that one a killed run left is swept.
  auto working = base::files::createWorkingFile(folder, name);
  if (!working) {
    const int error = errno;
    base::log::format("cannot fetch %s: %s", destination.c_str(), std::strerror(error));
    ended(writeFailureText(error));
    return;
  }
  ::close(working->fd);
  const std::string part = working->path;
  // The course number and lesson folder go into the address as path
  // components, each encoded, like the lesson downloads' addresses.
  std::string url = context_.settings().baseUrl() + "/course";
  for (size_t start = 0; start <= path.size();) {
    const size_t slash = std::min(path.find('/', start), path.size());
    url += "/" + base::strings::encodeQueryValue(path.substr(start, slash - start));
    start = slash + 1;
  }
  url += "/" + std::string(name);
  base::log::line("file urlstr = " + url);

  auto request = std::make_shared<net::HttpRequest>(url);
  request->destinationPath = part;
  request->resendable = true;  // a file is only read
  request->continueInBackground = true;
  auto fetch = std::make_shared<FileFetch>(FileFetch{path.substr(0, path.find('/')), request, part, done});
  fileFetches_.push_back(fetch);
  std::weak_ptr<FileFetch> weakFetch = fetch;
  auto answered = [this, weakFetch] {
    auto it = std::find(fileFetches_.begin(), fileFetches_.end(), weakFetch.lock());
    if (it != fileFetches_.end()) fileFetches_.erase(it);
  };
  request->onFinished = [this, asked, what, path, isIms, folder, destination, part, done, ended,
                         answered](net::HttpRequest& r) {
    answered();
    // Nothing of a member whose sign-in has passed is written any more.
    if (!asked.stands(what)) {
      base::files::removeAll(part);
      return;
    }
    if (!wholeAnswer(r.response, part)) {
      base::log::format("file status = %d", r.response.status);
      base::files::removeAll(part);
      done(false);
      return;
    }
    base::NotificationCenter::defaultCenter().post("downloadFinished");
    if (isIms) {
      // A manifest that lists no lesson would leave the course without
      // lessons: the one stored before stays.
      auto bytes = base::files::readFile(part);
      bool usable = bytes && lessonCount(ParseManager::sharedManager().loadImsmanifestXML(*bytes)) > 0;
      if (usable) usable = base::files::moveReplacing(part, destination);
      if (usable) FileManager::sharedManager().courseFoldersChanged(destination);
      if (!usable) {
        base::log::line("manifest refused: " + destination);
        base::files::removeAll(part);
      }
      done(usable);
      return;
    }
    // Unpacked off the main loop; the caller hears of it when it has ended.
    UnpackQueue::shared().unpack(part, base::files::join(folder, "data"),
                                 [this, path, part, done, ended](const archive::UnzipResult& result) {
                                   base::files::removeAll(part);
                                   if (result.ok()) {
                                     done(true);
                                     return;
                                   }
                                   base::log::format("unzip failed: %s", result.message.c_str());
                                   bool refused = false;
                                   const std::string why = unpackFailureText(result.status, &refused);
                                   if (refused) packageRefusals_[path] = why;
                                   ended(why);
                                 });
  };
  request->onFailed = [part, ended, answered](net::HttpRequest& r) {
    answered();
    base::log::line("error = " + r.response.error.describe());
    base::files::removeAll(part);
    ended(fetchFailureText(r.response.error));
  };
  net::HttpClient::shared().start(request);
}

void DataManager::cancelFileFetches(const std::string& courseNO) {
  std::vector<std::shared_ptr<FileFetch>> kept, cancelled;
  for (auto& fetch : fileFetches_) (fetch->course == courseNO ? cancelled : kept).push_back(fetch);
  fileFetches_ = std::move(kept);
  for (const auto& fetch : cancelled) {
    base::log::line("fetch cancelled, its course's files are removed: " + fetch->request->url);
    fetch->request->cancel();
    base::files::removeAll(fetch->part);
    dispatch::main([done = fetch->done] { done(false); });
  }
}

void DataManager::downloadFile(const std::string& address, int32_t type, BoolBlock finish) {
  const signin::Action asked = signin::Action::current();
  if (!asked.maySend("the document " + address)) return;
  auto done = [finish](bool ok) {
    if (finish) finish(ok);
  };
  if (!UtilManager::sharedManager().isEnableNetWork()) {
    done(false);
    return;
  }
  std::string name = address;
  if (size_t cut = name.find_first_of("?#"); cut != std::string::npos) name.resize(cut);
  name = base::files::lastComponent(name);
  const std::string& root = asked.folder();
  if (root.empty() || !base::files::isSafeComponent(name)) {
    base::log::line("refused document name: " + name);
    done(false);
    return;
  }
  if (!FileManager::sharedManager().createDirectory("file") || !FileManager::sharedManager().createDirectory("temp")) {
    done(false);
    return;
  }
  const std::string destination = base::files::join(base::files::join(root, "file"), name);
  const std::string arrived = base::files::join(base::files::join(root, "temp"), name);
  const std::string fileDir = base::files::join(root, "file");

  auto request = std::make_shared<net::HttpRequest>(address);
  request->destinationPath = arrived;
  request->resendable = true;  // a file is only read
  request->continueInBackground = true;
  // The progress is that of this fetch's own overlay: what shows over it
  // later is not moved or taken away by it.
  const ShowManager::Ticket progress = ShowManager::sharedManager().showProgressWithInfo(kDownloadingText);
  request->onDownloadProgress = [progress](const net::TransferProgress& p) {
    ShowManager::sharedManager().setProgress(progress, static_cast<float>(p.fraction));
  };
  request->onFinished = [asked, progress, type, name, arrived, destination, fileDir, done](net::HttpRequest& r) {
    ShowManager::sharedManager().setProgress(progress, 1.0);
    // A document of a member whose sign-in has passed names nothing for
    // the member signed in now (its name is kept in the user defaults).
    if (!asked.stands("the document " + name)) {
      base::files::removeAll(arrived);
      return;
    }
    // Only a document the server answered with 200 replaces the one held.
    if (r.response.status != 200 || !base::files::isFile(arrived) ||
        !base::files::moveReplacing(arrived, destination)) {
      base::log::format("document status = %d", r.response.status);
      base::files::removeAll(arrived);
      done(false);
      return;
    }
    auto& defaults = base::UserDefaults::standard();
    const std::string key = "filename_" + std::to_string(type);
    const std::string old = defaults.getString(key).value_or("");
    if (!old.empty() && old != name && base::files::isSafeComponent(old))
      base::files::removeAll(base::files::join(fileDir, old));
    defaults.setString(key, name);
    defaults.synchronize();
    done(true);
  };
  request->onFailed = [asked, progress, arrived, done, name](net::HttpRequest& r) {
    ShowManager::sharedManager().setProgress(progress, 1.0);
    base::log::line("error = " + r.response.error.describe());
    base::files::removeAll(arrived);
    if (asked.stands("the document " + name)) done(false);
  };
  net::HttpClient::shared().start(request);
}
