// Demo handlers of the community calls, with the classes, members, chat,
// album and discussion boards of "community.json" (names of people from
// "demo.json"):
//
//   user_class, clazz            the user's own classes, all classes with the
//                                user's sign-up state (2 for a member)
//   clazz!sign                   "1" and a pending sign-up (state 1), or "0"
//   clazz!user                   the members of a class with their details
//   notice!send                  "1" only for the class's teacher
//   chat, chat!submit            messages of a class; a member may add one
//   photo, photo!zancount        the album and its praise counts
//   photo!upload                 multipart JPEG files of a member ("1"/"0")
//   photo!zan                    once per member: the new count, else "0"
//   photo!delete                 the uploader only: "1", else "0"
//   discuss!list, discuss!thread, discuss!reply, discuss!post
//                                boards, their topics, a topic with its
//                                replies, and a new topic or reply ("1"/"0")
//
// Paging of "chat" and "photo": "type" 2 asks for the items newer than "id",
// type 1 for the older ones, both exclusive of "id", newest first, at most
// "count". Deletions: each deleted item takes the next number of the id
// sequence, and an answer to a request from id N lists the deletions
// numbered above N. A client thus hears of every deletion made since its
// newest item, without the server keeping track of clients (a deletion may
// be heard twice, which deletes nothing the second time).
//
// Album pictures are served below "<base>/upload/photo/<class>/": uploads
// from memory, the demo photos from data/photo/<class>/.
//
// State lives for the life of the server and is touched under
// Server::stateMutex().

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "DemoHandlers.h"
#include "SampleServer.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"

namespace sample {

namespace {

using json = nlohmann::json;

// The most files one photo!upload request may carry; more, or none, is refused.
constexpr size_t kMaxUploadFiles = 10;
// The limit per uploaded file, 8 MiB, checked on each file separately.
constexpr size_t kMaxUploadBytes = 8 * 1024 * 1024;

// Same conversion as the shared idText: a string as it is, an integer in decimal, another number
// truncated, anything else "".
std::string idText(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<long long>());
  if (v.is_number()) return std::to_string(static_cast<long long>(v.get<double>()));
  return "";
}

// A decimal id of the request ("" or anything else: nothing).
std::optional<long long> idParam(const RecordedRequest& r, const std::string& name) {
  // At most 18 digits keeps atoll inside long long. "007" gives 7, while "-3", "1e2" and "" give
  // nothing.
  const std::string text = r.param(name);
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return std::atoll(text.c_str());
}

// Server local time as "YYYY-MM-DD HH:MM:SS"; localtime_r avoids the shared buffer of localtime.
std::string localTime() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// Checks only the JPEG start bytes FF D8 FF, and the content must be longer than four bytes.
bool isJpeg(const std::string& bytes) {
  return bytes.size() > 4 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
         static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF;
}

json status0() { return json{{"status", 0}}; }

// A demo person: the name and avatar from demo.json, plus the community.json details without their
// realname key.
struct Person {
  std::string realname;
  std::string avatar;
  json details = json::object();  // sex, folk, introduction, email, mobile, hotel, room, room_phone
};

struct Clazz {
  long long id = 0;
  json info;  // status, class_name, training_type, start, end, introduction, class_exam
  long long teacher = 0;
  std::set<long long> leaders;
  std::vector<long long> members;
  std::map<long long, int> signUps;  // user -> 1 pending, 3 refused
  // A linear search over the member list, which keeps the data file's order for clazz!user.
  bool hasMember(long long user) const { return std::find(members.begin(), members.end(), user) != members.end(); }
};

struct Message {
  long long id = 0;
  std::string relation;
  long long user = 0;
  std::string content;
  std::string createTime;
};

// An album picture of one class (relation), with the set of users who praised it; its size is the
// praise count.
struct Picture {
  long long id = 0;
  std::string relation;
  long long user = 0;
  std::string title;
  std::string createTime;
  std::set<long long> praisedBy;
  std::string file;  // the demo file's name, or empty for an upload held in memory
};

// One deleted chat message or photo: sequence is taken from nextID when deleted, id is the item
// removed.
struct Deletion {
  long long sequence = 0;
  long long id = 0;
  std::string relation;
};

struct Post {
  long long id = 0;
  long long board = 0;
  long long user = 0;
  long long pid = 0;  // 0: a topic; else the topic it answers
  std::string postTime;
  std::string topic;
  std::string content;
  long long browseCount = 0;
};

struct Notice {
  long long user = 0;
  std::string uuid;
  std::string content;
};

// All community data, loaded once and changed only by the handlers while they hold the server's
// state mutex.
struct CommunityState {
  bool loaded = false;
  std::string dataDir;
  std::map<long long, Person> people;
  std::vector<Clazz> classes;
  std::vector<Message> messages;
  std::vector<Picture> pictures;
  std::map<std::string, std::string> uploads;  // "<class>/<name>" -> JPEG bytes
  std::vector<Deletion> chatDeletions, photoDeletions;
  std::vector<json> boards;
  std::vector<Post> posts;
  std::vector<Notice> notices;
  // For example, a new message takes 20001, a photo uploaded next 20002, and deleting that photo
  // records sequence 20003.
  long long nextID = 20001;  // messages, photos, posts and deletions share it

