#include "core/net/DataManager.h"

#include "core/model/Chat.h"
#include "core/model/Course.h"
#include "core/model/Login.h"
#include "core/model/Photo.h"
#include "core/package/ParseManager.h"
#include "core/store/DBAccress.h"
#include "platform/base/AppContext.h"
#include "platform/net/RequestQueue.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"

DataManager::DataManager(base::AppContext& context)
    : isHaveChild(context.single<ParseManager>().isHaveChild), context_(context) {
  // Device flags: a phone is "short" when its screen is exactly 480 points
  // high; other idioms set neither flag.
  if (ui::Device::current().userInterfaceIdiom == ui::UserInterfaceIdiom::Phone) {
    if (ui::Screen::main().size().height == 480)
      isIphone = true;
    else
      isIphone5 = true;
  }
  // The two download queues run one request at a time. Progress accuracy is
  // a property of the requests here (the file queue's requests report their
  // download progress, the package queue's do not ask for it).
  netWorkQueue = std::make_unique<net::RequestQueue>(1);
  dataPackageQueue = std::make_unique<net::RequestQueue>(1);
  // The network activity indicator does not exist on this platform: nothing
  // to turn off.
}

DataManager::~DataManager() = default;

DataManager& DataManager::sharedManager() { return base::AppContext::current().single<DataManager>(); }

void DataManager::insertCourse(const std::vector<std::shared_ptr<Course>>& courses, const std::string& sourceID,
                               int32_t type) {
  DBAccress handle;
  handle.insertCourse(courses, sourceID, type);
}

int32_t DataManager::loadPhotoList(std::vector<std::shared_ptr<Photo>>& list, int32_t type, int64_t photoID,
                                   const std::string& relationID) {
  DBAccress handle;
  return handle.loadPhotoList(list, type, photoID, relationID);
}

int32_t DataManager::loadChatList(std::vector<std::shared_ptr<Chat>>& list, int32_t type, int64_t chatID,
                                  const std::string& relationID) {
  DBAccress handle;
  return handle.loadChatList(list, type, chatID, relationID);
}
