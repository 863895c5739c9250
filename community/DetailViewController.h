#pragma once
// A class member's contact card, scene "DetailView": name, position, sex and
// ethnic group, e-mail, mobile number, lodging and room telephone, and three
// actions: call (after a question), text message, and add to the phone's
// address book (after a question).
//
//   card->setUser(member);   // the member dictionary of the class's list
//
// Numbers handed to the phone keep only what can be dialled (digits, "+",
// "*", "#"); a card without one opens nothing.
//
// THREADS: main thread; the address book answers an access request on
// another thread, which only records the answer.

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/ui/AlertView.h"
#include "shell/BaseViewController.h"

namespace ui {
class Button;
class ImageView;
class Label;
class ScrollView;
}  // namespace ui

class DetailViewController : public BaseViewController, public ui::AlertViewDelegate {
 public:
  static constexpr const char* kSceneIdentifier = "DetailView";
  static constexpr int64_t kCallTag = 1;
  static constexpr int64_t kMessageTag = 2;
  static constexpr int64_t kAddContactTag = 3;
  static constexpr const char* kAddContactQuestion = "是否确定添加到通信录？";
  static constexpr const char* kSavedText = "保存成功";
  static constexpr const char* kSaveFailedText = "保存失败";
  static constexpr const char* kNoAccessText = "未授权,访问通信录";
  // How long after the answer the outcome of adding a contact shows.
  static constexpr double kOutcomeDelay = 0.5;

  // The member shown (never null once set).
  std::shared_ptr<const nlohmann::json> user;
  void setUser(const nlohmann::json& member);

  std::shared_ptr<ui::ScrollView> scrollView;
  std::shared_ptr<ui::ImageView> head;
  std::shared_ptr<ui::Label> name, position, sex, mail, tel, room, roomPhone;
  std::shared_ptr<ui::Button> telButton, messageButton, addButton;

  void loadView() override;
  void viewDidLoad() override;
  // The three actions, by the button's tag.
  void buttonClike(int64_t tag);
  void showInfoMessage(const std::string& text);
  void goBack();

  void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int64_t buttonIndex) override;

  // The sex and ethnic group line.
  static std::string sexLine(const nlohmann::json& member);
  // What of a number the phone can dial: digits, "+", "*" and "#".
  static std::string dialable(const std::string& number);
  // Shows a member's avatar (a web address, or one after the base address),
  // with "default" until it arrives and for a member without one.
  static void showAvatar(ui::ImageView& view, const std::string& avatar);
  // True for the signed-in member's own dictionary.
  static bool isSignedInMember(const nlohmann::json& member);

 private:
  void addToAddressBook();
};
