// The posts of the service hub that the community screens make: a chat
// message to a class, and a reply or new topic in the discussions.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>

#include "community/CommunityStore.h"
#include "community/ForumContentViewController.h"
#include "community/ForumViewController.h"
#include "core/model/Chat.h"
#include "core/model/Login.h"
#include "core/model/Thread.h"
#include "core/net/DataManager.h"
#include "core/net/DeviceRequest.h"
#include "core/net/HttpManager.h"
#include "core/net/MemberAction.h"
#include "core/net/ReadBack.h"
#include "core/store/FileManager.h"
#include "core/util/MemberRecords.h"
#include "core/util/ShowManager.h"
#include "core/util/UtilManager.h"
#include "courses/ActionAnswer.h"
#include "platform/base/AppContext.h"
#include "platform/base/Dispatch.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/Strings.h"
#include "platform/base/Value.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequest.h"

namespace {

using json = nlohmann::json;

// The chat's messages in a poll's answer, or nullopt for an answer that
// does not read or whose status is not 1.
std::optional<std::vector<std::shared_ptr<Chat>>> messagesOf(const std::string& body) {
  json poll;
  if (!base::parseJsonObject(body, poll) || base::intValue(base::objectWithKey(poll, "status")) != 1)
    return std::nullopt;
  const JsonList mapped = DataManager::getDownloadArray(poll, jsontype::kChat);
  const JsonList* chats = jsonlist::at<JsonList>(mapped, 0);
  return chats ? jsonlist::all<std::shared_ptr<Chat>>(*chats) : std::vector<std::shared_ptr<Chat>>{};
}

// Whether `messages` hold the member's `text` above the id `newest`: the
// only evidence that a message went.
bool holdsMessage(const std::vector<std::shared_ptr<Chat>>& messages, const std::string& member,
                  const std::string& text, int64_t newest) {
  const int64_t own = base::intValue(json(member));
  return std::any_of(messages.begin(), messages.end(), [&](const std::shared_ptr<Chat>& m) {
    return m && m->userID == own && m->content == text && m->ID > newest;
  });
}

// A chat message whose answer was lost, looked for in the chat: the poll
// from the newest message the member had when it was sent (every message
// after it, up to kLookPage, as the album is asked for: a page of the
// chat's own 20 would leave the member's message out of a busy class, and
// no look would ever tell it is missing), else the chat's table (a poll
// may have stored it meanwhile). Seen, `answer` holds the poll's answer,
// which stands for the send's ("" when the table alone had it).
constexpr int kLookPage = 9999;

readback::Look readBackMessage(const std::string& text, const std::string& relationID, int64_t newest,
                               const std::string& member, std::shared_ptr<std::string> answer) {
  const std::string url = device::address(
      "chat", {{"relation_id", relationID},
               {"id", std::to_string(newest)},
               {"count", std::to_string(kLookPage)},
               {"type", "2"}});
  return [url, text, relationID, newest, member, answer](const readback::Told& told) {
    auto stored = [text, relationID, newest, member] {
      return CommunityStore::hasMessage(relationID, member, text, newest);
    };
    readback::read(url, [text, newest, member, stored, told, answer](const std::optional<std::string>& body) {
      const auto messages = body ? messagesOf(*body) : std::nullopt;
      if (!messages) return told(stored() ? readback::Seen::There : readback::Seen::NoAnswer);
      if (holdsMessage(*messages, member, text, newest) || stored()) {
        *answer = *body;
        return told(readback::Seen::There);
      }
      // A full page may have left it out.
      told(messages->size() >= static_cast<size_t>(kLookPage) ? readback::Seen::NoAnswer : readback::Seen::NotThere);
    });
  };
}

// The member's chat messages whose outcome neither an answer nor a look
// has told, by class and text: the class's newest message id when each
// went. Recorded before a message goes; the same text sent again looks
// first, and the chat settles one once it stores the member's message
// with that text above that id.
MemberRecords& unsettledMessages() { return MemberRecords::of("chat"); }

std::string messageKey(const std::string& relationID, const std::string& text) { return relationID + "\n" + text; }

}  // namespace

void DataManager::settleMessages(const std::string& relationID, const std::vector<std::shared_ptr<Chat>>& stored) {
  const signin::Action action = signin::Action::current();
  for (const auto& [key, record] : unsettledMessages().all(action)) {
    const size_t cut = key.find('\n');
    if (cut == std::string::npos || key.substr(0, cut) != relationID) continue;
    if (holdsMessage(stored, action.member(), key.substr(cut + 1), base::intValue(base::objectWithKey(record, "newest"))))
      unsettledMessages().forget(action, key);
  }
}

