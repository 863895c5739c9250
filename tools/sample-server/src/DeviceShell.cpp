// Demo handlers of the application shell: signing in against the demo users
// of "demo.json", the account status, the avatar upload, changing and
// resetting a password, the version check, the launcher's urgent notices and
// counts, and the portal's web pages ("portal.json").
//
// The version check answers a JSON object:
//   {"status": 1, "version": "<latest build>", "update": 1 | 0}
// where "update" is 1 exactly when the latest build (demo.json
// "latest_version") is newer than the "version" the client sent; versions
// compare as dot-separated numbers ("1.10" is newer than "1.9", a missing
// part counts as 0).
//
// State (passwords, avatars, who signed in) lives for the life of the server
// and is touched under Server::stateMutex().


#include <nlohmann/json.hpp>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "DemoHandlers.h"
#include "DemoValues.h"
#include "HtmlPage.h"
#include "ServerCipher.h"
#include "SampleServer.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/Settings.h"

namespace sample {

namespace {

using json = nlohmann::json;

// Dot-separated version numbers, compared part by part (missing parts 0).
int compareVersions(const std::string& a, const std::string& b) {
  auto parts = [](const std::string& v) {
    std::vector<long> out;
    size_t start = 0;
    while (start <= v.size()) {
      size_t dot = v.find('.', start);
      if (dot == std::string::npos) dot = v.size();
      out.push_back(std::strtol(v.substr(start, dot - start).c_str(), nullptr, 10));
      start = dot + 1;
    }
    return out;
  };
  std::vector<long> x = parts(a), y = parts(b);
  for (size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
    long p = i < x.size() ? x[i] : 0, q = i < y.size() ? y[i] : 0;
    if (p != q) return p < q ? -1 : 1;
  }
  return 0;
}

struct User {
  std::string username, password, initialPassword, id, uuid, realname, avatar;
  json status = 1;
  bool classTeacher = false;
};

struct ShellState {
  std::vector<User> users;
  std::string systemUuid;
  std::string latestVersion = "1.0.0";
  json portal = json::object();
  long long courseCount = 0;
  std::set<std::string> signedIn;
  std::map<std::string, std::string> avatars;  // user id -> picture bytes
  int avatarUploads = 0;

