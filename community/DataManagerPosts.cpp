// The posts of the service hub that the community screens make: a chat
// message to a class, and a reply or new topic in the discussions.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>

#include "community/CommunityStore.h"
#include "community/ForumContentViewController.h"
#include "community/ForumViewController.h"
#include "core/net/ReadBack.h"
#include "core/model/Chat.h"
#include "core/model/Login.h"
#include "core/model/Thread.h"
#include "core/net/DataManager.h"
#include "core/net/DeviceRequest.h"
#include "core/net/HttpManager.h"
#include "core/net/ReadBack.h"
#include "core/net/SignInEpoch.h"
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

std::string signedInID() {
  auto login = DataManager::sharedManager().login.load();
  return login ? login->ID : std::string();
}

}  // namespace

namespace {

// A chat message whose answer was lost, looked for in the chat: the poll
// from the newest message the member had when it was sent (the messages
// after it, at most a page of kChatPage), else the chat's table (a poll
// may have stored it meanwhile). Seen, `answer` holds the poll's answer,
// which stands for the send's ("" when the table alone had it).
constexpr int kChatPage = 20;

readback::Look readBackMessage(const std::string& text, const std::string& relationID, int64_t newest,
                               const std::string& member, std::shared_ptr<std::string> answer) {
  const std::string url = device::address(
      "chat", {{"relation_id", relationID},
               {"id", std::to_string(newest)},
               {"count", std::to_string(kChatPage)},
               {"type", "2"}});
  return [url, text, relationID, newest, member, answer](const readback::Told& told) {
    auto stored = [text, relationID, newest, member] {
      return CommunityStore::hasMessage(relationID, member, text, newest);
    };
    auto request = std::make_shared<net::HttpRequest>(url);
    request->acceptGzip = true;
    request->resendable = true;  // a plain read
    // Read in the member's own chat table: nothing is looked at once their
    // sign-in has passed.
    const signin::Epoch asked = signin::Epoch::ofRequest();
    request->onFinished = signin::guard(asked, "reading back a chat message",
                                        [text, member, stored, told, answer](net::HttpRequest& r) {
      nlohmann::json poll;
      if (r.response.status != 200 || !base::parseJsonObject(r.response.body, poll) ||
          base::intValue(base::objectWithKey(poll, "status")) != 1) {
        told(stored() ? readback::Seen::There : readback::Seen::NoAnswer);
        return;
      }
      const JsonList mapped = DataManager::sharedManager().getDownloadArray(poll, jsontype::kChat);
      const JsonList* chats = jsonlist::at<JsonList>(mapped, 0);
      const auto messages =
          chats ? jsonlist::all<std::shared_ptr<Chat>>(*chats) : std::vector<std::shared_ptr<Chat>>{};
      const int64_t own = base::intValue(nlohmann::json(member));
      const bool inPoll = std::any_of(messages.begin(), messages.end(), [&](const std::shared_ptr<Chat>& m) {
        return m && m->userID == own && m->content == text;
      });
      if (inPoll || stored()) {
        *answer = std::move(r.response.body);
        told(readback::Seen::There);
        return;
      }
      // A full page may have left it out.
      told(messages.size() >= static_cast<size_t>(kChatPage) ? readback::Seen::NoAnswer : readback::Seen::NotThere);
    });
    request->onFailed = signin::guard(asked, "reading back a chat message", [stored, told](net::HttpRequest&) {
      told(stored() ? readback::Seen::There : readback::Seen::NoAnswer);
    });
    net::HttpClient::shared().start(request);
  };
}

// Chat messages whose answer was lost and which no read-back saw, by class
// and text: the newest message the member had when each was sent. The same
// text sent again to the class looks first.
using UnconfirmedMessages = MemberRecords<int64_t>;

UnconfirmedMessages& unconfirmedMessages() { return base::AppContext::current().single<UnconfirmedMessages>(); }

std::string messageKey(const std::string& relationID, const std::string& text) { return relationID + "\n" + text; }

}  // namespace