void DataManager::sendMessage(const std::string& text, const std::string& relationID, SentBlock finish) {
  // The member's action: told, recorded and its answer kept in their
  // folder only while their sign-in stands.
  const signin::Action asked = signin::Action::current();
  const std::string what = "the chat message to class " + relationID;
  if (!asked.maySend(what)) return;
  finish = asked.bind(what, std::move(finish));
  auto report = [finish](SentMessage outcome) {
    dispatch::main([finish, outcome = std::move(outcome)] { finish(outcome); });
  };
  if (!UtilManager::sharedManager().isEnableNetWork()) {
    report({});
    return;
  }
  const int64_t newest = CommunityStore::newestID(CommunityStore::Table::Chat, relationID);
  const std::string member = asked.member();
  namespace strings = base::strings;
  const std::string url = context_.settings().baseUrl() + "/device/chat!submit.do?relation_id=" +
                          strings::encodeQueryValue(relationID) + "&user_id=" + strings::encodeQueryValue(member) +
                          "&content=" + strings::encodeQueryValue(text) + "&id=" + std::to_string(newest);
  const std::string key = messageKey(relationID, text);
  // The server has the message: it is sent, and its answer shows, even
  // when the disk cannot keep the answer's copy.
  const std::string root = asked.folder();
  auto sent = [report, root, asked, key](std::string body) {
    unsettledMessages().forget(asked, key);
    SentMessage outcome;
    outcome.sent = true;
    if (!body.empty()) {
      const std::string path = base::files::join(base::files::join(root, "json"), kChatSendCache);
      errno = 0;
      if (root.empty() || !base::files::createDirectories(base::files::parentPath(path)) ||
          !base::files::writeFileAtomically(path, body)) {
        outcome.unsaved = writeFailureText(errno);
        base::log::format("chat sent; its answer not kept: %s", outcome.unsaved.c_str());
      }
    }
    outcome.answer = std::move(body);
    report(std::move(outcome));
  };
  auto notSent = [report, asked, key] {
    unsettledMessages().forget(asked, key);
    report({});
  };
  // Unknown: the record stays, so the same text sent again looks first.
  auto unknown = [report] {
    SentMessage outcome;
    outcome.unknown = true;
    report(std::move(outcome));
  };
  auto send = [url, asked, what, notSent, sent, unknown, text, relationID, newest, member, key] {
    // Recorded before it goes: a kill or a lost answer leaves it unsettled.
    unsettledMessages().keep(asked, key, json{{"newest", newest}});
    const MemberRecords::Out out = unsettledMessages().sending(asked, key);
    auto request = std::make_shared<net::HttpRequest>(url);
    request->acceptGzip = true;
    request->onFinished = asked.bind(what, [notSent, sent, out](net::HttpRequest& r) {
      // Sent only when the server says so: a whole answer with status 1. An
      // error page, or an answer of another kind, leaves the text to try
      // again.
      json answer;
      if (r.response.status != 200 || !base::parseJsonObject(r.response.body, answer) ||
          base::intValue(base::objectWithKey(answer, "status")) != 1) {
        base::log::format("chat not sent: HTTP %d", r.response.status);
        notSent();
        return;
      }
      sent(std::move(r.response.body));
    });
    request->onFailed = asked.bind(what, [notSent, sent, unknown, text, relationID, newest, member,
                                          out](net::HttpRequest& r) {
      if (!readback::mayHaveActed(&r.response.error)) {
        notSent();
        return;
      }
      base::log::line("chat message without an answer, read back: " + r.response.error.describe());
      auto answer = std::make_shared<std::string>();
      readback::confirm(readBackMessage(text, relationID, newest, member, answer),
                        [sent, unknown, answer](bool seen) { seen ? sent(std::move(*answer)) : unknown(); });
    });
    net::HttpClient::shared().start(request);
  };
  const std::optional<json> earlier = unsettledMessages().find(asked, key);
  if (!earlier) {
    send();
    return;
  }
  if (unsettledMessages().isOut(asked, key)) {
    // Its request (of an earlier sign-in) is still out: no look can tell.
    base::log::line(what + ": the same message is still out: not sent again");
    unknown();
    return;
  }
  // The same text's outcome is not known: the chat tells first whether it
  // went after all.
  auto answer = std::make_shared<std::string>();
  readBackMessage(text, relationID, base::intValue(base::objectWithKey(*earlier, "newest")), member,
                  answer)([send, sent, unknown, answer](readback::Seen seen) {
    if (seen == readback::Seen::NoAnswer) return unknown();
    if (seen == readback::Seen::There) return sent(std::move(*answer));
    send();
  });
}

