#pragma once
// Nibs made in code: a named factory building the top-level views and
// wiring them to their owner (outlets and actions). Loading runs the
// factory, then awakeFromNib() on every view it built, innermost first.
//
//   ui::Nib::registerNib("DemoCell", [](ui::Responder* owner) {
//     auto cell = std::make_shared<DemoCell>();
//     ...
//     return ui::Nib::Objects{cell};
//   });
//   auto objects = ui::Nib::load("DemoCell", nullptr);
//
// A screen whose nibName names a registered nib takes the first top-level
// view as its root view (the screen is the owner). The registry is
// process-wide.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class Responder;
class View;

class Nib {
 public:
  using Objects = std::vector<std::shared_ptr<View>>;
  using Factory = std::function<Objects(Responder* owner)>;

  static void registerNib(const std::string& name, Factory factory);
  static void unregisterNib(const std::string& name);
  static bool exists(const std::string& name);
  // Empty (logged) for an unknown name.
  static Objects load(const std::string& name, Responder* owner);
  // The first top-level view of the nib as T, or nullptr.
  template <typename T>
  static std::shared_ptr<T> loadFirst(const std::string& name, Responder* owner) {
    for (auto& o : load(name, owner)) {
      if (auto t = std::dynamic_pointer_cast<T>(o)) return t;
    }
    return nullptr;
  }
};

}  // namespace ui
