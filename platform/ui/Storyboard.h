#pragma once
// Storyboards made in code: per storyboard name ("Main", ...), a factory
// for each scene identifier, the initial scene, and the segues (links
// between scenes). The client's scenes are registered in resources/; tests
// register their own.
//
//   ui::Storyboard::registerScene("Main", "LoginView", [] { return std::make_shared<LoginViewController>(); });
//   ui::Storyboard::setInitialScene("Main", "ADView");
//   auto sb = ui::Storyboard::named("Main");
//   auto login = sb->instantiate("LoginView");    // a fresh screen each time
//
// Every instantiated screen gets awakeFromNib() right after its factory,
// knows its storyboard and identifier, and builds its view lazily as usual.
// The registry is process-wide: registrations are code, not state.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class Responder;
class StoryboardSegue;
class ViewController;

enum class SegueKind { Push, Modal };

class Storyboard : public std::enable_shared_from_this<Storyboard> {
 public:
  using Factory = std::function<std::shared_ptr<ViewController>()>;

  static void registerScene(const std::string& storyboard, const std::string& identifier, Factory factory);
  static void setInitialScene(const std::string& storyboard, const std::string& identifier);
  static void registerSegue(const std::string& storyboard, const std::string& segueIdentifier,
                            const std::string& destination, SegueKind kind);
  // Forgets a storyboard's registrations (tests).
  static void unregister(const std::string& storyboard);

  // nullptr when nothing is registered under the name.
  static std::shared_ptr<Storyboard> named(const std::string& name);

  const std::string& name() const { return name_; }
  // nullptr (logged) for an unknown identifier.
  std::shared_ptr<ViewController> instantiate(const std::string& identifier);
  std::shared_ptr<ViewController> instantiateInitial();
  bool hasScene(const std::string& identifier) const;
  std::vector<std::string> sceneIdentifiers() const;
  std::string initialScene() const;

  // Makes the destination, lets the source prepare, then pushes it on the
  // source's navigation container or presents it.
  void performSegue(const std::string& identifier, ViewController& source, Responder* sender);

  explicit Storyboard(std::string name) : name_(std::move(name)) {}

 private:
  std::string name_;
};

class StoryboardSegue {
 public:
  StoryboardSegue(std::string identifier, ViewController* source, std::shared_ptr<ViewController> destination)
      : identifier_(std::move(identifier)), source_(source), destination_(std::move(destination)) {}
  const std::string& identifier() const { return identifier_; }
  ViewController* sourceViewController() const { return source_; }
  std::shared_ptr<ViewController> destinationViewController() const { return destination_; }

 private:
  std::string identifier_;
  ViewController* source_;
  std::shared_ptr<ViewController> destination_;
};

}  // namespace ui