  // Compares the decimal text of each id, so "007" does not find class 7; a missing class gives
  // null.
  Clazz* clazz(const std::string& id) {
    for (Clazz& c : classes)
      if (std::to_string(c.id) == id) return &c;
    return nullptr;
  }
  // An unknown class counts as having no members.
  bool isMember(const std::string& classID, long long user) {
    const Clazz* c = clazz(classID);
    return c && c->hasMember(user);
  }
  // An unknown user gives an empty name rather than an error.
  std::string realname(long long user) const {
    auto it = people.find(user);
    return it == people.end() ? "" : it->second.realname;
  }
  std::string avatar(long long user) const {
    auto it = people.find(user);
    return it == people.end() ? "" : it->second.avatar;
  }
  // Matches id and class together, so an id from another class's album is not found.
  Picture* picture(long long id, const std::string& relation) {
    for (Picture& p : pictures)
      if (p.id == id && p.relation == relation) return &p;
    return nullptr;
  }
  Post* post(long long id) {
    for (Post& p : posts)
      if (p.id == id) return &p;
    return nullptr;
  }
};

// The class's remaining fields from the data file, with its id added back.
json classAnswer(const Clazz& c) {
  json out = c.info;
  out["id"] = c.id;
  return out;
}

json messageAnswer(const CommunityState& s, const Message& m) {
  return {{"id", m.id},           {"user_id", m.user},      {"realname", s.realname(m.user)},
          {"content", m.content}, {"avatar", s.avatar(m.user)}, {"create_time", m.createTime}};
}

// zan is 1 when `viewer` has praised the picture; the url is always "<id>.jpg" in the class's
// folder, for demo pictures as for uploads.
json pictureAnswer(const Picture& p, const std::string& owner, long long viewer) {
  const std::string folder = "/upload/photo/" + p.relation + "/";
  return {{"id", p.id},
          {"user_id", p.user},
          {"realname", owner},
          {"title", p.title},
          {"zan_count", static_cast<long long>(p.praisedBy.size())},
          {"zan", p.praisedBy.count(viewer) ? 1 : 0},
          {"url", folder + std::to_string(p.id) + ".jpg"},
          {"create_time", p.createTime}};
}

json postAnswer(const CommunityState& s, const Post& p) {
  // Replies are counted by scanning every post on each answer.
  long long replies = 0;
  for (const Post& other : s.posts)
    if (other.pid == p.id) ++replies;
  return {{"id", p.id},
          {"relation_id", p.board},
          {"user_id", p.user},
          {"pid", p.pid},
          {"post_time", p.postTime},
          {"topic", p.topic},
          {"content", p.content},
          {"browse_count", p.browseCount},
          {"reply_count", replies},
          {"realname", s.realname(p.user)}};
}

// Items of a relation newer (type 2) or older (type 1) than `from`, newest
// first, at most `count`.
template <typename Item>
std::vector<const Item*> page(const std::vector<Item>& items, const std::string& relation, long long from,
                              int type, size_t count) {
  // Any type other than 1 or 2 gives an empty page. With ids 1 to 10, from 8 and count 3, type 1
  // gives 7, 6, 5, and type 2 gives 10, 9.
  std::vector<const Item*> out;
  for (const Item& item : items) {
    if (item.relation != relation) continue;
    if (type == 2 ? item.id > from : (type == 1 && item.id < from)) out.push_back(&item);
  }
  // Sorting newest first before truncating keeps the `count` items nearest the newest end.
  std::sort(out.begin(), out.end(), [](const Item* a, const Item* b) { return a->id > b->id; });
  if (out.size() > count) out.resize(count);
  return out;
}

json deletionsAbove(const std::vector<Deletion>& deletions, const std::string& relation, long long from) {
  json ids = json::array();
  for (const Deletion& d : deletions)
    if (d.relation == relation && d.sequence > from) ids.push_back(d.id);
  return ids;
}

size_t countParam(const RecordedRequest& r, size_t fallback) {
  // A missing, zero or non-decimal count gives the fallback; anything above 100000 is cut to
  // 100000.
  auto count = idParam(r, "count");
  return count && *count > 0 ? static_cast<size_t>(std::min<long long>(*count, 100000)) : fallback;
}

json chatPage(const CommunityState& s, const std::string& relation, long long from, int type, size_t count) {
  json chat = json::array();
  for (const Message* m : page(s.messages, relation, from, type, count)) chat.push_back(messageAnswer(s, *m));
  // Deletions above `from` are sent whatever the type, next to the page of messages.
  return {{"status", 1}, {"chat", chat}, {"delete_chat", deletionsAbove(s.chatDeletions, relation, from)}};
}

// Fills the state from the data folder; while community.json is missing or not an object, loaded
// stays false.
void loadState(CommunityState& state, const std::string& dataDir) {
  state.dataDir = dataDir;
  auto text = base::files::readFile(base::files::join(dataDir, "community.json"));
  json data = text ? json::parse(*text, nullptr, false) : json();
  if (!data.is_object()) {
    base::log::line("sample server: community.json is missing or not a JSON object");
    return;
  }
  // demo.json is optional: without it, names come only from community.json's people.
  if (auto demo = base::files::readFile(base::files::join(dataDir, "demo.json"))) {
    json d = json::parse(*demo, nullptr, false);
    if (d.is_object())
      for (const json& u : d.value("users", json::array())) {
        // An id that is not decimal text becomes 0 through atoll.
        Person& p = state.people[std::atoll(idText(u.value("id", json())).c_str())];
        p.realname = u.value("realname", std::string());
        p.avatar = u.value("avatar", std::string());
      }
  }
  const json people = data.value("people", json::object());
  for (auto& [id, details] : people.items()) {
    Person& p = state.people[std::atoll(id.c_str())];
    // A realname in community.json replaces the demo.json name; the remaining keys become the
    // details.
    if (details.contains("realname")) p.realname = details.value("realname", std::string());
    p.details = details;
    p.details.erase("realname");
  }
  for (const json& c : data.value("classes", json::array())) {
    Clazz clazz;
    clazz.id = c.value("id", 0LL);
    clazz.teacher = c.value("teacher", 0LL);
    for (const json& l : c.value("leaders", json::array())) clazz.leaders.insert(l.get<long long>());
    for (const json& m : c.value("members", json::array())) clazz.members.push_back(m.get<long long>());
    clazz.info = c;
    // info keeps every other key of the class object as given, for classAnswer to return.
    for (const char* key : {"id", "teacher", "leaders", "members"}) clazz.info.erase(key);
    state.classes.push_back(std::move(clazz));
  }
  for (const json& m : data.value("chat", json::array()))
    state.messages.push_back({m.value("id", 0LL), idText(m.value("relation_id", json())), m.value("user_id", 0LL),
                              m.value("content", std::string()), m.value("create_time", std::string())});
  for (const json& p : data.value("photos", json::array())) {
    Picture picture{p.value("id", 0LL), idText(p.value("relation_id", json())), p.value("user_id", 0LL),
                    p.value("title", std::string()), p.value("create_time", std::string()), {},
                    p.value("file", std::string())};
    for (const json& u : p.value("praised_by", json::array())) picture.praisedBy.insert(u.get<long long>());
    state.pictures.push_back(std::move(picture));
  }
  for (const json& b : data.value("boards", json::array())) state.boards.push_back(b);
  for (const json& t : data.value("threads", json::array()))
    state.posts.push_back({t.value("id", 0LL), t.value("relation_id", 0LL), t.value("user_id", 0LL),
                           t.value("pid", 0LL), t.value("post_time", std::string()), t.value("topic", std::string()),
                           t.value("content", std::string()), t.value("browse_count", 0LL)});
  // Set only after every section is read, so the handlers are installed only on complete data.
  state.loaded = true;
}

}  // namespace

