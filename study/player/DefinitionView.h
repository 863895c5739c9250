#pragma once
// The quality picker of the video players: "流畅", "标清" and "高清" (tags
// 100 to 102) over a dimmed background. A choice is stored at once as the
// user default "ChangeDefinition" (tag - 100) and told to the owner, which
// reloads its lesson in the new quality; a tap beside the buttons closes
// the picker without a choice.
//
//   auto picker = std::make_shared<DefinitionView>(screenBounds);   // hidden
//   picker->delegate = this;
//   picker->showDefinitionView(true, 100 + lessonmedia::playQuality());
//
// THREADS: main thread.

#include <cstdint>
#include <memory>

#include "platform/ui/View.h"
#include "platform/ui/Weak.h"

namespace ui {
class Button;
}

class DefinitionDelegate : public ui::Delegate {
 public:
  // The tag of the chosen button (100 to 102).
  virtual void definitionButtonClick(int64_t tag) {}
};

class DefinitionView : public ui::View {
 public:
  static constexpr int64_t kFirstTag = 100;
  static constexpr double kHideDelay = 0.1;

  explicit DefinitionView(ui::Rect frame);
  ~DefinitionView() override;

  ui::Weak<DefinitionDelegate> delegate;

  // Shows or hides the picker and marks the button whose tag is `index`.
  void showDefinitionView(bool show, int64_t index);
  void buttonClicke(ui::Button& button);
  void tapGesture();

 private:
  void config();
  uint64_t hideTask_ = 0;
};
