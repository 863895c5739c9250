// The answer loader of the service hub: fetch a list of the device interface
// into the user's json folder, read it back and map it by answer type.

#include <nlohmann/json.hpp>

#include <any>
#include <array>
#include <optional>

#include "core/model/Chat.h"
#include "core/model/Comment.h"
#include "core/model/Course.h"
#include "core/model/CourseCategory.h"
#include "core/model/Discuss.h"
#include "core/model/Photo.h"
#include "core/model/Teacher.h"
#include "core/model/Thread.h"
#include "core/model/UserClazz.h"
#include "core/net/AnswerOrder.h"
#include "core/net/DataManager.h"
#include "core/net/ListMembers.h"
#include "core/net/MemberAction.h"
#include "core/net/StoredAnswer.h"
#include "core/store/FileManager.h"
#include "core/util/ShowManager.h"
#include "core/util/UtilManager.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/Strings.h"
#include "platform/base/Value.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"

namespace {

using json = nlohmann::json;

constexpr const char* kLoadingText = "加载中,请稍后...";

// "json/<fileName>" under the folder of the member who asked, or nothing
// without a folder or for a name that is not a relative path of safe
// components.
std::optional<std::string> cachePath(const signin::Action& action, const std::string& fileName) {
  const std::string& root = action.folder();
  if (root.empty()) return std::nullopt;
  if (!base::files::isSafeRelativePath(fileName)) {
    base::log::line("refused cache file name: " + fileName);
    return std::nullopt;
  }
  return base::files::join(base::files::join(root, "json"), fileName);
}

// What a fetch brought: whether a whole answer of the service came (gzip-
// encoded, status 200, a body: what the cache takes), with the body of a
// completed answer with HTTP status 200 (empty otherwise), and the spinner
// the fetch showed, to be taken down once the answer is handed on.
struct Fetched {
  bool answered = false;
  std::string body;
  ShowManager::Ticket spinner = ShowManager::kNoTicket;
  // Why no usable answer came, should none have: not sent (offline), the
  // request's failure, or an answer that cannot be used.
  DataManager::Unanswered why = DataManager::Unanswered::Failed;
  std::optional<net::HttpError> lost;  // the request failed so
};
using FetchBlock = std::function<void(Fetched&& fetched)>;

// The answer types of lists that are only read: their fetch may go again
// over a new connection when a kept-alive one closes as it is reused. Any
// other type goes out once: the whole answer (type 8) is what electing and
// unelecting read, and the push tags (type 20) come from "notice!register".
bool isPlainRead(int64_t jsonType) {
  switch (jsonType) {
    case jsontype::kComment:
    case jsontype::kCourse:
    case jsontype::kCategory:
    case jsontype::kSubject:
    case jsontype::kRecommend:
    case jsontype::kUserCourse:
    case jsontype::kUserClass:
    case jsontype::kClass:
    case jsontype::kClassCourse:
    case jsontype::kChat:
    case jsontype::kClassUsers:
    case jsontype::kPhotoPage:
    case jsontype::kPhotoPraise:
    case jsontype::kChannel:
    case jsontype::kStudyRecord:
    case jsontype::kTeacher:
    case jsontype::kDiscuss:
    case jsontype::kThread:
    case jsontype::kReply:
    case jsontype::kDocument:
      return true;
    default:
      return false;
  }
}

// The answer types whose callers rewrite or change the enrolment rows: the
// enrolment lists (7, 12) and an elect's or unelect's whole answer (8).
// Their answers keep the order they came in among themselves as well
// (AnswerOrder.h).
bool changesEnrolments(int64_t jsonType) {
  return jsonType == jsontype::kUserCourse || jsonType == jsontype::kClassCourse ||
         jsonType == jsontype::kWholeAnswer;
}

// Fetches the address; `done` gets what came (main loop). Offline: nothing
// is sent and `done` runs at once.
void fetch(const std::string& url, const std::string& fileName, bool showLoadingMessage, bool resendable,
           FetchBlock done) {
  if (!UtilManager::sharedManager().isEnableNetWork()) {
    Fetched offline;
    offline.why = DataManager::Unanswered::Offline;
    done(std::move(offline));
    return;
  }
  // The spinner holds the finger until the answer is in, a list's as an
  // action's: nothing under it is tapped twice or acted on meanwhile.
  const ShowManager::Ticket spinner =
      showLoadingMessage ? ShowManager::sharedManager().showWithInfo(kLoadingText) : ShowManager::kNoTicket;
  auto request = std::make_shared<net::HttpRequest>(base::strings::escapeUrl(url));
  request->acceptGzip = true;
  request->continueInBackground = true;
  request->resendable = resendable;
  request->onFinished = [fileName, spinner, done](net::HttpRequest& r) {
    Fetched fetched;
    fetched.spinner = spinner;
    // Only a whole answer of the real service may replace the last good
    // one: gzip-encoded (the service's JSON answers are) and status 200, so
    // an error page never takes the place of a list.
    fetched.answered = r.response.gzipped && r.response.status == 200 && !r.response.body.empty();
    if (!fetched.answered)
      base::log::format("answer for %s not kept: HTTP %d%s", fileName.c_str(), r.response.status,
                        r.response.body.empty() ? ", no body" : r.response.gzipped ? "" : ", not gzip-encoded");
    // The body is handed on, never copied: a list answer can be tens of MB.
    if (r.response.status == 200) fetched.body = std::move(r.response.body);
    done(std::move(fetched));
  };
  request->onFailed = [spinner, done](net::HttpRequest& r) {
    Fetched fetched;
    fetched.spinner = spinner;
    fetched.why = DataManager::unansweredBy(r.response.error);
    fetched.lost = r.response.error;
    done(std::move(fetched));
  };
  net::HttpClient::shared().start(request);
}

// The members of the array under `key` ("" or a non-array gives none),
// read in place.
const json& arrayAt(const json& object, const std::string& key) {
  static const json kNone = json::array();
  if (!object.is_object()) return kNone;
  auto it = object.find(key);
  return it != object.end() && it->is_array() ? *it : kNone;
}

// Calls `take` with each member of the array under `key` that carries a
// usable id under every one of `keys` (none: every member), in order; the
// others are left out and reported once (ListMembers.h).
template <typename Take>
void eachMember(const json& object, const std::string& key, const listmembers::Keys& keys, Take take) {
  listmembers::Gate gate(key, keys);
  for (const json& e : arrayAt(object, key))
    if (gate.admits(e)) take(e);
  gate.report();
}

JsonList elementsOf(const json& object, const std::string& key, const listmembers::Keys& keys) {
  JsonList out;
  eachMember(object, key, keys, [&out](const json& e) { out.emplace_back(e); });
  return out;
}

template <typename Make>
JsonList modelsOf(const json& object, const std::string& key, const listmembers::Keys& keys, Make make) {
  JsonList out;
  eachMember(object, key, keys, [&out, &make](const json& e) { out.emplace_back(make(e)); });
  return out;
}

// The home page's groups (which have no id), each shared, never copied
// (the screen keeps them as they are mapped: a group may hold a hundred
// thousand tiles); with `tileKey`, each with only the tiles under it that
// carry an id under `keys`.
JsonList groupsOf(const json& object, const std::string& key, const char* tileKey, const listmembers::Keys& keys) {
  JsonList out;
  for (const json& group : arrayAt(object, key)) {
    if (!tileKey || !group.is_object()) {
      out.emplace_back(std::make_shared<const json>(group));
      continue;
    }
    // The group's own fields, then only the tiles kept: the tiles are
    // copied once.
    json kept = json::object();
    for (auto field = group.begin(); field != group.end(); ++field)
      if (field.key() != tileKey) kept[field.key()] = field.value();
    json tiles = json::array();
    eachMember(group, tileKey, keys, [&tiles](const json& tile) { tiles.push_back(tile); });
    kept[tileKey] = std::move(tiles);
    out.emplace_back(std::make_shared<const json>(std::move(kept)));
  }
  return out;
}

// The answer types whose list is one model per member of the array under
// a key: the long lists (courses, enrolments). Such an answer is mapped
// member by member while it is parsed.
struct MemberModels {
  const char* key;
  const listmembers::Keys* keys;
  std::any (*make)(const json& member);
};

std::optional<MemberModels> memberModels(int64_t jsonType) {
  switch (jsonType) {
    case jsontype::kCourse:
      return MemberModels{"course", &listmembers::kNumberIDKeys,
                          [](const json& e) { return std::any(Course::initWithDictionary(e, 0)); }};
    case jsontype::kUserCourse:
      return MemberModels{"user_course", &listmembers::kEnrolmentKeys,
                          [](const json& e) { return std::any(Course::initWithDictionary(e, 1)); }};
    case jsontype::kClassCourse:
      return MemberModels{"user_course", &listmembers::kEnrolmentKeys,
                          [](const json& e) { return std::any(Course::initWithDictionary(e, 2)); }};
    default:
      return std::nullopt;
  }
}

bool hasEntries(const json& value) {
  return (value.is_object() || value.is_array()) ? !value.empty() : (value.is_string() && !value.get_ref<const std::string&>().empty());
}

// An answer's text mapped by answer type (off the main loop: plain logic
// on the text, touching no single): `reads` when the text is a JSON object,
// the answer's shape; `list` nullopt for text that is not JSON, and for a
// "status" other than 1 (then `refusal` gets the answer's "message", "" when
// it has none). The text is let go as soon as it is parsed.
struct Mapped {
  bool reads = false;
  std::optional<JsonList> list;
  std::optional<std::string> refusal;
};

Mapped mapAnswer(std::string text, int64_t jsonType) {
  Mapped mapped;
  json answer;
  auto refused = [&answer, &mapped]() -> bool {
    if (base::intValue(base::objectWithKey(answer, "status")) == 1) return false;
    const json message = base::objectWithKey(answer, "message");
    mapped.refusal = message.is_string() ? message.get<std::string>() : std::string();
    return true;
  };
  if (const auto models = memberModels(jsonType)) {
    // A long list: each member becomes its model as soon as it is read, so
    // the answer is never held whole as JSON beside the models.
    JsonList list;
    if (!listmembers::mapMembers(
            text, models->key, *models->keys, [make = models->make](json&& member) { return make(member); }, list,
            answer))
      return mapped;
    mapped.reads = answer.is_object();
    if (!refused()) mapped.list = std::move(list);
    return mapped;
  }
  if (!base::parseJson(text, answer)) {
    base::log::line("json parse failed \r\n");
    return mapped;
  }
  std::string().swap(text);
  mapped.reads = answer.is_object();
  if (jsonType == jsontype::kWholeAnswer) {
    // The whole answer, status not looked at.
    mapped.list = JsonList{std::move(answer)};
    return mapped;
  }
  if (!refused()) mapped.list = DataManager::getDownloadArray(answer, jsonType);
  return mapped;
}

// Whether an answer's text read as an answer (a JSON object): only such a
// one takes the stored copy's place.
bool readsAsAnswer(const Mapped& mapped) { return mapped.reads; }

// "json/<fileName>" as stored now, mapped as mapAnswer does; no list
// without a file.
Mapped mapStored(const std::optional<std::string>& path, const std::string& fileName, int64_t jsonType) {
  std::optional<std::string> text = path ? base::files::readFile(*path) : std::nullopt;
  if (!text) {
    base::log::format("file %s read failed", fileName.c_str());
    return {};
  }
  return mapAnswer(std::move(*text), jsonType);
}

}  // namespace

