/*
 * Holds an ordered list of chosen photo-library indexes, checked against the library size and the
 * selection maximum, and builds a screen with a title showing the library count plus done and
 * cancel buttons. finish turns the indexes into assets and dismisses the picker; once the
 * dismissal completes, it hands the assets to the delegate. cancel dismisses the picker and then
 * tells the delegate.
 */
#include "platform/ui/MultiImagePicker.h"

#include <algorithm>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/PhotoLibrary.h"
#include "platform/ui/Screen.h"

namespace ui {

MultiImagePicker::MultiImagePicker() = default;

// Works on a copy, so a failure leaves the choice unchanged; repeated indexes are added once.
// Example: with chosen {2}, indexes {2, 5, 5} give {2, 5}, while a maximum of 1 makes it return
// false.
bool MultiImagePicker::choose(const std::vector<size_t>& indexes) {
  const size_t count = PhotoLibrary::shared().assets().size();
  std::vector<size_t> next = chosen_;
  for (size_t i : indexes) {
    if (i >= count) return false;
    if (std::find(next.begin(), next.end(), i) == next.end()) next.push_back(i);
  }
  if (next.size() > maximumNumberOfSelection) return false;
  chosen_ = std::move(next);
  return true;
}

// Removes the index wherever it appears; an index that was not chosen is ignored.
void MultiImagePicker::unchoose(size_t index) { chosen_.erase(std::remove(chosen_.begin(), chosen_.end(), index), chosen_.end()); }

void MultiImagePicker::finish() {
  auto keep = sharedController();
  std::vector<std::shared_ptr<PhotoAsset>> assets;
  const auto& all = PhotoLibrary::shared().assets();
  // Indexes no longer within the library are skipped; the rest keep the order they were chosen in.
  for (size_t i : chosen_) {
    if (i < all.size()) assets.push_back(all[i]);
  }
  // keep holds the picker for this call. Through the weak capture, the delegate is not called if
  // the picker is gone when the dismissal completes.
  std::weak_ptr<ViewController> weak = keep;
  dismissViewController(true, [weak, assets] {
    if (auto s = weak.lock()) {
      auto* p = static_cast<MultiImagePicker*>(s.get());
      if (auto* d = p->delegate.get()) d->multiImagePickerDidFinish(*p, assets);
    }
  });
}

void MultiImagePicker::cancel() {
  auto keep = sharedController();
  std::weak_ptr<ViewController> weak = keep;
  dismissViewController(true, [weak] {
    if (auto s = weak.lock()) {
      auto* p = static_cast<MultiImagePicker*>(s.get());
      if (auto* d = p->delegate.get()) d->multiImagePickerDidCancel(*p);
    }
  });
}

void MultiImagePicker::loadView() {
  auto v = std::make_shared<View>(Screen::main().bounds());
  auto title = std::make_shared<Label>(Rect{0, 20, v->bounds().width(), 44});
  title->setText("photos (" + std::to_string(PhotoLibrary::shared().assets().size()) + ")");
  title->textAlignment = TextAlignment::Center;
  v->addSubview(title);
  // The buttons hold the picker weakly, so they do not keep it alive through its own view.
  std::weak_ptr<ViewController> weak = sharedController();
  auto done = Button::make(ButtonType::System, {20, v->bounds().height() - 60, 120, 44});
  done->setTitle("done");
  done->addTarget(TouchUpInside, [weak](Control&) {
    if (auto s = weak.lock()) static_cast<MultiImagePicker*>(s.get())->finish();
  });
  v->addSubview(done);
  auto cancelButton = Button::make(ButtonType::System, {v->bounds().width() - 140, v->bounds().height() - 60, 120, 44});
  cancelButton->setTitle("cancel");
  cancelButton->addTarget(TouchUpInside, [weak](Control&) {
    if (auto s = weak.lock()) static_cast<MultiImagePicker*>(s.get())->cancel();
  });
  v->addSubview(cancelButton);
  setView(v);
}

}  // namespace ui
