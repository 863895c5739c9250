#pragma once
// A shared pointer that one thread may replace while others read it: every
// read takes its own reference under a lock, so a reader never sees a torn
// pointer or one whose object was freed under it.
//
//   base::SharedSlot<Login> login;
//   login = Login::initWithDictionary(record);   // any thread
//   std::shared_ptr<Login> user = login;         // any thread: a reference of its own
//   if (login) use(login->ID);                   // the object lives to the end of the expression
//
// Copying a slot copies the pointer it holds (a new slot with its own lock).

#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>

namespace base {

template <typename T>
class SharedSlot {
 public:
  SharedSlot() = default;
  SharedSlot(std::shared_ptr<T> value) : value_(std::move(value)) {}  // NOLINT: a slot stands in for the pointer
  SharedSlot(const SharedSlot& other) : value_(other.load()) {}
  SharedSlot& operator=(const SharedSlot& other) {
    if (this != &other) store(other.load());
    return *this;
  }
  SharedSlot& operator=(std::shared_ptr<T> value) {
    store(std::move(value));
    return *this;
  }
  SharedSlot& operator=(std::nullptr_t) {
    store(nullptr);
    return *this;
  }

  std::shared_ptr<T> load() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return value_;
  }
  void store(std::shared_ptr<T> value) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      value_.swap(value);
    }
    // The old object (now in `value`) goes outside the lock.
  }
  void reset() { store(nullptr); }

  operator std::shared_ptr<T>() const { return load(); }  // NOLINT: reads as the pointer
  explicit operator bool() const { return load() != nullptr; }

  // Member access keeps the object alive for the whole expression.
  class Pinned {
   public:
    explicit Pinned(std::shared_ptr<T> value) : value_(std::move(value)) {}
    T* operator->() const { return value_.get(); }

   private:
    std::shared_ptr<T> value_;
  };
  Pinned operator->() const { return Pinned(load()); }

  friend bool operator==(const SharedSlot& slot, std::nullptr_t) { return slot.load() == nullptr; }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<T> value_;
};

}  // namespace base