void DataManager::downloadJSONData(const std::string& url, const std::string& fileName, bool showLoadingMessage,
                                   BoolBlock finish) {
  // Its callers fetch lists (praise counts, comments): plain reads.
  const signin::Action asked = signin::Action::current();
  if (!asked.maySend("the answer for " + fileName)) return;
  const std::optional<std::string> path = cachePath(asked, fileName);
  finish = asked.bind("the answer for " + fileName, std::move(finish));
  fetch(url, fileName, showLoadingMessage, true, [finish, path, fileName, asked](Fetched&& fetched) {
    const ShowManager::Ticket spinner = fetched.spinner;
    const answerorder::Lanes lanes = answerorder::lanesOf(fileName);
    auto reply = [finish, spinner](bool stored) {
      finish(stored);
      ShowManager::sharedManager().dismiss(spinner);
    };
    if (!fetched.answered) {
      answerorder::inTurn(lanes, [reply] { reply(false); });
      return;
    }
    storedanswer::keep<Mapped>(
        lanes, std::move(fetched.body), path, fileName, asked,
        [](std::string text) { return mapAnswer(std::move(text), jsontype::kWholeAnswer); }, readsAsAnswer,
        [reply](Mapped&&, bool stored) { reply(stored); });
  });
}

void DataManager::parseJsonData(const std::string& url, const std::string& fileName, bool showLoadingMessage,
                                int64_t jsonType, JsonListBlock finish) {
  parseJsonData(url, fileName, showLoadingMessage, jsonType,
                [finish](const std::optional<JsonList>& list, AnswerOrigin, const std::string&) {
                  if (finish) finish(list);
                });
}

