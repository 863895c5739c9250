// Demo handlers of the exam centre: the exam pages are web pages of the
// device interface, not JSON. From "catalogue.json" ("exams", the class
// list of "answers"."user_class", "exam_practice"):
//
//   exam_user!getExamList.do?user_id=U     the user's exams, each a link to
//                                          its page, and a practice link to
//                                          another host (below)
//   exam_user!exam.do?user_id=U&exam_id=N  one exam: its question and a link
//                                          to hand it in
//   exam_user!submit.do?user_id=U&exam_id=N  the result, with a link back
//   course_exam!start.do?user_id=U&user_course_id=E   the exam of a course
//   exam_user!classExam.do?user_id=U&class_id=C       the exam of a class
//
// A call without a user, or for an exam or class that does not exist,
// answers an error page with status 404.
//
// The practice page ("exam_practice", a path from the server root) stands
// for a site outside the academy, which the client does not open. Its link
// names this very server by the other name of the host the request came to
// ("localhost" for "127.0.0.1", and back): to the client another host, yet
// nothing outside the machine is ever looked up.

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "DemoHandlers.h"
#include "DemoValues.h"
#include "HtmlPage.h"
#include "SampleServer.h"
#include "platform/base/Files.h"

namespace sample {

namespace {

using json = nlohmann::json;

// A link of the device interface relative to the page (same folder).
std::string link(const std::string& action, const std::string& query, const std::string& text) {
  return "<li><a href=\"" + escapeHtml(action + ".do?" + query) + "\">" + escapeHtml(text) + "</a></li>\n";
}

const json* examWithID(const json& catalogue, const std::string& id) {
  auto exams = catalogue.find("exams");
  if (exams == catalogue.end() || !exams->is_array()) return nullptr;
  for (const json& e : *exams)
    if (idText(e.value("id", json())) == id) return &e;
  return nullptr;
}

// An exam's question and its options, then the link that hands it in.
std::string examBody(const json& exam, const std::string& user) {
  std::string options;
  for (const json& o : exam.value("options", json::array()))
    if (o.is_string()) options += "<li>" + escapeHtml(o.get<std::string>()) + "</li>\n";
  return "<p>" + escapeHtml(exam.value("question", std::string())) + "</p>\n<ol>\n" + options + "</ol>\n<ul>\n" +
         link("exam_user!submit", "user_id=" + user + "&exam_id=" + idText(exam.value("id", json())), "交卷") +
         "</ul>\n";
}

// "http://<the other name of the request's host>:<its port><path>".
std::string onOtherHostName(const RecordedRequest& r, const std::string& path) {
  auto host = r.headers.find("host");
  const std::string hostPort = host == r.headers.end() ? std::string() : host->second;
  const size_t colon = hostPort.rfind(':');
  const bool hasPort = colon != std::string::npos && hostPort.find(']', colon) == std::string::npos;
  const std::string name = hasPort ? hostPort.substr(0, colon) : hostPort;
  const std::string port = hasPort ? hostPort.substr(colon) : std::string();
  return "http://" + std::string(name == "localhost" ? "127.0.0.1" : "localhost") + port + path;
}

}  // namespace

void installExamHandlers(Server& server) {
  auto catalogue = std::make_shared<json>(json::object());
  if (auto text = base::files::readFile(base::files::join(server.dataDir(), "catalogue.json"))) {
    json data = json::parse(*text, nullptr, false);
    if (data.is_object()) *catalogue = std::move(data);
  }

  server.handle("exam_user!getExamList", [catalogue](const RecordedRequest& r) {
    const std::string user = r.param("user_id");
    if (user.empty()) return htmlPage("请先登录", "", 404);
    std::string items;
    for (const json& e : catalogue->value("exams", json::array()))
      items += link("exam_user!exam", "user_id=" + user + "&exam_id=" + idText(e.value("id", json())),
                    e.value("name", std::string()));
    const std::string practice = catalogue->value("exam_practice", std::string());
    if (!practice.empty())
      items += "<li><a href=\"" + escapeHtml(onOtherHostName(r, practice)) + "\">模拟练习（外部网站）</a></li>\n";
    return htmlPage("我的考试", "<ul>\n" + items + "</ul>\n");
  });
  const std::string practice = catalogue->value("exam_practice", std::string());
  if (!practice.empty() && practice[0] == '/')
    server.handlePath(practice, [](const RecordedRequest&) {
      return htmlPage("模拟练习", "<p>模拟练习题将在考试前一周开放。</p>\n");
    });
  server.handle("exam_user!exam", [catalogue](const RecordedRequest& r) {
    const json* exam = examWithID(*catalogue, r.param("exam_id"));
    if (!exam || r.param("user_id").empty()) return htmlPage("考试不存在", "", 404);
    return htmlPage(exam->value("name", std::string()), examBody(*exam, r.param("user_id")));
  });
  server.handle("exam_user!submit", [catalogue](const RecordedRequest& r) {
    const json* exam = examWithID(*catalogue, r.param("exam_id"));
    if (!exam || r.param("user_id").empty()) return htmlPage("考试不存在", "", 404);
    return htmlPage("考试结果", "<p>" + escapeHtml(exam->value("name", std::string())) +
                                    "：已交卷，成绩 100 分。</p>\n<ul>\n" +
                                    link("exam_user!getExamList", "user_id=" + r.param("user_id"), "返回考试列表") +
                                    "</ul>\n");
  });
  server.handle("course_exam!start", [catalogue](const RecordedRequest& r) {
    const std::string user = r.param("user_id");
    const std::string enrolment = r.param("user_course_id");
    const json* exam = examWithID(*catalogue, "1");
    if (user.empty() || enrolment.empty() || enrolment == "-1" || !exam) return htmlPage("考试不存在", "", 404);
    return htmlPage("课程考试", "<p>选课编号 " + escapeHtml(enrolment) + "</p>\n" + examBody(*exam, user));
  });
  server.handle("exam_user!classExam", [catalogue](const RecordedRequest& r) {
    const std::string user = r.param("user_id");
    const std::string clazz = r.param("class_id");
    const json* exam = examWithID(*catalogue, "2");
    bool known = false;
    for (const json& c : catalogue->value("answers", json::object())
                             .value("user_class", json::object())
                             .value("user_class", json::array()))
      known = known || idText(c.value("id", json())) == clazz;
    if (user.empty() || !known || !exam) return htmlPage("考试不存在", "", 404);
    return htmlPage("班级考试", examBody(*exam, user));
  });
}

}  // namespace sample
