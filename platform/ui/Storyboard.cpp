/*
 * Keeps one process-wide registry, guarded by a single mutex. It maps storyboard names to scene
 * factories, segues and an initial scene, and nib names to nib factories. The static register
 * calls fill it. named() hands out a Storyboard that holds only its name and looks everything up
 * again on each call. instantiate() and Nib::load() copy the factory out under the lock and run it
 * after releasing it. performSegue() chains a segue lookup, instantiate(), the source's veto and
 * prepare hooks, and then a push or a presentation.
 */
#include "platform/ui/Storyboard.h"

#include <map>
#include <mutex>

#include "platform/base/Log.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Nib.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace ui {

namespace {

// What a segue resolves to: the scene identifier to instantiate as the destination, and whether to
// push or present it.
struct SegueEntry {
  std::string destination;
  SegueKind kind;
};

// Everything registered under one storyboard name. initial stays empty until setInitialScene is
// called, and instantiateInitial treats empty as having no initial scene.
struct BoardEntry {
  std::map<std::string, Storyboard::Factory> scenes;
  std::map<std::string, SegueEntry> segues;
  std::string initial;
};

struct Registry {
  std::mutex mutex;
  std::map<std::string, BoardEntry> boards;
  std::map<std::string, Nib::Factory> nibs;
};

// A function-local static, so the registry is built on first use and is shared by both Storyboard
// and Nib.
Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

void Storyboard::registerScene(const std::string& storyboard, const std::string& identifier, Factory factory) {
  auto& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // operator[] creates the storyboard entry on its first registration. Registering the same
  // identifier again replaces the earlier factory.
  r.boards[storyboard].scenes[identifier] = std::move(factory);
}

void Storyboard::setInitialScene(const std::string& storyboard, const std::string& identifier) {
  auto& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // This also creates the storyboard entry if needed, so a board with only an initial scene still
  // passes named(). The identifier is not checked against the registered scenes.
  r.boards[storyboard].initial = identifier;
}

void Storyboard::registerSegue(const std::string& storyboard, const std::string& segueIdentifier,
                               const std::string& destination, SegueKind kind) {
  auto& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.boards[storyboard].segues[segueIdentifier] = {destination, kind};
}

void Storyboard::unregister(const std::string& storyboard) {
  auto& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // Scenes, segues and the initial scene are erased together. Storyboard objects already handed
  // out keep their name but find nothing from then on.
  r.boards.erase(storyboard);
}

std::shared_ptr<Storyboard> Storyboard::named(const std::string& name) {
  auto& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // This is an existence check only. Each call returns a new object, so two calls for the same
  // name give distinct but equivalent storyboards.
  if (!r.boards.count(name)) return nullptr;
  return std::make_shared<Storyboard>(name);
}

std::shared_ptr<ViewController> Storyboard::instantiate(const std::string& identifier) {
  // The factory is copied out so it runs unlocked. If it registered or instantiated anything
  // itself, it would otherwise re-lock the non-recursive mutex on the same thread.
  Factory factory;
  {
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto b = r.boards.find(name_);
    if (b != r.boards.end()) {
      auto s = b->second.scenes.find(identifier);
      if (s != b->second.scenes.end()) factory = s->second;
    }
  }
  if (!factory) {
    base::log::format("Storyboard (%s) doesn't contain a view controller with identifier '%s'", name_.c_str(),
                      identifier.c_str());
    return nullptr;
  }
  // A factory that returns null yields null without a log message, unlike an unknown identifier.
  auto vc = factory();
  if (!vc) return nullptr;
  vc->storyboardIdentifier = identifier;
  // shared_from_this requires this Storyboard to be owned by a shared_ptr, as the ones from
  // named() are.
  vc->setStoryboard(shared_from_this());
  // awakeFromNib is called after the identifier and storyboard are set, so it can already use
  // both.
  vc->awakeFromNib();
  return vc;
}

std::shared_ptr<ViewController> Storyboard::instantiateInitial() {
  // initialScene takes and releases the lock before instantiate takes it again.
  std::string initial = initialScene();
  if (initial.empty()) return nullptr;
  return instantiate(initial);
}

bool Storyboard::hasScene(const std::string& identifier) const {
  auto& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto b = r.boards.find(name_);
  return b != r.boards.end() && b->second.scenes.count(identifier) > 0;
}

std::vector<std::string> Storyboard::sceneIdentifiers() const {
  auto& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  std::vector<std::string> out;
  auto b = r.boards.find(name_);
  if (b != r.boards.end()) {
    // The identifiers come from std::map iteration, so they are returned sorted.
    for (const auto& [k, v] : b->second.scenes) out.push_back(k);
  }
  return out;
}

std::string Storyboard::initialScene() const {
  auto& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto b = r.boards.find(name_);
  return b == r.boards.end() ? std::string() : b->second.initial;
}

void Storyboard::performSegue(const std::string& identifier, ViewController& source, Responder* sender) {
  SegueEntry entry;
  bool found = false;
  {
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto b = r.boards.find(name_);
    if (b != r.boards.end()) {
      auto s = b->second.segues.find(identifier);
      if (s != b->second.segues.end()) {
        // The entry is copied for the same reason as the scene factory: instantiate below takes
        // the lock again.
        entry = s->second;
        found = true;
      }
    }
  }
  if (!found) {
    base::log::format("Receiver has no segue with identifier '%s'", identifier.c_str());
    return;
  }
  // The source may veto the segue, in which case no destination is instantiated.
  if (!source.shouldPerformSegue(identifier, sender)) return;
  auto destination = instantiate(entry.destination);
  if (!destination) return;
  // The segue holds the source by raw pointer and shares ownership of the destination. It lives
  // only for the prepare call.
  StoryboardSegue segue(identifier, &source, destination);
  source.prepareForSegue(segue, sender);
  if (entry.kind == SegueKind::Push) {
    // A navigation controller acting as the source pushes onto itself; otherwise its enclosing
    // navigation controller is used. A Push segue with no navigation controller falls through to a
    // modal presentation.
    NavigationController* nav = dynamic_cast<NavigationController*>(&source);
    if (!nav) nav = source.navigationController();
    if (nav) {
      nav->pushViewController(destination, true);
      return;
    }
  }
  source.presentViewController(destination, true);
}

// --- nibs

void Nib::registerNib(const std::string& name, Factory factory) {
  // Uses the same registry and mutex as the storyboards. Registering a name again replaces its
  // factory.
  auto& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.nibs[name] = std::move(factory);
}

void Nib::unregisterNib(const std::string& name) {
  auto& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.nibs.erase(name);
}

bool Nib::exists(const std::string& name) {
  auto& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.nibs.count(name) > 0;
}

Nib::Objects Nib::load(const std::string& name, Responder* owner) {
  Factory factory;
  {
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.nibs.find(name);
    // The factory is copied out so it runs without holding the lock.
    if (it != r.nibs.end()) factory = it->second;
  }
  if (!factory) {
    base::log::format("Could not load NIB in bundle with name '%s'", name.c_str());
    return {};
  }
  // The factory receives the owner. Null entries in the returned list are skipped by the walk
  // below.
  Objects objects = factory(owner);
  // Every view the nib built wakes, innermost first.
  std::vector<View*> order;
  // An iterative post-order walk. Each view is pushed once unexpanded, then pushed again as
  // expanded with its subviews above it, so every subview is recorded before its parent. Top-level
  // objects are pushed in reverse so the first one is walked first. Example: objects [A with
  // subviews B, C] give the order B, C, A.
  std::vector<std::pair<View*, bool>> stack;
  for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
    if (*it) stack.push_back({it->get(), false});
  }
  while (!stack.empty()) {
    auto [v, expanded] = stack.back();
    stack.pop_back();
    if (expanded) {
      order.push_back(v);
      continue;
    }
    stack.push_back({v, true});
    for (auto it = v->subviews().rbegin(); it != v->subviews().rend(); ++it) stack.push_back({it->get(), false});
  }
  for (View* v : order) v->awakeFromNib();
  return objects;
}

}  // namespace ui