namespace {

// The ids of the member's posts with the post's title and text among
// `posts`.
using PostIDs = std::set<std::string>;
PostIDs matching(const Thread& post, const std::vector<std::shared_ptr<Thread>>& posts) {
  const bool topic = post.ID == "0";
  PostIDs ids;
  for (const auto& t : posts)
    if (t && t->userID == post.userID && t->content == post.content && (!topic || t->topic == post.topic))
      ids.insert(t->ID);
  return ids;
}

// The ids of the member's posts with the post's title and text on the
// server now: read from the board (a topic) or the topic's replies (a
// reply); nullopt when no answer came. A look: nothing is stored.
void matchingPosts(const std::shared_ptr<Thread>& post, std::function<void(const std::optional<PostIDs>& ids)> done) {
  const bool topic = post->ID == "0";
  const std::string url =
      topic ? device::address("discuss!thread", {{"relation_id", post->relationID}})
            : device::address("discuss!reply",
                              {{"relation_id", post->relationID}, {"thread_id", post->ID}, {"type", "2"}});
  readback::read(url, [post, topic, done](const std::optional<std::string>& body) {
    json answer;
    if (!body || !base::parseJsonObject(*body, answer) || base::intValue(base::objectWithKey(answer, "status")) != 1) {
      done(std::nullopt);
      return;
    }
    const JsonList list = DataManager::getDownloadArray(answer, topic ? jsontype::kThread : jsontype::kReply);
    done(matching(*post, jsonlist::all<std::shared_ptr<Thread>>(list)));
  });
}

// One look for the post: There when a matching post is on the server that
// is none of `before` (the ids the member was shown, and those of the
// member's same posts found before it was sent).
readback::Look readBackPost(const std::shared_ptr<Thread>& post, const PostIDs& before) {
  return [post, before](const readback::Told& told) {
    matchingPosts(post, [told, before](const std::optional<PostIDs>& ids) {
      if (!ids) return told(readback::Seen::NoAnswer);
      const bool fresh = std::any_of(ids->begin(), ids->end(), [&](const std::string& id) { return !before.count(id); });
      told(fresh ? readback::Seen::There : readback::Seen::NotThere);
    });
  };
}

// What the member's posts left, by board, thread, title and text: posted
// (the same post again is told apart from it by the ids found before it
// is sent), or unsettled (recorded before it goes; its answer lost and no
// look saw it: the same post again looks first), with the ids it was told
// apart from. The board settles an unsettled one once it shows the post.
struct PostRecord {
  bool unconfirmed = false;
  PostIDs before;
};

MemberRecords& postRecords() { return MemberRecords::of("post"); }

std::string postKey(const Thread& post) {
  return post.relationID + "/" + post.ID + "\n" + post.topic + "\n" + post.content;
}

json toJson(const Thread& post, const PostRecord& record) {
  return {{"unconfirmed", record.unconfirmed},
          {"before", json(record.before)},
          {"relation", post.relationID},
          {"thread", post.ID},
          {"topic", post.topic},
          {"content", post.content}};
}

PostRecord recordOf(const json& value) {
  PostRecord record;
  record.unconfirmed = base::boolValue(base::objectWithKey(value, "unconfirmed"));
  const json& before = base::objectWithKey(value, "before");
  if (before.is_array())
    for (const json& id : before)
      if (id.is_string()) record.before.insert(id.get<std::string>());
  return record;
}

}  // namespace

