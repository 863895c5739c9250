#pragma once
// The application context: owns the main run loop and its clock, the
// background pool, the notification centre, the user defaults, the settings,
// the home folder (Documents/, Library/, tmp/) and every single instance
// ("shared manager") of the client. The client makes one; each test makes a
// fresh one in a temporary home and throws it away, so no test sees another's
// state.
//
// Exactly one context is current at a time (the most recently made one that
// still lives).
//
//   base::AppContext::Options o;
//   o.home = "/tmp/x"; o.virtualClock = true;
//   base::AppContext ctx(o);
//   auto& dm = ctx.single<DataManager>();   // made on first use
//
// single<T>() makes T with T(AppContext&) when it has such a constructor,
// else T(). Singles are destroyed in the reverse order of their making,
// before the loop, pool and defaults they may use.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/base/Settings.h"

namespace dispatch {
class ThreadPool;
}

namespace base {

class RunLoop;
class Clock;
class NotificationCenter;
class UserDefaults;

class AppContext {
 public:
  struct Options {
    std::string home;          // required: the application's home folder (a
                               // relative one is made absolute at once)
    bool virtualClock = false; // tests: a clock that moves only with runFor
    Settings settings;         // usually Settings::load(...)
    unsigned poolThreads = 4;
  };

  explicit AppContext(Options options);
  ~AppContext();
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  // The current context. Calling it with none alive is a programming error
  // and aborts with a clear message.
  static AppContext& current();
  static AppContext* currentIfAny();

  const std::string& home() const { return home_; }
  std::string documentsDirectory() const;
  std::string libraryDirectory() const;
  std::string tmpDirectory() const;

  Settings& settings() { return settings_; }
  const Settings& settings() const { return settings_; }
  RunLoop& mainLoop() { return *loop_; }
  // Null while the loop is being torn down (the tasks it drops may release
  // objects that ask for it).
  RunLoop* mainLoopIfAlive() { return loop_.get(); }
  Clock& clock() { return *clock_; }
  dispatch::ThreadPool& pool() { return *pool_; }
  NotificationCenter& notifications() { return *notifications_; }
  UserDefaults& userDefaults() { return *defaults_; }

  template <typename T>
  T& single() {
    std::lock_guard<std::recursive_mutex> lock(singlesMutex_);
    auto it = singles_.find(std::type_index(typeid(T)));
    if (it != singles_.end()) return *static_cast<T*>(it->second.get());
    std::shared_ptr<T> made;
    if constexpr (std::is_constructible_v<T, AppContext&>) {
      made = std::make_shared<T>(*this);
    } else {
      made = std::make_shared<T>();
    }
    T& ref = *made;
    singles_.emplace(std::type_index(typeid(T)), made);
    order_.push_back(std::type_index(typeid(T)));
    return ref;
  }

  // The shared pointer of a single, for holders that need one.
  template <typename T>
  std::shared_ptr<T> singlePtr() {
    single<T>();
    std::lock_guard<std::recursive_mutex> lock(singlesMutex_);
    return std::static_pointer_cast<T>(singles_.at(std::type_index(typeid(T))));
  }

  // Replaces (or drops, with nullptr) a single; for tests and re-creation.
  template <typename T>
  void setSingle(std::shared_ptr<T> value) {
    std::lock_guard<std::recursive_mutex> lock(singlesMutex_);
    auto key = std::type_index(typeid(T));
    singles_.erase(key);
    std::erase(order_, key);
    if (value) {
      singles_.emplace(key, std::static_pointer_cast<void>(value));
      order_.push_back(key);
    }
  }

  // Runs at teardown, before the singles are destroyed (for example to stop
  // network threads that post to the loop).
  void onTeardown(std::function<void()> fn);

 private:
  void destroySingles();

  std::string home_;
  Settings settings_;
  std::shared_ptr<Clock> clock_;
  std::unique_ptr<RunLoop> loop_;
  std::unique_ptr<dispatch::ThreadPool> pool_;
  std::unique_ptr<NotificationCenter> notifications_;
  std::unique_ptr<UserDefaults> defaults_;
  std::recursive_mutex singlesMutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> singles_;
  std::vector<std::type_index> order_;
  std::vector<std::function<void()>> teardown_;
  AppContext* previous_ = nullptr;
};

}  // namespace base