void DataManager::sendMessage(const std::string& text, const std::string& relationID, SentBlock finish) {
  // The outcome is told, and the answer kept in the member's folder (fixed
  // now), only while the sign-in that sent it stands.
  const signin::Epoch asked = signin::Epoch::ofRequest();
  const std::string what = "the chat message to class " + relationID;
  finish = signin::guard(asked, what, std::move(finish));
  auto report = [finish](SentMessage outcome) {
    dispatch::main([finish, outcome = std::move(outcome)] { finish(outcome); });
  };
  if (!UtilManager::sharedManager().isEnableNetWork()) {
    report({});
    return;
  }
  const int64_t newest = CommunityStore::newestID(CommunityStore::Table::Chat, relationID);
  const std::string member = signedInID();
  namespace strings = base::strings;
  const std::string url = context_.settings().baseUrl() + "/device/chat!submit.do?relation_id=" +
                          strings::encodeQueryValue(relationID) + "&user_id=" + strings::encodeQueryValue(member) +
                          "&content=" + strings::encodeQueryValue(text) + "&id=" + std::to_string(newest);
  // The server has the message: it is sent, and its answer shows, even
  // when the disk cannot keep the answer's copy.
  const std::string root = FileManager::sharedManager().QoDownloadPath();
  auto sent = [report, root](std::string body) {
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
  const std::string key = messageKey(relationID, text);
  auto unknown = [report, key, newest] {
    unconfirmedMessages().keep(key, newest);
    SentMessage outcome;
    outcome.unknown = true;
    report(std::move(outcome));
  };
  auto send = [url, asked, what, report, sent, unknown, text, relationID, newest, member, key] {
    auto request = std::make_shared<net::HttpRequest>(url);
    request->acceptGzip = true;
    request->onFinished = signin::guard(asked, what, [report, sent](net::HttpRequest& r) {
      // Sent only when the server says so: a whole answer with status 1. An
      // error page, or an answer of another kind, leaves the text to try
      // again.
      nlohmann::json answer;
      if (r.response.status != 200 || !base::parseJsonObject(r.response.body, answer) ||
          base::intValue(base::objectWithKey(answer, "status")) != 1) {
        base::log::format("chat not sent: HTTP %d", r.response.status);
        report({});
        return;
      }
      sent(std::move(r.response.body));
    });
    request->onFailed = signin::guard(asked, what, [report, sent, unknown, text, relationID, newest, member,
                                                    key](net::HttpRequest& r) {
      if (!readback::mayHaveActed(&r.response.error)) {
        report({});
        return;
      }
      base::log::line("chat message without an answer, read back: " + r.response.error.describe());
      auto answer = std::make_shared<std::string>();
      readback::confirm(readBackMessage(text, relationID, newest, member, answer),
                        [sent, unknown, answer, key](bool seen) {
                          if (!seen) return unknown();
                          unconfirmedMessages().forget(key);
                          sent(std::move(*answer));
                        });
    });
    net::HttpClient::shared().start(request);
  };
  const int64_t* earlier = unconfirmedMessages().find(key);
  if (!earlier) {
    send();
    return;
  }
  // The same text's answer was lost before and no read-back saw it: the
  // chat tells first whether it went after all.
  auto answer = std::make_shared<std::string>();
  readBackMessage(text, relationID, *earlier, member, answer)([send, sent, unknown, answer, key](readback::Seen seen) {
    if (seen == readback::Seen::NoAnswer) return unknown();
    unconfirmedMessages().forget(key);
    if (seen == readback::Seen::There) return sent(std::move(*answer));
    send();
  });
}

namespace {

// The ids of the member's posts with the post's title and text on the
// server now: read from the board (a topic) or the topic's replies (a
// reply); nullopt when no fresh answer came.
using PostIDs = std::set<std::string>;
void matchingPosts(const std::shared_ptr<Thread>& post, std::function<void(const std::optional<PostIDs>& ids)> done) {
  const bool topic = post->ID == "0";
  const std::string url =
      topic ? device::address("discuss!thread", {{"relation_id", post->relationID}})
            : device::address("discuss!reply",
                              {{"relation_id", post->relationID}, {"thread_id", post->ID}, {"type", "2"}});
  const std::string cache =
      topic ? ForumContentViewController::cacheName(post->relationID) : ForumViewController::cacheName(post->ID);
  DataManager::sharedManager().parseJsonData(
      url, cache, false, topic ? jsontype::kThread : jsontype::kReply,
      [post, topic, done](const std::optional<JsonList>& list, DataManager::AnswerOrigin origin) {
        if (!list || origin != DataManager::AnswerOrigin::Fresh) {
          done(std::nullopt);
          return;
        }
        PostIDs ids;
        for (const auto& t : jsonlist::all<std::shared_ptr<Thread>>(*list))
          if (t && t->userID == post->userID && t->content == post->content && (!topic || t->topic == post->topic))
            ids.insert(t->ID);
        done(ids);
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

// What this run knows of the member's posts, by board, thread, title and
// text: posted (the same post again is told apart from it by the ids found
// before it is sent), or unconfirmed (its answer was lost and no read-back
// saw it: the same post again looks first), with the ids it was told apart
// from.
struct PostRecord {
  bool unconfirmed = false;
  PostIDs before;
};
using PostRecords = MemberRecords<PostRecord>;

PostRecords& postRecords() { return base::AppContext::current().single<PostRecords>(); }

std::string postKey(const Thread& post) {
  return post.relationID + "/" + post.ID + "\n" + post.topic + "\n" + post.content;
}

}  // namespace

void DataManager::doPostDiscuss(const std::shared_ptr<Thread>& post, BoolBlock finish,
                                const std::set<std::string>& shownIDs) {
  if (!post) return;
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
    dispatch::after(HttpManager::kFailureDelay, [done] { done(false); });
    return;
  }
  const std::string key = postKey(*post);
  auto unknown = [finish, key](const PostIDs& before) {
    postRecords().keep(key, {true, before});
    ShowManager::sharedManager().showInfo(readback::kUnknownPostText);
    if (finish) finish(false);
  };
  auto posted = [done, key](const PostIDs& before) {
    postRecords().keep(key, {false, before});
    done(true);
  };
  auto send = [model, done, posted, unknown, post](const PostIDs& before) {
    HttpManager::sharedManager().doPostJson(
        model,
        [done, posted, before](const std::string& body, int status) {
          base::log::line("string = " + body);
          if (courses::isAcceptedOne(body, status))
            posted(before);
          else
            done(false);
        },
        [done, posted, unknown, post, before](const net::HttpError* error) {
          if (!readback::mayHaveActed(error)) {
            done(false);
            return;
          }
          HttpManager::logFailure("discussion post (read back)", error);
          readback::confirm(readBackPost(post, before), [posted, unknown, before](bool seen) {
            seen ? posted(before) : unknown(before);
          });
        });
  };
  const PostRecord* earlier = postRecords().find(key);
  if (!earlier) {
    send(shownIDs);
    return;
  }
  const PostRecord record = *earlier;
  if (record.unconfirmed) {
    // The same post's answer was lost before and no read-back saw it: the
    // board tells first whether it went after all.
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