void DataManager::settlePosts(const std::string& relationID, const std::string& threadID,
                              const std::vector<std::shared_ptr<Thread>>& shown) {
  const signin::Action action = signin::Action::current();
  for (const auto& [key, value] : postRecords().all(action)) {
    PostRecord record = recordOf(value);
    if (!record.unconfirmed || base::textOf(base::objectWithKey(value, "relation")) != relationID ||
        base::textOf(base::objectWithKey(value, "thread")) != threadID)
      continue;
    Thread post;
    post.relationID = relationID;
    post.ID = threadID;
    post.userID = action.member();
    post.topic = base::textOf(base::objectWithKey(value, "topic"));
    post.content = base::textOf(base::objectWithKey(value, "content"));
    const PostIDs ids = matching(post, shown);
    if (std::none_of(ids.begin(), ids.end(), [&](const std::string& id) { return !record.before.count(id); })) continue;
    record.unconfirmed = false;
    postRecords().keep(action, key, toJson(post, record));
  }
}

void DataManager::doPostDiscuss(const std::shared_ptr<Thread>& post, BoolBlock finish,
                                const std::set<std::string>& shownIDs) {
  if (!post) return;
  const signin::Action asked = signin::Action::current();
  if (!asked.maySend("a discussion post")) return;
  PostModel model;
  model.urlStr = context_.settings().baseUrl() + "/device/discuss!post.do";
  model.params["relation_id"] = post->relationID;
  model.params["user_id"] = post->userID;
  model.params["thread_id"] = post->ID;
  model.params["content"] = post->content;
  if (post->ID == "0") model.params["topic"] = post->topic;
  auto done = [finish](bool ok) {
    ShowManager::sharedManager().showInfo(ok ? kPostedText : kNotPostedText);
    if (finish) finish(ok);
  };
  if (!UtilManager::sharedManager().isEnableNetWork()) {
    // No answer can come: the failure shows a moment later, as a failed
    // request's does.
    asked.after(HttpManager::kFailureDelay, "a post sent offline", [done] { done(false); });
    return;
  }
  const std::string key = postKey(*post);
  const std::optional<json> earlier = postRecords().find(asked, key);
  auto unknown = [finish](const PostIDs&) {
    ShowManager::sharedManager().showInfo(readback::kUnknownPostText);
    if (finish) finish(false);
  };
  auto posted = [asked, done, key, post](const PostIDs& before) {
    postRecords().keep(asked, key, toJson(*post, {false, before}));
    done(true);
  };
  // Not taken: the member's records stand as they were before it went.
  auto failed = [asked, done, key, earlier] {
    if (earlier)
      postRecords().keep(asked, key, *earlier);
    else
      postRecords().forget(asked, key);
    done(false);
  };
  auto send = [asked, model, done, posted, unknown, failed, post, key](const PostIDs& before) {
    // Recorded before it goes: a kill or a lost answer leaves it unsettled.
    postRecords().keep(asked, key, toJson(*post, {true, before}));
    const MemberRecords::Out out = postRecords().sending(asked, key);
    HttpManager::sharedManager().doPostJson(
        model,
        [failed, posted, before, out](const std::string& body, int status) {
          base::log::line("string = " + body);
          if (courses::isAcceptedOne(body, status))
            posted(before);
          else
            failed();
        },
        [failed, posted, unknown, post, before, out](const net::HttpError* error) {
          if (!readback::mayHaveActed(error)) {
            failed();
            return;
          }
          HttpManager::logFailure("discussion post (read back)", error);
          readback::confirm(readBackPost(post, before), [posted, unknown, before](bool seen) {
            seen ? posted(before) : unknown(before);
          });
        });
  };
  if (!earlier) {
    send(shownIDs);
    return;
  }
  const PostRecord record = recordOf(*earlier);
  if (record.unconfirmed && postRecords().isOut(asked, key)) {
    // Its request (of an earlier sign-in) is still out: no look can tell.
    base::log::line("a discussion post: the same post is still out: not sent again");
    unknown(record.before);
    return;
  }
  if (record.unconfirmed) {
    // The same post's outcome is not known: the board tells first whether
    // it went after all.
    readBackPost(post, record.before)([send, posted, unknown, record, shownIDs](readback::Seen seen) {
      if (seen == readback::Seen::NoAnswer) return unknown(record.before);
      if (seen == readback::Seen::There) return posted(record.before);
      PostIDs before = shownIDs;
      before.insert(record.before.begin(), record.before.end());
      send(before);
    });
    return;
  }
  // The same post was made before: its copies on the server (shown or not)
  // are told apart from this one's before it goes.
  matchingPosts(post, [send, shownIDs](const std::optional<PostIDs>& ids) {
    PostIDs before = shownIDs;
    if (ids) before.insert(ids->begin(), ids->end());
    send(before);
  });
}
