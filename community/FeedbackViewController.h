#pragma once
// The publish screen, scene "FeedbackView": a class teacher types a notice
// and sends it to the class (relationID) with "notice!send.do"; "1"
// answered with HTTP 200 counts as published, and the screen goes back 2 s
// later. Only the empty text is refused; the text stays after a failure.
// A notice goes out once: while one to the class is out a second is not
// sent (InFlight, keyed by the class). A notice whose answer was lost once
// it was sent cannot be read back (the device interface lists no class
// notices): the member is told the outcome is unknown, never that it
// failed.
//
// THREADS: main thread.

#include <cstdint>
#include <memory>
#include <string>

#include "core/util/InFlight.h"
#include "platform/ui/TextView.h"
#include "shell/BaseViewController.h"

namespace ui {
class Label;
}

class FeedbackViewController : public BaseViewController, public ui::TextViewDelegate {
 public:
  static constexpr const char* kSceneIdentifier = "FeedbackView";
  static constexpr const char* kPlaceholder = "请输通知信息...";
  static constexpr const char* kEmptyText = "请输通知信息";
  static constexpr const char* kNoNetworkText = "网络连接失败! ";
  static constexpr const char* kSentText = "提交成功！";
  static constexpr const char* kNotSentText = "提交失败！";

  std::string relationID;
  void setRelationID(const std::string& value) { relationID = value; }

  std::shared_ptr<ui::View> bgView;
  std::shared_ptr<ui::Label> placeholder;
  std::shared_ptr<ui::TextView> textView;

  void loadView() override;
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  // The send item: checks, then publishes.
  void click();
  // The publish call itself (held as click's is).
  void doIssue();
  void goBack();
  void textViewDidChange(ui::TextView& textView) override;

 private:
  void issue(const InFlight::Held& held);
  uint64_t spinner_ = 0;
};