void DataManager::parseJsonData(const std::string& url, const std::string& fileName, bool showLoadingMessage,
                                int64_t jsonType, JsonListOriginBlock finish) {
  parseJsonData(url, fileName, showLoadingMessage, jsonType,
                [finish](const std::optional<JsonList>& list, AnswerOrigin origin, const std::string&) {
                  if (finish) finish(list, origin == AnswerOrigin::Refused ? AnswerOrigin::None : origin);
                });
}

void DataManager::parseJsonData(const std::string& url, const std::string& fileName, bool showLoadingMessage,
                                int64_t jsonType, JsonListAnswerBlock finish) {
  parseJsonData(url, fileName, showLoadingMessage, jsonType,
                [finish](const std::optional<JsonList>& list, AnswerOrigin origin, const std::string& refusal,
                         const net::HttpError*) {
                  if (finish) finish(list, origin, refusal);
                });
}

void DataManager::parseJsonData(const std::string& url, const std::string& fileName, bool showLoadingMessage,
                                int64_t jsonType, JsonListLostBlock finish) {
  base::log::line("url = " + url);
  // The stored copy is the asking member's, fixed as the request goes out;
  // the answer reaches the caller only while that member's sign-in stands.
  const signin::Action asked = signin::Action::current();
  if (!asked.maySend("the answer for " + fileName)) return;
  const std::optional<std::string> path = cachePath(asked, fileName);
  finish = asked.bind("the answer for " + fileName, std::move(finish));
  fetch(url, fileName, showLoadingMessage, isPlainRead(jsonType),
        [finish, path, fileName, jsonType, asked](Fetched&& fetched) {
    const ShowManager::Ticket spinner = fetched.spinner;
    const bool answered = fetched.answered;
    const answerorder::Lanes lanes = answerorder::lanesOf(fileName, changesEnrolments(jsonType));
    auto reply = [finish, spinner, why = fetched.why, lost = fetched.lost](
                     const std::optional<JsonList>& list, AnswerOrigin origin, const std::string& refusal = {}) {
      const AnswerOrigin told = list || origin == AnswerOrigin::Refused ? origin : AnswerOrigin::None;
      finish(list, told, told == AnswerOrigin::None ? std::string(noListText(why)) : refusal,
             lost ? &*lost : nullptr);
      ShowManager::sharedManager().dismiss(spinner);
    };
    if (jsonType == jsontype::kWholeAnswer) {
      // Electing and unelecting act only on the answer to this very request:
      // never on an answer stored earlier under the same name, but on a
      // whole (status 200) answer whether or not it came gzip-encoded
      // (stored only when it came so, and reads).
      if (fetched.body.empty()) {
        answerorder::inTurn(lanes, [reply] { reply(std::nullopt, AnswerOrigin::None); });
        return;
      }
      auto handBack = [reply](Mapped&& mapped, bool) { reply(mapped.list, AnswerOrigin::Fresh); };
      if (!answered) {
        answerorder::offMainLoop<Mapped>(
            lanes,
            [body = std::move(fetched.body)]() mutable { return mapAnswer(std::move(body), jsontype::kWholeAnswer); },
            [handBack](Mapped&& mapped) mutable { handBack(std::move(mapped), false); });
        return;
      }
      storedanswer::keep<Mapped>(
          lanes, std::move(fetched.body), path, fileName, asked,
          [](std::string text) { return mapAnswer(std::move(text), jsontype::kWholeAnswer); }, readsAsAnswer,
          handBack);
      return;
    }
    // A fresh answer is mapped as it came, stored or not (a full disk):
    // reading back the copy just written would hold the text twice. Only
    // without one is the answer stored earlier read.
    auto handBack = [reply, answered](Mapped&& mapped, bool) {
      if (!mapped.list && mapped.refusal && answered) {
        reply(std::nullopt, AnswerOrigin::Refused, *mapped.refusal);
        return;
      }
      reply(mapped.list, answered ? AnswerOrigin::Fresh : AnswerOrigin::Stored);
    };
    if (!answered) {
      answerorder::offMainLoop<Mapped>(lanes,
                                       [path, fileName, jsonType] { return mapStored(path, fileName, jsonType); },
                                       [handBack](Mapped&& mapped) mutable { handBack(std::move(mapped), false); });
      return;
    }
    storedanswer::keep<Mapped>(
        lanes, std::move(fetched.body), path, fileName, asked,
        [jsonType](std::string text) { return mapAnswer(std::move(text), jsonType); }, readsAsAnswer, handBack);
  });
}

