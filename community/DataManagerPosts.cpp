// The posts of the service hub that the community screens make: a chat
// message to a class, and a reply or new topic in the discussions.

#include <nlohmann/json.hpp>

#include <cerrno>

#include "community/CommunityStore.h"
#include "community/ForumContentViewController.h"
#include "community/ForumViewController.h"
#include "community/ReadBack.h"
#include "core/model/Chat.h"
#include "core/model/Login.h"
#include "core/model/Thread.h"
#include "core/net/DataManager.h"
#include "core/net/DeviceRequest.h"
#include "core/net/HttpManager.h"
#include "core/net/SignInEpoch.h"
#include "core/store/FileManager.h"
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
// may have stored it meanwhile).
constexpr int kChatPage = 20;
enum class Found { Yes, No, Unknown };

void readBackMessage(const std::string& text, const std::string& relationID, int64_t newest,
                     const std::string& member, std::function<void(Found found, std::string answer)> done) {
  const std::string url = device::address(
      "chat", {{"relation_id", relationID},
               {"id", std::to_string(newest)},
               {"count", std::to_string(kChatPage)},
               {"type", "2"}});
  auto request = std::make_shared<net::HttpRequest>(url);
  request->acceptGzip = true;
  request->resendable = true;  // a plain read
  auto stored = [text, relationID, newest, member] {
    return CommunityStore::hasMessage(relationID, member, text, newest);
  };
  // Read in the member's own chat table: nothing is looked at once their
  // sign-in has passed.
  const signin::Epoch asked = signin::Epoch::ofRequest();
  request->onFinished = signin::guard(asked, "reading back a chat message", [text, member, stored, done](net::HttpRequest& r) {
    nlohmann::json answer;
    if (r.response.status != 200 || !base::parseJsonObject(r.response.body, answer) ||
        base::intValue(base::objectWithKey(answer, "status")) != 1) {
      done(stored() ? Found::Yes : Found::Unknown, "");
      return;
    }
    const JsonList mapped = DataManager::sharedManager().getDownloadArray(answer, jsontype::kChat);
    const JsonList* chats = jsonlist::at<JsonList>(mapped, 0);
    const auto messages = chats ? jsonlist::all<std::shared_ptr<Chat>>(*chats) : std::vector<std::shared_ptr<Chat>>{};
    const int64_t own = base::intValue(nlohmann::json(member));
    for (const auto& m : messages)
      if (m && m->userID == own && m->content == text) {
        done(Found::Yes, r.response.body);
        return;
      }
    if (stored())
      done(Found::Yes, r.response.body);
    else
      // A full page may have left it out.
      done(messages.size() >= static_cast<size_t>(kChatPage) ? Found::Unknown : Found::No, "");
  });
  request->onFailed = signin::guard(asked, "reading back a chat message", [stored, done](net::HttpRequest&) {
    done(stored() ? Found::Yes : Found::Unknown, "");
  });
  net::HttpClient::shared().start(request);
}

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
  auto request = std::make_shared<net::HttpRequest>(url);
  request->acceptGzip = true;
  request->onFinished = signin::guard(asked, what, [report, sent](net::HttpRequest& r) {
    // Sent only when the server says so: a whole answer with status 1. An
    // error page, or an answer of another kind, leaves the text to try again.
    nlohmann::json answer;
    if (r.response.status != 200 || !base::parseJsonObject(r.response.body, answer) ||
        base::intValue(base::objectWithKey(answer, "status")) != 1) {
      base::log::format("chat not sent: HTTP %d", r.response.status);
      report({});
      return;
    }
    sent(std::move(r.response.body));
  });
  request->onFailed = signin::guard(asked, what, [report, sent, text, relationID, newest, member](net::HttpRequest& r) {
    if (!readback::mayHaveActed(&r.response.error)) {
      report({});
      return;
    }
    base::log::line("chat message without an answer, read back: " + r.response.error.describe());
    readBackMessage(text, relationID, newest, member, [report, sent](Found found, std::string answer) {
      if (found == Found::Yes) {
        sent(std::move(answer));
        return;
      }
      SentMessage outcome;
      outcome.unknown = found == Found::Unknown;
      report(std::move(outcome));
    });
  });
  net::HttpClient::shared().start(request);
}

namespace {

// Whether the post whose answer was lost is on the server: read back from
// the board (a topic) or the topic's replies (a reply); nullopt when no
// fresh answer came.
void readBackPost(const std::shared_ptr<Thread>& post, const std::set<std::string>& shownIDs,
                  std::function<void(std::optional<bool> found)> done) {
  const bool topic = post->ID == "0";
  const std::string url =
      topic ? device::address("discuss!thread", {{"relation_id", post->relationID}})
            : device::address("discuss!reply",
                              {{"relation_id", post->relationID}, {"thread_id", post->ID}, {"type", "2"}});
  const std::string cache =
      topic ? ForumContentViewController::cacheName(post->relationID) : ForumViewController::cacheName(post->ID);
  DataManager::sharedManager().parseJsonData(
      url, cache, false, topic ? jsontype::kThread : jsontype::kReply,
      [post, shownIDs, topic, done](const std::optional<JsonList>& list, DataManager::AnswerOrigin origin) {
        if (!list || origin != DataManager::AnswerOrigin::Fresh) {
          done(std::nullopt);
          return;
        }
        for (const auto& t : jsonlist::all<std::shared_ptr<Thread>>(*list))
          if (t && t->userID == post->userID && t->content == post->content && (!topic || t->topic == post->topic) &&
              !shownIDs.count(t->ID)) {
            done(true);
            return;
          }
        done(false);
      });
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
  HttpManager::sharedManager().doPostJson(
      model,
      [done](const std::string& body, int status) {
        base::log::line("string = " + body);
        done(courses::isAcceptedOne(body, status));
      },
      [done, finish, post, shownIDs](const net::HttpError* error) {
        if (!readback::mayHaveActed(error)) {
          done(false);
          return;
        }
        HttpManager::logFailure("discussion post (read back)", error);
        readBackPost(post, shownIDs, [done, finish](std::optional<bool> found) {
          if (found) {
            done(*found);
            return;
          }
          ShowManager::sharedManager().showInfo(readback::kUnknownPostText);
          if (finish) finish(false);
        });
      });
}
