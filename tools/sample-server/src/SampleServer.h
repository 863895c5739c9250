#pragma once
// The sample academy server: speaks the device interface over HTTP with demo
// data, for tests (in process) and for people (orvane-sample-server).
//
//   sample::Server server;                  // demo data, ephemeral port
//   ASSERT_TRUE(server.start());            // listening when it returns
//   server.handle("login", [](const sample::RecordedRequest& r) {
//     return sample::jsonResponse(R"({"status":1})");
//   });
//   server.setControl("login", {.status = 500});   // make it fail
//   ... client calls server.baseUrl() + "/device/login.do" ...
//   EXPECT_EQ(server.requestsFor("login").size(), 1u);
//
// Below the base path ("/tm" by default):
//   /device/<action>.do   GET or POST, answered by the handler registered for
//                         <action> ("login", "course!elective"); an unknown
//                         action gets 404 {"status":0}. JSON answers are
//                         gzip-encoded ("Content-Encoding: gzip") whatever the
//                         client accepts, unless turned off.
//   /course/<path>        files below <dataDir>/course, with single byte
//                         ranges ("bytes=N-", "bytes=N-M"): 206, or 416 when N
//                         is at or past the end. Files are streamed, with a
//                         strong ETag and Last-Modified; a Range whose
//                         If-Range names neither gets the whole file (200).
// Paths registered with handlePath() (portal pages) go to their handler;
// anything else gets 404 {"status":0}.
//
// Threads: the server runs on threads of its own; handlers run there, any
// number at once. Every member function may be called from any thread.

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace sample {

// One request as the server received it.
struct RecordedRequest {
  std::string method;
  std::string path;   // percent-decoded, with the base path ("/tm/device/login.do")
  std::string query;  // as sent, without "?"
  std::map<std::string, std::string> headers;  // keys lower-cased; repeats joined with ", "
  // Query parameters, then form-urlencoded fields, then multipart fields
  // without a file name, all decoded.
  std::multimap<std::string, std::string> params;
  // Multipart parts that carry a file name.
  struct File {
    std::string name, filename, contentType, content;
  };
  std::vector<File> files;
  // The body as received. A multipart body is recorded as its parts only
  // (params and files), this stays empty for it.
  std::string body;

  // First value of a parameter, or "" when absent.
  std::string param(const std::string& name) const;
  // First file part of that field name, or nullptr.
  const File* file(const std::string& name) const;
};

// What a handler answers.
struct Response {
  int status = 200;
  std::string body;
  std::string contentType = "application/json; charset=utf-8";
  // Further headers of the answer ("Location" of a redirect).
  std::vector<std::pair<std::string, std::string>> headers = {};
};

// A JSON answer from JSON text (not checked).
Response jsonResponse(const std::string& jsonText, int status = 200);
// A JSON answer from a value.
Response jsonValueResponse(const nlohmann::json& value, int status = 200);
// A JSON answer from JSON text, gzip-encoded here, once: a server answering
// the same long answer again and again (a benchmark's) sends it as it is,
// without encoding it at every request. Plain when it cannot be encoded.
Response gzippedJsonResponse(const std::string& jsonText, int status = 200);
// A plain-text answer.
Response textResponse(const std::string& text, int status = 200);
// The bare answer "1" some calls give instead of JSON.
Response bareOneResponse();

// How a route misbehaves for tests. The default value means "normal".
struct Control {
  int status = 0;             // not 0: answer this status with an HTML error page
  double delaySeconds = 0;    // wait this long (real time) before answering
  long dropAfterBytes = -1;   // close the connection after this many body bytes
                              // while the headers announce the full length
  bool cut = false;           // close the connection once the request is in,
                              // with no answer at all (not even a status line)
  bool actThenCut = false;    // act on the request as usual, then close the
                              // connection with no answer at all
  bool notJson = false;       // answer 200 with an HTML page instead of JSON
  bool bareOne = false;       // answer 200 with the bare text "1"
  bool plain = false;         // JSON answers without gzip
  // A JSON object answer of the route leaves out these members (an elect
  // taken without its "user_course_id", as a careless server answers).
  std::vector<std::string> withoutKeys = {};
  long bytesPerSecond = 0;    // not 0: send the body no faster than this
                              // (so a download can be caught half-way)
  // Set: answer only once it is ready (or the server stops), so a test
  // sees the client while it waits however fast the machine answers.
  std::shared_future<void> heldUntil = {};
  // With heldUntil: answer at once, but hold the body after this many of
  // its bytes (the headers and those bytes sent), so a test sees the client
  // while an answer is coming in.
  long heldAfterBytes = -1;
  // Set: the answer is made as soon as the request comes, from the state the
  // server holds then, and sent only once this is ready (or the server
  // stops): a late answer, as a slow network delivers one after later
  // requests have changed that state. The request is listed (requests())
  // once its answer is made.
  std::shared_future<void> answerHeldUntil = {};
};

class Server {
 public:
  struct Options {
    std::string dataDir;  // empty: the installed demo data, else the source tree's
    std::string basePath = "/tm";
    std::string host = "127.0.0.1";
    int port = 0;  // 0: an ephemeral port
    bool gzipJson = true;
    // Not empty: the journal file that keeps the state across restarts
    // (RequestJournal.h); replayed by start() before the server listens.
    std::string journalPath;
    // A hostile server, for trying the client against outside data at its
    // worst (orvane-sample-server --hostile KIND); any of:
    //   "deep-json"     every JSON answer but the sign-in and version check
    //                   carries a member nested 100000 levels deep
    //   "huge-numbers"  caption files give every cue a time of 10^15 hours
    //   "zip-bomb"      every course .zip is 1 GiB of zeros in about 1 MB
    //   "changing-file" every answer for a course file is a new version of it
    //                   (another ETag and Last-Modified each time)
    //   "silent"        nothing is ever answered (until the server stops)
    std::vector<std::string> hostile;
  };

  // (Two constructors: a nested struct with member initializers cannot be a
  // default argument inside its enclosing class.)
  Server();
  explicit Server(Options options);
  // Stops the server when still running.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and starts serving on threads of its own; true once connections are
  // accepted. A server starts at most once. A port already in use is never
  // shared: start() fails and startError() says why, in one line
  // ("cannot listen on 127.0.0.1 port 8080: the port is in use"); the
  // server logs nothing of it, so the caller's report is the only one.
  bool start();
  std::string startError() const;
  // Stops accepting, cuts open connections and waits for the server threads.
  // Idempotent.
  void stop();
  int port() const;
  // "http://HOST:PORT/tm" (127.0.0.1 when listening on every address).
  std::string baseUrl() const;
  // The base path of the device interface ("/tm"), known before start().
  std::string basePath() const;
  std::string dataDir() const;

  using Handler = std::function<Response(const RecordedRequest&)>;
  // Serves <base>/device/<action>.do for GET and POST, replacing an earlier
  // handler of the action. "datetime" is registered from the start.
  void handle(const std::string& action, Handler handler);
  // Serves GET and POST of the paths that start with `prefix` (from the
  // server root, for example "/portal/"), for plain pages outside the device
  // interface and the course files (the portal's web pages). The longest
  // matching prefix wins; a handler of the same prefix is replaced.
  void handlePath(const std::string& prefix, Handler handler);

  // `route` is an action name ("login") or a path prefix below the base path
  // starting with "/" ("/course/1001/"). An action's own control wins over a
  // prefix; among prefixes the longest wins. A default Control removes it.
  void setControl(const std::string& route, Control control);
  void clearControls();

  // Every request received, oldest first. A request is recorded before it is
  // answered, so it is here once its client has the answer.
  std::vector<RecordedRequest> requests() const;
  void clearRequests();
  // The requests for <base>/device/<action>.do.
  std::vector<RecordedRequest> requestsFor(const std::string& action) const;

  // One mutex for the state handlers keep (elections, comments, chat...);
  // handlers run concurrently, so they hold it while touching that state.
  std::mutex& stateMutex();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sample
