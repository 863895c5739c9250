#include "platform/net/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/base/AppContext.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Settings.h"
#include "platform/base/Strings.h"
#include "platform/net/HttpInternal.h"
#include "platform/net/HttpTransfer.h"

namespace net {

namespace {

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A request that did not get its answer says where it went and why, at
// warning level; so does one the server answered with an error status.
void logOutcome(const HttpRequest& request, const HttpResponse& response) {
  const char* method = request.method == HttpMethod::Post ? "POST" : "GET";
  if (response.failed()) {
    base::log::warning("request failed: %s %s: %s", method, request.url.c_str(), response.error.describe().c_str());
  } else if (response.status >= 400) {
    base::log::warning("request answered %d: %s %s", response.status, method, request.url.c_str());
  }
}

// Hands a result or a progress report to the request on the main loop.
// A cancelled request hears nothing, even when the post was already queued.
void deliver(const std::shared_ptr<HttpRequest>& request, HttpResponse response) {
  if (request->isCancelled() || request->isDone()) return;
  auto& link = internal::RequestAccess::link(*request);
  std::shared_ptr<RequestQueue::Impl> queue = link ? link->queue.lock() : nullptr;
  request->response = std::move(response);
  logOutcome(*request, request->response);
  bool failed = request->response.failed();
  HttpRequest::Callback callback = failed ? request->onFailed : request->onFinished;
  // Ended: callbacks go now, so captures that hold the request do not keep it alive.
  request->onFinished = nullptr;
  request->onFailed = nullptr;
  request->onDownloadProgress = nullptr;
  request->onUploadProgress = nullptr;
  internal::RequestAccess::markDone(*request);
  if (queue) {
    internal::queueDetach(*queue, request.get());
    link->queue.reset();
    link->queueOwner = nullptr;
  }
  {
    // What the callback starts is the same origin's; the request stops
    // counting only once that is under way.
    base::OriginScope scope(link ? link->origin : nullptr);
    if (callback) callback(*request);
  }
  if (link) link->underWay.reset();
  if (queue) internal::queuePump(queue);
}

void deliverProgress(const std::shared_ptr<HttpRequest>& request, bool upload, TransferProgress progress) {
  if (request->isCancelled() || request->isDone()) return;
  HttpRequest::ProgressCallback callback = upload ? request->onUploadProgress : request->onDownloadProgress;
  auto& link = internal::RequestAccess::link(*request);
  base::OriginScope scope(link ? link->origin : nullptr);
  if (callback) callback(progress);
}

}  // namespace

// ---------------------------------------------------------------------------
// The network thread: one libcurl multi handle driving every asynchronous
// transfer. Other threads talk to it through a command list.

struct HttpClient::Engine : std::enable_shared_from_this<HttpClient::Engine> {
  struct Running {
    std::shared_ptr<HttpRequest> request;
    std::unique_ptr<internal::Transfer> transfer;
  };
  struct Command {
    uint64_t id = 0;
    std::unique_ptr<Running> add;  // null: cancel `id`
  };

  base::RunLoop* loop = nullptr;
  CURLM* multi = nullptr;
  std::thread thread;
  std::mutex mutex;
  std::deque<Command> commands;
  bool stopping = false;
  std::atomic<uint64_t> nextId{1};
  std::atomic<size_t> active{0};
  std::mutex endedMutex;  // with `ended`: told each time a transfer stops counting
  std::condition_variable ended;
  std::unordered_map<uint64_t, std::unique_ptr<Running>> running;  // network thread only
  std::unordered_map<CURL*, uint64_t> byHandle;                    // network thread only

  void startThread() {
    multi = curl_multi_init();
    thread = std::thread([this] { run(); });
  }

