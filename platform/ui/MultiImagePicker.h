#pragma once
// A picker of several photos of the library (up to a maximum, 10 by
// default), in the order chosen. Presented modally; it dismisses itself when
// done (or cancelled) and then tells its delegate.

#include <memory>
#include <vector>

#include "platform/ui/ViewController.h"
#include "platform/ui/Weak.h"

namespace ui {

class MultiImagePicker;
struct PhotoAsset;

class MultiImagePickerDelegate : public Delegate {
 public:
  virtual void multiImagePickerDidFinish(MultiImagePicker& picker,
                                         const std::vector<std::shared_ptr<PhotoAsset>>& assets) {}
  virtual void multiImagePickerDidCancel(MultiImagePicker& picker) {}
};

class MultiImagePicker : public ViewController {
 public:
  MultiImagePicker();

  size_t maximumNumberOfSelection = 10;
  Weak<MultiImagePickerDelegate> delegate;

  const std::vector<size_t>& chosen() const { return chosen_; }
  // Adds the library indexes to the choice; false (nothing added) when that
  // would pass the maximum or an index is not in the library.
  bool choose(const std::vector<size_t>& indexes);
  void unchoose(size_t index);
  // Done: dismisses itself, then the delegate gets the chosen photos.
  void finish();
  void cancel();

  void loadView() override;

 private:
  std::vector<size_t> chosen_;
};

}  // namespace ui
