#pragma once
// The two ends of a benchmark of a list load: a sample server in a child
// process answering one device action with one made-up answer, and the
// signed-in client's context against it.
//
//   auto server = clientbench::startAnswerServer("channel!hot", answerFile, [] { return answer(); });
//   auto context = clientbench::clientContext(work + "/home", clientbench::baseUrl(server));
//
// Only for programs that link the client library and the sample server.
// clientbench::course(i) is one course as the catalogue lists answer it.

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>

#include "SampleServer.h"
#include "bench/BenchSupport.h"
#include "core/store/FileManager.h"
#include "core/store/SqliteManager.h"
#include "platform/base/AppContext.h"
#include "platform/base/Files.h"
#include "platform/net/Reachability.h"

namespace clientbench {

// Starts (before this process makes any thread) a child whose server answers
// `action` with the JSON text `makeAnswer` builds there, gzip-encoded once
// (so the figures hold the client's work, not the server's encoding at each
// request); the text is also written to `answerFile`, for the standard tool
// to read. pid -1 on failure.
inline benchsupport::ServerProcess startAnswerServer(const std::string& action, const std::string& answerFile,
                                                     const std::function<std::string()>& makeAnswer) {
  return benchsupport::startServerProcess([&](const benchsupport::ServerReady& ready) {
    const std::string answer = makeAnswer();
    if (!base::files::writeFileAtomically(answerFile, answer)) return;
    // Encoded once: the server's encoding at each request is no work of
    // the client's.
    const sample::Response encoded = sample::gzippedJsonResponse(answer);
    sample::Server s;
    s.handle(action, [&encoded](const sample::RecordedRequest&) { return encoded; });
    ready(s.start() ? s.port() : -1);
  });
}

// One course as the catalogue lists answer it.
inline nlohmann::json course(int i) {
  const int id = 20000 + i;
  return {{"id", id},
          {"course_no", "C" + std::to_string(id)},
          {"course_name", "公务员能力提升课程 第" + std::to_string(i) + "讲"},
          {"category", "11,12"},
          {"course_introduction", "课程介绍：依法行政、公文写作与应急管理的综合课程。"},
          {"logo1", "/upload/logo/" + std::to_string(id) + ".jpg"},
          {"lecturer", "王建国"},
          {"lecturer_avatar", "/upload/avatar/t1.jpg"},
          {"lecturer_introduction", "行政学院教授，长期从事公文写作与机关事务管理的教学研究。"},
          {"course_type", 1},
          {"courseware_type", 1 + i % 3},
          {"elective_count", i * 7 % 1000},
          {"comment_score", i % 5},
          {"comment_count", i % 40},
          {"period", 45},
          {"credit", 1},
          {"is_test", i % 2},
          {"create_time", "2025-09-01"},
          {"deleted", 0},
          {"definition", i % 2},
          {"sn", i}};
}

inline std::string baseUrl(const benchsupport::ServerProcess& server) {
  return "http://127.0.0.1:" + std::to_string(server.port) + "/tm";
}

// The client's context in `home` on the virtual clock against the base
// address, on Wi-Fi, with user 10001's folders and a new database.
inline std::unique_ptr<base::AppContext> clientContext(const std::string& home, const std::string& base) {
  base::AppContext::Options o;
  o.home = home;
  o.virtualClock = true;
  o.settings = base::Settings::load();
  o.settings.set(base::Settings::kBaseUrl, base);
  base::files::createDirectories(o.home);
  auto context = std::make_unique<base::AppContext>(std::move(o));
  net::Reachability::shared().setOverride(net::NetworkStatus::WiFi);
  FileManager::sharedManager().createAllDirectory("10001");
  SqliteManager::sharedManager().createDatabase();
  return context;
}

}  // namespace clientbench