DataManager::Unanswered DataManager::unansweredBy(const net::HttpError& error) {
  switch (error.code) {
    case net::HttpError::Code::TimedOut:
      return Unanswered::TimedOut;
    case net::HttpError::Code::CannotConnect:
      return Unanswered::NoServer;
    default:
      return Unanswered::Failed;
  }
}

const char* DataManager::noListText(Unanswered why) {
  switch (why) {
    case Unanswered::Offline:
      return "网络连接失败,暂无可显示的内容";
    case Unanswered::TimedOut:
      return "服务器响应超时,暂无可显示的内容";
    case Unanswered::NoServer:
      return "无法连接服务器,暂无可显示的内容";
    case Unanswered::Failed:
      break;
  }
  return "加载失败,暂无可显示的内容";
}

void DataManager::sayNoList(const std::string& said) {
  if (!said.empty()) ShowManager::sharedManager().showInfo(said);
}

JsonList DataManager::getDownloadArray(const nlohmann::json& answer, int64_t jsonType) {
  JsonList result;
  switch (jsonType) {
    case jsontype::kComment: {
      result.emplace_back(modelsOf(answer, "comment", listmembers::kNumberIDKeys, Comment::initWithDictionary));
      JsonList mine;
      json my = base::objectWithKey(answer, "mycomment");
      if (my.is_object() && !my.empty()) mine.emplace_back(Comment::initWithDictionary(my));
      result.emplace_back(std::move(mine));
      break;
    }
    case jsontype::kCourse:
    case jsontype::kUserCourse:
    case jsontype::kClassCourse: {
      const MemberModels models = *memberModels(jsonType);
      result = modelsOf(answer, models.key, *models.keys, models.make);
      break;
    }
    case jsontype::kCategory: {
      json groups = base::objectWithKey(answer, "category_group");
      if (const json* first = base::safeAt(groups, 0))
        result = modelsOf(*first, "category", listmembers::kNumberIDKeys, CourseCategory::initWithDictionary);
      break;
    }
    case jsontype::kSubject:
      result = elementsOf(answer, "subject", listmembers::kNumberIDKeys);
      break;
    case jsontype::kRecommend: {
      result.emplace_back(elementsOf(answer, "recommend_big", {}));
      result.emplace_back(groupsOf(answer, "recommend_small", "course", listmembers::kCourseTileKeys));
      JsonList teachers;
      for (auto& t : getTeacher(base::objectWithKey(answer, "recommend_teacher"))) teachers.emplace_back(t);
      result.emplace_back(std::move(teachers));
      // A subject tile names nothing to open (a tap on it does nothing):
      // every tile shows, whatever id it carries or lacks.
      result.emplace_back(groupsOf(answer, "category", nullptr, {}));
      break;
    }
    case jsontype::kWholeAnswer:
    case jsontype::kStudyRecord:
    case jsontype::kDocument:
      result.emplace_back(answer);
      break;
    case jsontype::kUserClass:
      result = modelsOf(answer, "user_class", listmembers::kTextIDKeys, [](const json& e) { return UserClazz::initWithDictionary(e, true); });
      break;
    case jsontype::kClass:
      result = modelsOf(answer, "class", listmembers::kTextIDKeys, [](const json& e) { return UserClazz::initWithDictionary(e, false); });
      break;
    case jsontype::kChat:
      result.emplace_back(modelsOf(answer, "chat", listmembers::kNumberIDKeys, Chat::initWithDictionary));
      result.emplace_back(base::objectWithKey(answer, "delete_chat"));
      break;
    case jsontype::kClassUsers:
      // A class member's id ("user_id") only tells the signed-in member's own
      // row: nothing is asked for by it.
      result = elementsOf(answer, "users", {});
      break;
    case jsontype::kPhotoPage: {
      JsonDictionary page;
      JsonList photos = modelsOf(answer, "photo", listmembers::kNumberIDKeys, Photo::initWithDictionary);
      if (!photos.empty()) page["1"] = std::move(photos);
      json deleted = base::objectWithKey(answer, "delete_photo");
      if (hasEntries(deleted)) page["2"] = deleted;
      if (!page.empty()) result.emplace_back(std::move(page));
      break;
    }
    case jsontype::kPhotoPraise:
      result = modelsOf(answer, "photo", listmembers::kNumberIDKeys, Photo::initWithDictionary);
      break;
    case jsontype::kChannel:
      result = elementsOf(answer, "channel", listmembers::kTextIDKeys);
      break;
    case jsontype::kPushTags:
      result = elementsOf(answer, "uuid", {});
      break;
    case jsontype::kTeacher:
      result = elementsOf(answer, "teacher", listmembers::kTextIDKeys);
      break;
    case jsontype::kDiscuss:
      result = modelsOf(answer, "discuss", listmembers::kTextIDKeys, Discuss::initWithDictionary);
      break;
    case jsontype::kThread:
      result = modelsOf(answer, "thread", listmembers::kTextIDKeys, Thread::initWithDictionary);
      break;
    case jsontype::kReply:
      // A reply is only shown: nothing is asked for by its id.
      result = modelsOf(answer, "thread", {}, Thread::initWithDictionary);
      break;
    default:
      break;
  }
  return result;
}

