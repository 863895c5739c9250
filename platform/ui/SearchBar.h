/*
 * Declares the delegate the search field reports to and the field itself, which is both a view and
 * a text input. Focus runs through becomeFirstResponder and resignFirstResponder, which set
 * editing_; typing through the TextInput overrides only changes the text while editing_ is set.
 * The delegate may refuse to begin or end editing, and hears the text after each change.
 */
#pragma once
// A search field with its delegate: text changes, the search key, the
// cancel button. Focus and typing as for TextField.

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/TextInput.h"
#include "platform/ui/View.h"
#include "platform/ui/Weak.h"

namespace ui {

class SearchBar;

class SearchBarDelegate : public Delegate {
 public:
  virtual bool searchBarShouldBeginEditing(SearchBar& searchBar) { return true; }
  virtual void searchBarTextDidBeginEditing(SearchBar& searchBar) {}
  virtual bool searchBarShouldEndEditing(SearchBar& searchBar) { return true; }
  virtual void searchBarTextDidEndEditing(SearchBar& searchBar) {}
  virtual void searchBarTextDidChange(SearchBar& searchBar, const std::string& searchText) {}
  virtual void searchBarSearchButtonClicked(SearchBar& searchBar) {}
  virtual void searchBarCancelButtonClicked(SearchBar& searchBar) {}
};

class SearchBar : public View, public TextInput {
 public:
  explicit SearchBar(Rect frame = {});

  // Held weakly: once the delegate is gone, every report is skipped and every should-question
  // counts as yes.
  Weak<SearchBarDelegate> delegate;
  const std::string& text() const { return text_; }
  // Replaces the text at once, editing or not, and tells the delegate nothing.
  void setText(const std::string& text) { text_ = text; }
  std::string placeholder;
  bool showsCancelButton = false;
  std::optional<Color> barTintColor;
  std::shared_ptr<View> inputAccessory;

  // True from a successful becomeFirstResponder until a successful resignFirstResponder.
  bool isEditing() const { return editing_; }
  // A tap on the cancel button.
  void cancelButtonTapped();

  // Always true, so only the delegate or the base view can refuse focus.
  bool canBecomeFirstResponder() const override { return true; }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  bool isTextInput() const override { return true; }
  View* inputAccessoryView() const override { return inputAccessory.get(); }

  // Hands the input system a copy of the current text.
  std::string inputText() const override { return text_; }
  bool insertText(const std::string& text) override;
  bool deleteBackward() override;
  void returnKeyPressed() override;

  void touchesEnded(const Touches& touches, const Event& event) override;
  void describe(DescribeContext& context) const override;

 private:
  std::string text_;
  bool editing_ = false;
};

}  // namespace ui
