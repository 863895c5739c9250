#pragma once
// Delegates are held weakly: a view or screen that calls its delegate after
// the delegate has gone does nothing, as a message to nil did.
//
// Every delegate interface of the toolkit derives from ui::Delegate, which
// carries a life token; ui::Weak<T> keeps a plain pointer plus that token and
// answers nullptr once the object is destroyed. Assign with a raw pointer
// (`table->delegate = this;`) or a shared pointer.
//
//   if (auto* d = delegate.get()) d->didSelectRow(*this, indexPath);

#include <cstddef>
#include <memory>

namespace ui {

class Delegate {
 public:
  Delegate() : life_(std::make_shared<char>(0)) {}
  // A copy is a new object with a life of its own.
  Delegate(const Delegate&) : Delegate() {}
  Delegate& operator=(const Delegate&) { return *this; }
  virtual ~Delegate() = default;

  std::weak_ptr<char> lifeToken() const { return life_; }

 private:
  std::shared_ptr<char> life_;
};

template <typename T>
class Weak {
 public:
  Weak() = default;
  Weak(std::nullptr_t) {}
  Weak(T* p) { reset(p); }
  template <typename U>
  Weak(const std::shared_ptr<U>& p) {
    reset(p.get());
  }

  Weak& operator=(T* p) {
    reset(p);
    return *this;
  }
  Weak& operator=(std::nullptr_t) {
    reset(nullptr);
    return *this;
  }
  template <typename U>
  Weak& operator=(const std::shared_ptr<U>& p) {
    reset(p.get());
    return *this;
  }

  // The object, or nullptr when none was set or it has been destroyed.
  T* get() const { return (ptr_ && !life_.expired()) ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const T* p) const { return get() == p; }

 private:
  void reset(T* p) {
    ptr_ = p;
    if (p) {
      life_ = static_cast<const Delegate*>(p)->lifeToken();
    } else {
      life_.reset();
    }
  }

  T* ptr_ = nullptr;
  std::weak_ptr<char> life_;
};

}  // namespace ui
