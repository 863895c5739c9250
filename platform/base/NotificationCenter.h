#pragma once
// Named notifications, delivered synchronously on the posting thread to every
// observer registered for the name (and, when an observer named a sender,
// only for posts from that sender).
//
// A handler may post, add or remove observers; an observer removed during a
// post receives nothing more from it, and one added during a post first hears
// the next post. A post made inside a handler is delivered in full before the
// outer post goes on to its next observer. A registration ends when its token is
// destroyed, when removeObserver names its owner, or when the owner object it
// was tied to has died.

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace base {

struct Notification {
  std::string name;
  const void* sender = nullptr;
  std::any object;                          // what the poster attached, if anything
  std::map<std::string, std::any> userInfo;  // further values by key
};

class NotificationCenter {
 public:
  using Handler = std::function<void(const Notification&)>;

  // Ends the registration when destroyed (or reset()).
  class Token {
   public:
    Token() = default;
    Token(NotificationCenter* center, uint64_t id) : center_(center), id_(id) {}
    Token(Token&& o) noexcept { *this = std::move(o); }
    Token& operator=(Token&& o) noexcept;
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;
    ~Token() { reset(); }
    void reset();
    bool active() const { return center_ != nullptr; }

   private:
    NotificationCenter* center_ = nullptr;
    uint64_t id_ = 0;
  };

  NotificationCenter() = default;
  ~NotificationCenter();

  // The centre of the current application context.
  static NotificationCenter& defaultCenter();

  // Registration tied to a token.
  [[nodiscard]] Token observe(const std::string& name, Handler handler, const void* sender = nullptr);

  // Registration tied to an owner object: it ends when the owner dies or is
  // removed with removeObserver(owner.get()).
  void addObserver(const std::shared_ptr<const void>& owner, const std::string& name, Handler handler,
                   const void* sender = nullptr);
  // Registration owned by a raw observer pointer, ended only by
  // removeObserver (for objects not held by shared pointers, such as
  // members; call removeObserver from the destructor).
  void addObserver(const void* observer, const std::string& name, Handler handler, const void* sender = nullptr);

  // Ends every registration of the observer, or only those for `name`.
  void removeObserver(const void* observer, const std::string& name = "");

  void post(const std::string& name, const void* sender = nullptr);
  void post(const Notification& notification);

  // Live registrations for a name (dead owners are not counted).
  size_t observerCount(const std::string& name) const;

 private:
  struct Registration {
    uint64_t id;
    std::string name;
    const void* observer;                // raw identity, may be null
    std::weak_ptr<const void> owner;     // when tied to an owner's life
    bool tiedToOwner;
    const void* sender;
    std::shared_ptr<Handler> handler;
    std::shared_ptr<bool> alive;
  };
  void removeId(uint64_t id);

  mutable std::recursive_mutex mutex_;
  std::vector<Registration> registrations_;
};

}  // namespace base