  User* byName(const std::string& username) {
    for (User& u : users)
      if (u.username == username) return &u;
    return nullptr;
  }
  User* byID(const std::string& id) {
    for (User& u : users)
      if (u.id == id) return &u;
    return nullptr;
  }
  const json* info(long long id) const {
    auto infos = portal.find("infos");
    if (infos == portal.end() || !infos->is_array()) return nullptr;
    for (const json& i : *infos)
      if (i.value("id", 0LL) == id) return &i;
    return nullptr;
  }
};

std::optional<json> readJson(const std::string& dataDir, const std::string& name) {
  auto text = base::files::readFile(base::files::join(dataDir, name));
  if (!text) return std::nullopt;
  json data = json::parse(*text, nullptr, false);
  if (!data.is_object()) {
    base::log::line("sample server: " + name + " is not a JSON object");
    return std::nullopt;
  }
  return data;
}

void loadState(ShellState& state, const std::string& dataDir) {
  if (auto demo = readJson(dataDir, "demo.json")) {
    state.systemUuid = demo->value("system_uuid", std::string());
    state.latestVersion = demo->value("latest_version", state.latestVersion);
    for (const json& u : demo->value("users", json::array())) {
      User user;
      user.username = u.value("username", std::string());
      user.password = user.initialPassword = u.value("password", std::string());
      user.id = idText(u.value("id", json()));
      user.uuid = u.value("uuid", std::string());
      user.realname = u.value("realname", std::string());
      user.avatar = u.value("avatar", std::string());
      user.status = u.value("status", json(1));
      user.classTeacher = u.value("is_class_teacher", false);
      state.users.push_back(std::move(user));
    }
  }
  if (auto portal = readJson(dataDir, "portal.json")) state.portal = *portal;
  if (auto catalogue = readJson(dataDir, "catalogue.json"))
    state.courseCount = static_cast<long long>(catalogue->value("courses", json::array()).size());
}

std::string infoListPage(const ShellState& s, const std::string& category) {
  std::string items;
  for (const json& i : s.portal.value("infos", json::array())) {
    if (i.value("category", std::string()) != category) continue;
    items += "<li><a href=\"/portal/info!mobileDetail.action?info.id=" + std::to_string(i.value("id", 0LL)) + "\">" +
             escapeHtml(i.value("title", std::string())) + "</a> " + escapeHtml(i.value("pub_date", std::string())) +
             "</li>\n";
  }
  return items.empty() ? "<p>暂无内容</p>\n" : "<ul>\n" + items + "</ul>\n";
}

}  // namespace

void installShellHandlers(Server& server) {
  auto state = std::make_shared<ShellState>();
  loadState(*state, server.dataDir());
  // The cipher key is the one the client is installed with.
  const std::string key = base::Settings::load().cipherKey();
  std::mutex& mutex = server.stateMutex();

  // --- signing in and the account ------------------------------------------
  // "username" and the enciphered "password" of a demo user: the user's
  // record, the system-notice channel and whether the user teaches a class.
  // A disabled account signs in with "user"."status" 0.
  server.handle("login", [state, key, &mutex](const RecordedRequest& r) {
    std::lock_guard<std::mutex> lock(mutex);
    User* user = state->byName(r.param("username"));
    auto password = decipher(key, r.param("password"));
    if (!user || !password || *password != user->password) return jsonValueResponse({{"status", 0}});
    state->signedIn.insert(user->id);
    json record = {{"id", std::atoll(user->id.c_str())},
                   {"status", user->status},
                   {"uuid", user->uuid},
                   {"realname", user->realname},
                   {"avatar", user->avatar}};
    return jsonValueResponse({{"status", 1},
                              {"user", record},
                              {"system_uuid", state->systemUuid},
                              {"is_class_teacher", user->classTeacher}});
  });
  // The bare answer "1" while the account may use the client, else "0".
  server.handle("user_status", [state, &mutex](const RecordedRequest& r) {
    std::lock_guard<std::mutex> lock(mutex);
    const User* user = state->byID(r.param("user_id"));
    bool allowed = user && user->status.is_number() && user->status.get<double>() == 1;
    // A client that restores its sign-in is online as well.
    if (allowed) state->signedIn.insert(user->id);
    return textResponse(allowed ? "1" : "0");
  });
  // A multipart picture "image" for "user_id": the address of the new avatar.
  server.handle("upload_avatar", [state, &mutex](const RecordedRequest& r) {
    std::lock_guard<std::mutex> lock(mutex);
    User* user = state->byID(r.param("user_id"));
    const RecordedRequest::File* image = r.file("image");
    if (!user || !image || image->content.empty()) return jsonValueResponse({{"status", 0}});
    state->avatars[user->id] = image->content;
    auto host = r.headers.find("host");
    std::string origin = host == r.headers.end() ? "127.0.0.1" : host->second;
    user->avatar = "http://" + origin + "/avatar/" + user->id + ".jpg?v=" + std::to_string(++state->avatarUploads);
    return jsonValueResponse({{"status", 1}, {"avatar", user->avatar}});
  });
  server.handlePath("/avatar/", [state, &mutex](const RecordedRequest& r) {
    std::lock_guard<std::mutex> lock(mutex);
    std::string name = r.path.substr(std::string("/avatar/").size());
    std::string id = name.substr(0, name.find('.'));
    auto it = state->avatars.find(id);
    if (it == state->avatars.end()) return htmlPage("404", "", 404);
    Response picture;
    picture.contentType = "image/jpeg";
    picture.body = it->second;
    return picture;
  });
  // "1" when the enciphered "old_password" is the user's, which then becomes
  // "new_password"; "0" otherwise.
  server.handle("change_password", [state, key, &mutex](const RecordedRequest& r) {
    std::lock_guard<std::mutex> lock(mutex);
    User* user = state->byID(r.param("user_id"));
    auto oldPassword = decipher(key, r.param("old_password"));
    auto newPassword = decipher(key, r.param("new_password"));
    if (!user || !oldPassword || !newPassword || *oldPassword != user->password) return textResponse("0");
    user->password = *newPassword;
    return textResponse("1");
  });
  // "1" when "login_name" and the person's name "user_name" belong to one
  // account, whose password goes back to the demo password; "0" otherwise.
  server.handle("reset_password", [state, &mutex](const RecordedRequest& r) {
    std::lock_guard<std::mutex> lock(mutex);
    User* user = state->byName(r.param("login_name"));
    if (!user || user->realname != r.param("user_name")) return textResponse("0");
    user->password = user->initialPassword;
    return textResponse("1");
  });
  server.handle("version_check", [state, &mutex](const RecordedRequest& r) {
    std::lock_guard<std::mutex> lock(mutex);
    bool newer = compareVersions(state->latestVersion, r.param("version")) > 0;
    return jsonValueResponse({{"status", 1}, {"version", state->latestVersion}, {"update", newer ? 1 : 0}});
  });

  // --- the launcher ---------------------------------------------------------
  server.handle("info!pop", [state, &mutex](const RecordedRequest&) {
    std::lock_guard<std::mutex> lock(mutex);
    json list = json::array();
    for (const json& id : state->portal.value("urgent", json::array())) {
      if (const json* i = state->info(id.get<long long>()))
        list.push_back({{"id", i->value("id", 0LL)}, {"title", i->value("title", "")}, {"pub_date", i->value("pub_date", "")}});
    }
    return jsonValueResponse({{"status", 1}, {"info", list}});
  });
  server.handle("stat", [state, &mutex](const RecordedRequest&) {
    std::lock_guard<std::mutex> lock(mutex);
    return jsonValueResponse({{"status", 1},
                              {"courseCount", state->courseCount},
                              {"onlineCount", static_cast<long long>(state->signedIn.size())}});
  });

  // --- the portal's pages, one level above the device interface -------------
  server.handlePath("/portal/info!mobileInfoList.action", [state, &mutex](const RecordedRequest& r) {
    std::lock_guard<std::mutex> lock(mutex);
    std::string category = r.param("info.category_id");
    json names = state->portal.value("categories", json::object());
    if (!names.contains(category)) return htmlPage("栏目不存在", "", 404);
    return htmlPage(names[category].get<std::string>(), infoListPage(*state, category));
  });
  server.handlePath("/portal/info!mobileDetail.action", [state, &mutex](const RecordedRequest& r) {
    std::lock_guard<std::mutex> lock(mutex);
    const json* info = state->info(std::atoll(r.param("info.id").c_str()));
    if (!info) return htmlPage("信息不存在", "", 404);
    return htmlPage(info->value("title", std::string()),
                    "<p>" + escapeHtml(info->value("pub_date", std::string())) + "</p>\n<p>" +
                        escapeHtml(info->value("content", std::string())) + "</p>\n");
  });
  server.handlePath("/portal/index!mobileOrder.action", [state, &mutex](const RecordedRequest&) {
    std::lock_guard<std::mutex> lock(mutex);
    std::string rows;
    int place = 0;
    for (const json& p : state->portal.value("ranking", json::array()))
      rows += "<li>" + std::to_string(++place) + ". " + escapeHtml(p.value("realname", std::string())) + " " +
              std::to_string(p.value("hours", 0LL)) + "学时</li>\n";
    return htmlPage("学习排行", "<ol>\n" + rows + "</ol>\n");
  });
  server.handlePath("/mobile_help/index.html", [state, &mutex](const RecordedRequest&) {
    std::lock_guard<std::mutex> lock(mutex);
    std::string text = state->portal.value("help", std::string()), paragraphs;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      paragraphs += "<p>" + escapeHtml(text.substr(start, end - start)) + "</p>\n";
      start = end + 1;
    }
    return htmlPage("帮助中心", paragraphs);
  });
}

}  // namespace sample
