#pragma once
// Layer transactions. Nothing animates implicitly on this stand-in, so
// disabling implicit actions changes nothing; the calls are kept so screens
// read as they were written.

namespace ui {

class Transaction {
 public:
  static void begin() { ++depth(); }
  static void commit() {
    if (depth() > 0) --depth();
  }
  static void setDisableActions(bool disable) { disabled() = disable; }
  static bool disableActions() { return disabled(); }

 private:
  static int& depth() {
    static thread_local int d = 0;
    return d;
  }
  static bool& disabled() {
    static thread_local bool d = false;
    return d;
  }
};

}  // namespace ui