std::vector<std::shared_ptr<Teacher>> DataManager::getTeacher(const nlohmann::json& object) {
  static const std::array<std::string, 3> kGroups = {"院内", "院外", "国外"};
  std::array<std::vector<std::shared_ptr<Teacher>>, 3> groups;
  eachMember(object, "teacher", listmembers::kTextIDKeys, [&groups](const json& e) {
    auto teacher = Teacher::initWithDictionary(e);
    for (size_t g = 0; g < kGroups.size(); ++g)
      if (teacher->teacher_type == kGroups[g]) {
        groups[g].push_back(teacher);
        break;
      }
  });
  std::vector<std::shared_ptr<Teacher>> result;
  for (auto& group : groups) {
    if (group.empty()) continue;
    if (group.size() > 3) group.resize(3);
    while (group.size() < 3) {
      auto placeholder = std::make_shared<Teacher>();
      placeholder->isSelect = false;
      group.push_back(placeholder);
    }
    group.front()->isFirst = true;
    result.insert(result.end(), group.begin(), group.end());
  }
  return result;
}

namespace storedanswer {

void logNotStored(const std::string& fileName) {
  base::log::format("answer not stored as %s: handed on as it came", fileName.c_str());
}

void logDoesNotRead(const std::string& fileName) {
  base::log::format("answer for %s does not read: the stored copy stays", fileName.c_str());
}

}  // namespace storedanswer
