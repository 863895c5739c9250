#pragma once
// The base of views and screens: the responder chain (touches travel up from
// a view to its screen, its superview, ... up to the window) and the first
// responder (the one input that has the keyboard).

#include <memory>

#include "platform/ui/Event.h"

namespace ui {

class View;
class Window;

class Responder : public std::enable_shared_from_this<Responder> {
 public:
  Responder() = default;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  virtual ~Responder() = default;

  virtual Responder* nextResponder() const { return nullptr; }

  virtual bool canBecomeFirstResponder() const { return false; }
  virtual bool canResignFirstResponder() const { return true; }
  // Takes the focus from the window's current first responder (which may
  // refuse). False when this cannot become first responder or is in no window.
  virtual bool becomeFirstResponder();
  virtual bool resignFirstResponder();
  bool isFirstResponder() const;

  // Raw touches; by default each goes on to the next responder.
  virtual void touchesBegan(const Touches& touches, const Event& event);
  virtual void touchesMoved(const Touches& touches, const Event& event);
  virtual void touchesEnded(const Touches& touches, const Event& event);
  virtual void touchesCancelled(const Touches& touches, const Event& event);

  // The window the responder is in, or nullptr.
  virtual Window* responderWindow() const { return nullptr; }
  // Inputs that take typed text show the keyboard when they gain the focus.
  virtual bool isTextInput() const { return false; }
  virtual View* inputAccessoryView() const { return nullptr; }
};

}  // namespace ui