  // The multi handle lives until stop() has joined the thread; it is woken
  // only under the mutex, so never after stop() has cleaned it up.
  void push(Command command) {
    std::lock_guard<std::mutex> lock(mutex);
    if (stopping) return;
    commands.push_back(std::move(command));
    curl_multi_wakeup(multi);
  }

  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (stopping) return;
      stopping = true;
      if (multi) curl_multi_wakeup(multi);
    }
    if (thread.joinable()) thread.join();
    std::lock_guard<std::mutex> lock(mutex);
    if (multi) curl_multi_cleanup(multi);
    multi = nullptr;
  }

  void post(std::function<void()> work) {
    loop->post(std::move(work));
  }

  // Takes a transfer out of the multi handle and the books; null when it
  // is not running.
  std::unique_ptr<Running> detach(uint64_t id) {
    auto it = running.find(id);
    if (it == running.end()) return nullptr;
    std::unique_ptr<Running> r = std::move(it->second);
    running.erase(it);
    byHandle.erase(r->transfer->easy());
    curl_multi_remove_handle(multi, r->transfer->easy());
    return r;
  }

  void complete(uint64_t id, int code) {
    std::unique_ptr<Running> r = detach(id);
    if (!r) return;
    HttpResponse response = r->transfer->finish(code);
    auto request = r->request;
    // The answer is on the main loop before the transfer stops counting.
    post([request, response = std::move(response)]() mutable { deliver(request, std::move(response)); });
    stopCounting();
  }

  void stopCounting() {
    {
      std::lock_guard<std::mutex> lock(endedMutex);
      active.fetch_sub(1);
    }
    ended.notify_all();
  }

  void drop(uint64_t id) {
    std::unique_ptr<Running> r = detach(id);
    if (!r) return;
    r->transfer->abandon();
    stopCounting();
  }

  void run() {
    for (;;) {
      std::deque<Command> batch;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopping) break;
        batch.swap(commands);
      }
      for (auto& c : batch) {
        if (c.add) {
          c.add->transfer->begin();
          CURL* easy = c.add->transfer->easy();
          byHandle[easy] = c.id;
          running[c.id] = std::move(c.add);
          curl_multi_add_handle(multi, easy);
        } else {
          drop(c.id);
        }
      }
      int still = 0;
      curl_multi_perform(multi, &still);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        auto h = byHandle.find(msg->easy_handle);
        if (h != byHandle.end()) complete(h->second, msg->data.result);
      }
      // Requests silent for longer than their time-out.
      auto now = internal::Transfer::Clock::now();
      std::vector<uint64_t> late;
      for (auto& [id, r] : running) {
        if (r->transfer->checkTimeout(now)) late.push_back(id);
      }
      for (uint64_t id : late) complete(id, CURLE_OPERATION_TIMEDOUT);
      curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    // Stopped: cut whatever runs; nothing more is delivered.
    std::vector<uint64_t> ids;
    for (auto& [id, r] : running) ids.push_back(id);
    for (uint64_t id : ids) drop(id);
    {
      std::lock_guard<std::mutex> lock(mutex);
      for (auto& c : commands) {
        if (c.add) stopCounting();
      }
      commands.clear();
    }
  }
};

namespace internal {

void cancelTransfer(const std::shared_ptr<HttpClient::Engine>& engine, uint64_t transferId) {
  if (!engine || transferId == 0) return;
  HttpClient::Engine::Command c;
  c.id = transferId;
  engine->push(std::move(c));
}

}  // namespace internal

// ---------------------------------------------------------------------------

HttpClient::HttpClient(base::AppContext& context) : context_(context), engine_(std::make_shared<Engine>()) {
  globalInit();
  engine_->loop = &context.mainLoop();
  engine_->startThread();
  std::weak_ptr<Engine> weak = engine_;
  context.onTeardown([weak] {
    if (auto e = weak.lock()) e->stop();
  });
}

HttpClient::~HttpClient() { engine_->stop(); }

HttpClient& HttpClient::shared() { return base::AppContext::current().single<HttpClient>(); }

double HttpClient::defaultTimeout() const {
  double t = context_.settings().getDouble(base::Settings::kHttpTimeout, 60.0);
  return t < 0 ? 0 : t;
}

double HttpClient::totalTimeoutFor(const HttpRequest& request) const {
  if (request.totalTimeout) return std::max(0.0, *request.totalTimeout);
  // A download or an upload shows its progress and may rightly take long.
  if (!request.destinationPath.empty() || !request.files.empty()) return 0;
  const auto setting = context_.settings().find(base::Settings::kAnswerTimeout);
  if (setting && !setting->empty()) return std::max(0.0, context_.settings().getDouble(base::Settings::kAnswerTimeout, 0));
  const double timeout = request.timeout ? *request.timeout : defaultTimeout();
  return std::max(0.0, 2 * timeout);
}

size_t HttpClient::activeTransfers() const { return engine_->active.load(); }

bool HttpClient::waitForTransfers(double seconds) const {
  std::unique_lock<std::mutex> lock(engine_->endedMutex);
  return engine_->ended.wait_for(lock, std::chrono::duration<double>(seconds),
                                 [&] { return engine_->active.load() == 0; });
}

