// Dictionary constructors of the small list models. Each reads its keys
// through the rules of ModelFields.h.

#include <nlohmann/json.hpp>

#include "core/model/Chat.h"
#include "core/model/Comment.h"
#include "core/model/CourseCategory.h"
#include "core/model/Discuss.h"
#include "core/model/GroupList.h"
#include "core/model/ModelFields.h"
#include "core/model/Photo.h"
#include "core/model/Recommend.h"
#include "core/model/Resource.h"
#include "core/model/Teacher.h"
#include "core/model/Thread.h"
#include "core/model/UserClazz.h"
#include "platform/base/Files.h"

using modelfields::idField;
using modelfields::intField;
using modelfields::textField;
using modelfields::valueField;
using nlohmann::json;

// Comment ids are 64-bit through idField; a score outside the 32-bit range is logged and reads 0.
std::shared_ptr<Comment> Comment::initWithDictionary(const json& d) {
  auto m = std::make_shared<Comment>();
  m->ID = idField(d, "id");
  m->realname = textField(d, "realname");
  m->avatar = textField(d, "avatar");
  m->comment = textField(d, "comment");
  m->score = intField(d, "score");
  m->create_time = textField(d, "create_time");
  return m;
}

std::shared_ptr<Teacher> Teacher::initWithDictionary(const json& d) {
  auto m = std::make_shared<Teacher>();
  // The id and both counts stay ModelValue, so a number sent by the server is still a number when
  // stored or sent back.
  m->teacherID = valueField(d, "id");
  m->avatar = textField(d, "avatar");
  m->duty_title_short = textField(d, "duty_title_short");
  m->teacher_name = textField(d, "teacher_name");
  m->teacher_type = textField(d, "teacher_type");
  m->total_course = valueField(d, "total_course");
  m->total_period = valueField(d, "total_period");
  // isSelect and isFirst are not read from the dictionary; every new teacher starts selected and
  // not first.
  m->isSelect = true;
  m->isFirst = false;
  return m;
}

// These three read no key, so any dictionary, even an empty or non-object one, gives a
// default-built object.
std::shared_ptr<GroupList> GroupList::initWithDictionary(const json&) { return std::make_shared<GroupList>(); }
std::shared_ptr<Resource> Resource::initWithDictionary(const json&) { return std::make_shared<Resource>(); }
std::shared_ptr<Recommend> Recommend::initWithDictionary(const json&) { return std::make_shared<Recommend>(); }

std::shared_ptr<Chat> Chat::initWithDictionary(const json& d) {
  auto m = std::make_shared<Chat>();
  m->ID = idField(d, "id");
  m->realname = textField(d, "realname");
  m->avatar = textField(d, "avatar");
  m->createTime = textField(d, "create_time");
  m->content = textField(d, "content");
  // fileName is the avatar's last path component: "img/u/12.png" gives "12.png".
  m->fileName = base::files::lastComponent(m->avatar);
  m->userID = idField(d, "user_id");
  return m;
}

std::shared_ptr<Photo> Photo::initWithDictionary(const json& d) {
  auto m = std::make_shared<Photo>();
  m->ID = idField(d, "id");
  m->userID = idField(d, "user_id");
  m->realname = textField(d, "realname");
  m->title = textField(d, "title");
  m->zanCount = intField(d, "zan_count");
  m->zan = intField(d, "zan");
  m->url = textField(d, "url");
  m->createTime = textField(d, "create_time");
  // filename is set only for a non-empty url, and setThumbnail then builds on it.
  if (!m->url.empty()) m->filename = base::files::lastComponent(m->url);
  m->setThumbnail();
  return m;
}

void Photo::setThumbnail() {
  if (url.empty()) return;
  sfilename = "s_" + filename;
  // url "album/3/a.jpg" with filename "a.jpg" gives sfilename "s_a.jpg" and surl
  // "album/3/s_a.jpg"; url "a.jpg" gives surl "s_a.jpg".
  auto slash = url.rfind('/');
  surl = slash == std::string::npos ? sfilename : url.substr(0, slash) + "/" + sfilename;
}

std::shared_ptr<CourseCategory> CourseCategory::initWithDictionary(const json& d) {
  auto m = std::make_shared<CourseCategory>();
  m->ID = idField(d, "id");
  m->name = textField(d, "name");
  return m;
}

std::shared_ptr<Discuss> Discuss::initWithDictionary(const json& d) {
  auto m = std::make_shared<Discuss>();
  // Discussion ids and thread counts are kept as text, so the number 12 becomes "12".
  m->ID = textField(d, "id");
  m->name = textField(d, "name");
  m->threadCount = textField(d, "thread_count");
  return m;
}

std::shared_ptr<Thread> Thread::initWithDictionary(const json& d) {
  auto m = std::make_shared<Thread>();
  m->ID = textField(d, "id");
  // relation_id goes through textIDField, so a boolean gives "" rather than a text such as "1".
  // The other text fields use textField, which turns a boolean into text.
  m->relationID = modelfields::textIDField(d, "relation_id");
  m->userID = textField(d, "user_id");
  m->pid = textField(d, "pid");
  m->postTime = textField(d, "post_time");
  m->topic = textField(d, "topic");
  m->content = textField(d, "content");
  m->browseCount = textField(d, "browse_count");
  m->replyCount = textField(d, "reply_count");
  m->realname = textField(d, "realname");
  return m;
}

std::shared_ptr<UserClazz> UserClazz::initWithDictionary(const json& d, bool isUser) {
  auto m = std::make_shared<UserClazz>();
  // status is 32-bit; out of range it is logged and reads 0.
  m->status = intField(d, "status");
  m->classID = textField(d, "id");
  // uuid is the same text as the class id.
  m->uuid = m->classID;
  m->className = textField(d, "class_name");
  m->trainingType = textField(d, "training_type");
  m->start = textField(d, "start");
  m->end = textField(d, "end");
  m->introduction = textField(d, "introduction");
  m->isUser = isUser;
  // isUser chooses the extra field: a user's class reads "class_exam", any other reads
  // "sign_verify", and the field not chosen keeps its default.
  if (isUser) {
    m->classExam = textField(d, "class_exam");
  } else {
    m->signVerify = intField(d, "sign_verify");
  }
  return m;
}
