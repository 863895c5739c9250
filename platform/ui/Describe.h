#pragma once
// The screen description: what a person would read on the phone, as text.
// Tests compare it; the terminal client prints it after each change.
//
//   std::string text = ui::describe(ui::Application::shared());
//
// Each view describes itself (View::describe) into a DescribeContext:
//   nav "登录"  [< 返回]  [right "设置"]
//   label "用户名"
//   field @userName "zhang"
//   field @password ••••••            (secure fields are masked)
//   button "登录"
//   table @list
//     section "课程"
//     row 0.0: label "课程 A" | button "下载"
//   tabs: [首页] | 课程 | 我的
//   alert #11 "网络提醒": 当前为非 WiFi 网络
//     [0] 取消  [1] 下载
//   overlay spinner "加载中..."

#include <string>
#include <vector>

namespace ui {

class ActionSheet;
class AlertView;
class Application;
class Window;

struct DescribeOptions {
  bool images = false;  // also plain image views
  bool frames = false;  // append each view's frame
};

class DescribeContext {
 public:
  explicit DescribeContext(DescribeOptions options = {}) : options_(options) {}

  void line(const std::string& text);
  void indent() { ++depth_; }
  void outdent() {
    if (depth_ > 0) --depth_;
  }
  const DescribeOptions& options() const { return options_; }
  const std::vector<std::string>& lines() const { return lines_; }
  std::string text() const;

  // "text" as it may be printed: quotes as \", control characters escaped
  // (a line break as \n, ESC as \x1b: base::strings::printable), so that
  // text from outside stays one line of plain text on any terminal.
  static std::string quote(const std::string& text);

 private:
  DescribeOptions options_;
  std::vector<std::string> lines_;
  int depth_ = 0;
};

std::string describe(const Window& window, DescribeOptions options = {});
// The first line of an alert (`alert #11 "网络提醒": 当前为非 WiFi 网络`) and
// the line of an action sheet (`sheet "title":  [0] 拍照  [1] 取消`).
std::string alertLine(const AlertView& alert, bool waiting = false);
std::string sheetLine(const ActionSheet& sheet);
// The key window and what the application shows over it: alerts, action
// sheets, the copy menu.
std::string describe(Application& application, DescribeOptions options = {});

}  // namespace ui