void HttpClient::start(const std::shared_ptr<HttpRequest>& request) {
  if (!request || request->isCancelled() || request->isDone()) return;
  if (request->started_.exchange(true)) return;
  auto& link = internal::RequestAccess::link(*request);
  if (!link) link = std::make_shared<HttpRequest::Link>();
  link->engine = engine_;
  uint64_t id = engine_->nextId.fetch_add(1);
  link->transferId = id;
  link->origin = base::currentOrigin();
  // A queue's request waits its turn behind others: nobody waits for it.
  if (link->origin && link->queue.expired())
    link->underWay = std::make_shared<base::OriginWork>(link->origin, base::OriginWork::Elsewhere);

  std::weak_ptr<HttpRequest> weak = request;
  Engine* engine = engine_.get();
  auto sink = [weak, engine](bool upload, const TransferProgress& p) {
    auto r = weak.lock();
    if (!r || r->isCancelled()) return;
    engine->post([r, upload, p] { deliverProgress(r, upload, p); });
  };
  auto running = std::make_unique<Engine::Running>();
  running->request = request;
  running->transfer = std::make_unique<internal::Transfer>(*request, defaultTimeout(), totalTimeoutFor(*request), sink);
  if (!running->transfer->prepare()) {
    HttpResponse response = running->transfer->finish(CURLE_OK);
    engine_->post([request, response = std::move(response)]() mutable { deliver(request, std::move(response)); });
    return;
  }
  engine_->active.fetch_add(1);
  Engine::Command c;
  c.id = id;
  c.add = std::move(running);
  engine_->push(std::move(c));
}

const HttpResponse& HttpClient::send(HttpRequest& request) {
  auto sink = [&request](bool upload, const TransferProgress& p) {
    auto& callback = upload ? request.onUploadProgress : request.onDownloadProgress;
    if (callback) callback(p);
  };
  internal::Transfer transfer(request, defaultTimeout(), totalTimeoutFor(request), sink);
  request.started_ = true;
  if (!transfer.prepare()) {
    request.response = transfer.finish(CURLE_OK);
  } else {
    transfer.begin();
    // A private multi handle: the same time-out sweep as the network thread.
    CURLM* multi = curl_multi_init();
    curl_multi_add_handle(multi, transfer.easy());
    int code = -1;
    while (code < 0) {
      int still = 0;
      curl_multi_perform(multi, &still);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg == CURLMSG_DONE) code = msg->data.result;
      }
      if (code >= 0) break;
      if (transfer.checkTimeout(internal::Transfer::Clock::now())) {
        code = CURLE_OPERATION_TIMEDOUT;
        break;
      }
      curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    curl_multi_remove_handle(multi, transfer.easy());
    curl_multi_cleanup(multi);
    request.response = transfer.finish(code);
  }
  request.started_ = false;
  request.done_ = true;
  logOutcome(request, request.response);
  return request.response;
}

// ---------------------------------------------------------------------------
// HttpRequest, HttpResponse, HttpError

void HttpRequest::addField(const std::string& name, const std::string& value) {
  method = HttpMethod::Post;
  fields.emplace_back(name, value);
}

void HttpRequest::addFile(const std::string& field, const std::string& path, const std::string& contentType) {
  method = HttpMethod::Post;
  files.push_back(FilePart{field, path, contentType});
}

void HttpRequest::cancel() {
  if (done_.load()) return;
  if (cancelled_.exchange(true)) return;
  onFinished = nullptr;
  onFailed = nullptr;
  onDownloadProgress = nullptr;
  onUploadProgress = nullptr;
  started_ = false;
  if (!link_) return;
  link_->underWay.reset();
  // The transfer stops first, so a request the queue starts next (perhaps on
  // the same partial file) runs after this one has let go of it.
  internal::cancelTransfer(link_->engine.lock(), link_->transferId);
  if (auto queue = link_->queue.lock()) {
    internal::queueDetach(*queue, this);
    link_->queue.reset();
    link_->queueOwner = nullptr;
    internal::queuePump(queue);
  }
}

RequestQueue* HttpRequest::queue() const {
  if (!link_ || link_->queue.expired()) return nullptr;
  return link_->queueOwner;
}

std::optional<std::string> HttpResponse::header(const std::string& name) const {
  auto it = headers.find(base::strings::toLower(name));
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

std::string HttpError::describe() const {
  const char* names[] = {"None",     "InvalidUrl",    "CannotConnect", "TimedOut", "ConnectionLost", "TooManyRedirects",
                         "Tls",      "RangeMismatch", "File",          "NoSpace",       "UnknownLength", "Other"};
  std::string text = names[static_cast<int>(code)];
  if (!message.empty()) text += ": " + message;
  return text;
}

}  // namespace net
