#pragma once
// The input bar of the class chat: a text view that grows with its text (up
// to 100 points of text) and follows the keyboard, and the send button.
// Sending shows "发送中..." in the topmost window, hands the text to the
// service hub (DataManager::sendMessage) and, once the server took it,
// empties the input and hands the chat the answer (sendMessageEnd); a
// failed send shows "消息发送失败！" and keeps the text, and one whose
// outcome could not be known (its answer lost, and it could not be read
// back) says so and keeps the text. A message the
// server took whose answer the disk could not keep is sent all the same,
// and the disk's failure is said ("存储空间不足").
// While a message of the class is out (from this bar or a chat opened
// again) the send button sends nothing.
//
//   auto input = std::make_shared<InputViewController>();
//   input->initInputViewController({0, height - 45, input->view()->frame().width(), 45});
//   input->relationID = uuid;
//   input->delegate = chat;
//
// THREADS: main thread.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Weak.h"
#include "shell/BaseViewController.h"

class InputViewControllerDelegate : public ui::Delegate {
 public:
  // The bar's new frame.
  virtual void inputViewFrameChang(const ui::Rect& frame) {}
  // A message was sent: the server's answer (also saved as
  // "json/mychat.json" when the disk could keep it).
  virtual void sendMessageEnd(const std::string& answer) {}
};

class InputViewController : public BaseViewController, public ui::TextViewDelegate {
 public:
  static constexpr const char* kSendingText = "发送中...";
  static constexpr const char* kFailedText = "消息发送失败！";
  static constexpr double kBarHeight = 45;
  static constexpr double kOneLineHeight = 35;
  static constexpr double kMaxTextHeight = 100;

  std::shared_ptr<ui::TextView> textView;
  std::shared_ptr<ui::Button> sendButton;
  std::string relationID;
  ui::Weak<InputViewControllerDelegate> delegate;
  ui::Rect oriFrame;
  ui::Rect inputViewOriFrame;
  int32_t inputTextHeight = 0;

  // Places the bar: its frame, oriFrame and inputViewOriFrame.
  void initInputViewController(const ui::Rect& frame);

  void loadView() override;
  void viewDidLoad() override;
  void viewDidDisappear(bool animated) override;

  void sendMessage();
  void textViewDidChange(ui::TextView& textView) override;
  void changInpuViewFrame();
  void keyboardWillShow(const base::Notification& notification);
  void keyboardWillHide(const base::Notification& notification);

 private:
  void tellFrame();
};