void installCommunityHandlers(Server& server) {
  auto state = std::make_shared<CommunityState>();
  loadState(*state, server.dataDir());
  // Without community data none of these handlers are installed, so the core set's fixed answers
  // stay in place.
  if (!state->loaded) return;
  std::mutex& mutex = server.stateMutex();
  // A missing or non-decimal user_id gives 0, which is nobody's id in the checks below.
  auto user = [](const RecordedRequest& r) { return idParam(r, "user_id").value_or(0); };

  // --- classes -------------------------------------------------------------
  server.handle("user_class", [state, &mutex, user](const RecordedRequest& r) {
    std::lock_guard<std::mutex> lock(mutex);
    json list = json::array();
    for (const Clazz& c : state->classes)
      if (c.hasMember(user(r))) list.push_back(classAnswer(c));
    return jsonValueResponse({{"status", 1}, {"user_class", list}});
  });
  server.handle("clazz", [state, &mutex, user](const RecordedRequest& r) {
    std::lock_guard<std::mutex> lock(mutex);
    json list = json::array();
    for (const Clazz& c : state->classes) {
      json item = classAnswer(c);
      // The class list leaves out class_exam, which only the user's own list (user_class) carries.
      item.erase("class_exam");
      auto signUp = c.signUps.find(user(r));
      // 2 for a member, otherwise the stored sign-up state (1 pending, 3 refused), or 0 when none
      // exists.
      item["sign_verify"] = c.hasMember(user(r)) ? 2 : (signUp == c.signUps.end() ? 0 : signUp->second);
      list.push_back(item);
    }
    return jsonValueResponse({{"status", 1}, {"class", list}});
  });
  server.handle("clazz!sign", [state, &mutex, user](const RecordedRequest& r) {
    std::lock_guard<std::mutex> lock(mutex);
    Clazz* c = state->clazz(r.param("class_id"));
    const long long who = user(r);
    // Refused for an unknown class or user, an existing member, any earlier sign-up (refused ones
    // too), or a class whose status is 1.
    if (!c || !state->people.count(who) || c->hasMember(who) || c->signUps.count(who) ||
        c->info.value("status", 0) == 1)
      return textResponse("0");
    // Signing up records a pending request only; it never adds the user to members.
    c->signUps[who] = 1;
    return textResponse("1");
  });
  server.handle("clazz!user", [state, &mutex](const RecordedRequest& r) {
    std::lock_guard<std::mutex> lock(mutex);
    const Clazz* c = state->clazz(r.param("class_id"));
    if (!c) return jsonValueResponse(status0());
    json users = json::array();
    for (long long id : c->members) {
      json member = {{"user_id", id}, {"realname", state->realname(id)}, {"avatar", state->avatar(id)},
                     {"group_leader", c->leaders.count(id) ? 1 : 0}};
      auto person = state->people.find(id);
      if (person != state->people.end())
        for (auto& [key, value] : person->second.details.items()) member[key] = value;
      users.push_back(member);
    }
    return jsonValueResponse({{"status", 1}, {"users", users}});
  });
  server.handle("notice!send", [state, &mutex, user](const RecordedRequest& r) {
    std::lock_guard<std::mutex> lock(mutex);
    const Clazz* c = state->clazz(r.param("uuid"));
    const std::string content = r.param("content");
    // The class is found through the "uuid" parameter; a class with teacher 0 refuses every
    // notice.
    if (!c || c->teacher == 0 || user(r) != c->teacher || content.empty()) return textResponse("0");
    state->notices.push_back({user(r), r.param("uuid"), content});
    return textResponse("1");
  });

  // --- chat ----------------------------------------------------------------
  server.handle("chat", [state, &mutex](const RecordedRequest& r) {
    std::lock_guard<std::mutex> lock(mutex);
    const std::string relation = r.param("relation_id");
    if (!state->clazz(relation)) return jsonValueResponse(status0());
    // Without type or id the request asks for the newest items: everything above id 0, up to 20,
    // plus every deletion.
    const int type = static_cast<int>(idParam(r, "type").value_or(2));
    return jsonValueResponse(chatPage(*state, relation, idParam(r, "id").value_or(0), type, countParam(r, 20)));
  });
  server.handle("chat!submit", [state, &mutex, user](const RecordedRequest& r) {
    std::lock_guard<std::mutex> lock(mutex);
    const std::string relation = r.param("relation_id");
    const std::string content = r.param("content");
    if (!state->isMember(relation, user(r)) || content.empty()) return jsonValueResponse(status0());
    // The new message takes the next shared id, so later pages and deletion sequences order after
    // it.
    state->messages.push_back({state->nextID++, relation, user(r), content, localTime()});
    // The answer is the type-2 page above the client's id, which includes the message just added
    // if it is newer than that id.
    return jsonValueResponse(chatPage(*state, relation, idParam(r, "id").value_or(0), 2, 20));
  });

  // --- album ---------------------------------------------------------------
  server.handle("photo", [state, &mutex, user](const RecordedRequest& r) {
    std::lock_guard<std::mutex> lock(mutex);
    const std::string relation = r.param("relation_id");
    if (!state->clazz(relation)) return jsonValueResponse(status0());
    const long long from = idParam(r, "id").value_or(0);
    const int type = static_cast<int>(idParam(r, "type").value_or(2));
    json photos = json::array();
    // Without a count the album page holds up to 9999 pictures.
    for (const Picture* p : page(state->pictures, relation, from, type, countParam(r, 9999)))
      photos.push_back(pictureAnswer(*p, state->realname(p->user), user(r)));
    // Older pages (type 1) carry no deletions; only a request for newer items gets them.
    json deleted = type == 2 ? deletionsAbove(state->photoDeletions, relation, from) : json::array();
    return jsonValueResponse({{"status", 1}, {"photo", photos}, {"delete_photo", deleted}});
  });
  server.handle("photo!zancount", [state, &mutex](const RecordedRequest& r) {
    std::lock_guard<std::mutex> lock(mutex);
    const std::string relation = r.param("relation_id");
    json photos = json::array();
    // An unknown class gives an empty list with status 1, not status 0.
    for (const Picture& p : state->pictures)
      if (p.relation == relation)
        photos.push_back({{"id", p.id}, {"zan_count", static_cast<long long>(p.praisedBy.size())}});
    return jsonValueResponse({{"status", 1}, {"photo", photos}});
  });
  server.handle("photo!upload", [state, &mutex, user](const RecordedRequest& r) {
    std::lock_guard<std::mutex> lock(mutex);
    const std::string relation = r.param("relation_id");
    if (r.method != "POST" || !state->isMember(relation, user(r)) || r.files.empty() ||
        r.files.size() > kMaxUploadFiles)
      return textResponse("0");
    // Every file must be a JPEG under the size limit, in a field "image<N>".
    for (const RecordedRequest::File& f : r.files)
      if (f.name.rfind("image", 0) != 0 || !isJpeg(f.content) || f.content.size() > kMaxUploadBytes)
        return textResponse("0");
    for (const RecordedRequest::File& f : r.files) {
      // Each file becomes its own picture with its own id, and all share the request's title.
      Picture p{state->nextID++, relation, user(r), r.param("title"), localTime(), {}, ""};
      state->uploads[relation + "/" + std::to_string(p.id) + ".jpg"] = f.content;
      // The thumbnail name "s_<id>.jpg" serves the same bytes as the full picture.
      state->uploads[relation + "/s_" + std::to_string(p.id) + ".jpg"] = f.content;
      state->pictures.push_back(std::move(p));
    }
    return textResponse("1");
  });
  server.handle("photo!zan", [state, &mutex, user](const RecordedRequest& r) {
    std::lock_guard<std::mutex> lock(mutex);
    const std::string relation = r.param("relation_id");
    auto id = idParam(r, "photo_id");
    Picture* p = id ? state->picture(*id, relation) : nullptr;
    // A second praise by the same member is refused with "0" and leaves the count as it is.
    if (!p || !state->isMember(relation, user(r)) || p->praisedBy.count(user(r))) return textResponse("0");
    p->praisedBy.insert(user(r));
    return textResponse(std::to_string(p->praisedBy.size()));
  });
  server.handle("photo!delete", [state, &mutex, user](const RecordedRequest& r) {
    std::lock_guard<std::mutex> lock(mutex);
    const std::string relation = r.param("relation_id");
    auto id = idParam(r, "photo_id");
    Picture* p = id ? state->picture(*id, relation) : nullptr;
    if (!p || user(r) == 0 || p->user != user(r)) return textResponse("0");
    // For example, when nextID is 20005, this deletion gets sequence 20005, and a client asking
    // from its newest id 20004 hears of it.
    state->photoDeletions.push_back({state->nextID++, p->id, relation});
    // The held bytes go first, while p still points at the picture.
    state->uploads.erase(relation + "/" + std::to_string(p->id) + ".jpg");
    state->uploads.erase(relation + "/s_" + std::to_string(p->id) + ".jpg");
    // Erasing at the index computed from p invalidates p and every other pointer into pictures.
    state->pictures.erase(state->pictures.begin() + (p - state->pictures.data()));
    return textResponse("1");
  });
  const std::string prefix = server.basePath() + "/upload/photo/";
  server.handlePath(prefix, [state, &mutex, prefix](const RecordedRequest& r) {
    // For example, ".../upload/photo/12/s_20003.jpg" gives relation "12" and name "s_20003.jpg".
    const std::string below = r.path.substr(prefix.size());
    const size_t slash = below.find('/');
    const std::string relation = slash == std::string::npos ? "" : below.substr(0, slash);
    const std::string name = slash == std::string::npos ? "" : below.substr(slash + 1);
    Response picture;
    picture.contentType = "image/jpeg";
    if (base::files::isSafeComponent(relation) && base::files::isSafeComponent(name)) {
      // The lock covers only the state lookups; the path is split and checked before it is taken.
      std::lock_guard<std::mutex> lock(mutex);
      // Uploads held in memory are checked first, before demo files.
      auto held = state->uploads.find(relation + "/" + name);
      if (held != state->uploads.end()) {
        picture.body = held->second;
        return picture;
      }
      for (const Picture& p : state->pictures)
        if (p.relation == relation && !p.file.empty() && (name == p.file || name == "s_" + p.file))
          if (auto bytes = base::files::readFile(base::files::join(state->dataDir, "photo/" + relation + "/" + name))) {
            picture.body = *bytes;
            return picture;
          }
    }
    // Any other path below the prefix, including names that fail the component check, gets a 404.
    return textResponse("not found", 404);
  });

  // --- discussions ---------------------------------------------------------
  server.handle("discuss!list", [state, &mutex](const RecordedRequest&) {
    std::lock_guard<std::mutex> lock(mutex);
    json list = json::array();
    for (const json& b : state->boards) {
      long long topics = 0;
      for (const Post& p : state->posts)
        if (p.pid == 0 && p.board == b.value("id", 0LL)) ++topics;
      list.push_back({{"id", b.value("id", 0LL)}, {"name", b.value("name", std::string())}, {"thread_count", topics}});
    }
    return jsonValueResponse({{"status", 1}, {"discuss", list}});
  });
  server.handle("discuss!thread", [state, &mutex](const RecordedRequest& r) {
    std::lock_guard<std::mutex> lock(mutex);
    auto board = idParam(r, "relation_id");
    json list = json::array();
    std::vector<const Post*> topics;
    for (const Post& p : state->posts)
      if (board && p.pid == 0 && p.board == *board) topics.push_back(&p);
    std::sort(topics.begin(), topics.end(), [](const Post* a, const Post* b) { return a->id > b->id; });
    for (const Post* p : topics) list.push_back(postAnswer(*state, *p));
    return jsonValueResponse({{"status", 1}, {"thread", list}});
  });
  // A topic with its replies in the order written; type 1 (opening the
  // topic) counts one view, type 2 (after the user's own reply) does not.
  server.handle("discuss!reply", [state, &mutex](const RecordedRequest& r) {
    std::lock_guard<std::mutex> lock(mutex);
    auto board = idParam(r, "relation_id");
    auto id = idParam(r, "thread_id");
    Post* topic = id ? state->post(*id) : nullptr;
    // The thread must be a topic on the given board; a reply's id or a topic on another board
    // gives status 0.
    if (!topic || topic->pid != 0 || !board || topic->board != *board) return jsonValueResponse(status0());
    // The view is counted before the answer is built, so the answer already shows it.
    if (r.param("type") == "1") ++topic->browseCount;
    json list = json::array({postAnswer(*state, *topic)});
    // Replies come in the order they were stored, which is the order written, since posts only
    // ever grow at the end.
    for (const Post& p : state->posts)
      if (p.pid == topic->id) list.push_back(postAnswer(*state, p));
    return jsonValueResponse({{"status", 1}, {"thread", list}});
  });
  server.handle("discuss!post", [state, &mutex, user](const RecordedRequest& r) {
    std::lock_guard<std::mutex> lock(mutex);
    auto board = idParam(r, "relation_id");
    auto thread = idParam(r, "thread_id");
    const std::string content = r.param("content");
    bool knownBoard = false;
    for (const json& b : state->boards) knownBoard = knownBoard || (board && b.value("id", 0LL) == *board);
    // Refused unless the request is a POST on a known board from a known person with content and a
    // decimal thread_id.
    if (r.method != "POST" || !knownBoard || !thread || !state->people.count(user(r)) || content.empty())
      return textResponse("0");
    // thread_id 0 asks for a new topic, which also needs a topic title.
    if (*thread == 0) {
      const std::string topic = r.param("topic");
      if (topic.empty()) return textResponse("0");
      state->posts.push_back({state->nextID++, *board, user(r), 0, localTime(), topic, content, 0});
      return textResponse("1");
    }
    const Post* topic = state->post(*thread);
    // A reply must point at a topic on the same board; replying to a reply is refused.
    if (!topic || topic->pid != 0 || topic->board != *board) return textResponse("0");
    state->posts.push_back({state->nextID++, *board, user(r), topic->id, localTime(), "", content, 0});
    return textResponse("1");
  });
}

}  // namespace sample
