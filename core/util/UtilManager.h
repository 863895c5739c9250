#pragma once
// The utility single instance: network state, blank-text test, dates,
// position and number texts, caption parsing, the screen last shown, the text
// cipher and the MD5 digest.
//
//   auto& util = UtilManager::sharedManager();
//   if (util.isEnableNetWork()) ...
//   std::string wire = util.encryptWithText(password);  // Base64 of DES-ECB
//   std::string digest = UtilManager::MD5String(text);  // 32 lower-case hex digits
//
// The cipher key is the setting base::Settings::kCipherKey (8 ASCII
// characters shared with the server); it is read at each call and never
// logged. A key that is missing or not 8 bytes long makes enciphering give
// the empty text and deciphering give the empty text (logged without the key).
//
// THREADS: everything may be called from any thread. The network questions
// answer synchronously through net::Reachability. currentViewController is
// written by the main thread and may be read from any thread.
//
// The crash catcher (startCrashExceptionCatch) is defined with the crash
// report in CrashReport.cpp; timeToString and posToPosString in
// UtilManagerTimes.cpp (part of the package reader's library).

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/model/Caption.h"

namespace base {
class AppContext;
}
namespace ui {
class Image;
class ImageView;
class ViewController;
class TabBarController;
enum class ImagePickerSourceType;
}

class UtilManager {
 public:
  explicit UtilManager(base::AppContext& context);
  static UtilManager& sharedManager();

  // --- Network state (net::Reachability of the current context) ----------
  bool isEnableWIFI();
  bool isEnable3G();
  // The probe host (setting "probe_host") reachable over Wi-Fi or cellular.
  bool isEnableNetWork();

  // --- Texts and dates ----------------------------------------------------
  // True for an absent text, "", the JSON null, or only spaces and tabs
  // (line breaks are not blank).
  static bool isBlankString(const std::string& text);
  static bool isBlankString(const char* text);
  static bool isBlankString(const std::optional<std::string>& text);
  static bool isBlankString(const nlohmann::json& value);

  // The current local time: 0 "yyyy-MM-dd HH:mm:ss", 1 "yyyy-MM-dd",
  // 2 "yyyy", 3 "MM", 4 "dd", 5 "yyyyMMdd"; "" for any other code.
  static std::string getDateTime(int32_t code);
  // Both instants on the same local day.
  static bool theDay(double date, double other);
  // Whole days from the start of the day "yyyy-MM-dd" to the start of today
  // (positive for past dates). A text that is not such a date gives
  // kUnknownInterval, so "recent" marks (below 31 days) stay off.
  static constexpr int32_t kUnknownInterval = INT32_MAX;
  static int32_t calculateDateInterval(const std::string& date);
  // "h:m[...]" -> "<h*60+m>分钟"; nullopt for "".
  static std::optional<std::string> timeToString(const std::string& time);
  // "h:m:s" -> h*3600 + m*60 + s (integer value of each part, a missing part
  // 0; further parts ignored).
  static int32_t posToPosString(const std::string& pos);
  // 0 -> "A", 1 -> "B", ... 25 -> "Z"; "" outside 0..25.
  static std::string idToanswer(int32_t index);
  // The number spelled out in Chinese numerals (ICU spell-out, locale "zh"):
  // 3 -> "三", 12 -> "十二".
  static std::string intToString(int64_t number);

  // Cues of an SRT caption file in file order. CRLF, LF and a leading UTF-8
  // byte-order mark read alike; a cue ends at an empty line only (a line of
  // blanks belongs to its text); a block without a timing line ("-->") is
  // skipped. Times are whole seconds (milliseconds dropped); a cue's text
  // lines are joined by one space and trimmed.
  static std::vector<std::shared_ptr<Caption>> loadCaptions(const std::string& text);

  // Orderings of models with an integer ID (Chat, Photo) for std::sort.
  template <typename T>
  static bool sortByIDAscending(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) {
    return a->ID < b->ID;
  }
  template <typename T>
  static bool sortByIDDescending(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) {
    return b->ID < a->ID;
  }

  // --- The screen last shown ---------------------------------------------
  std::shared_ptr<ui::ViewController> currentViewController() const;
  void setCurrentViewController(const std::shared_ptr<ui::ViewController>& screen);
  // The tab container that loaded last (DataManager.tabBarController);
  // callers take its selected screen. Null when there is none.
  std::shared_ptr<ui::TabBarController> getCurrentShowVC() const;
  // The screen a person sees in that container's selected tab (the top of
  // its navigation stack, or what it presents); null without a container.
  ui::ViewController* visibleTabScreen() const;

  // --- Pictures -------------------------------------------------------------
  // The address a picture value from the server is loaded from: a value
  // beginning with "http" as it is, any other after the base address;
  // percent-escaped (an existing "%XX" kept).
  static std::string pictureAddress(const std::string& value);
  // The same, only for a value that names a picture on the web: nullopt for
  // the empty value and for an address that is then not http or https.
  static std::optional<std::string> webPictureAddress(const std::string& value);
  // Shows the picture the server names (as webPictureAddress takes it) in
  // `view`, with the placeholder until it arrives; a value that names none
  // shows the placeholder and asks for nothing.
  static void showPicture(ui::ImageView& view, const std::string& value, std::shared_ptr<ui::Image> placeholder);
  // cameraSupportsMedia with the image type and the photo library.
  bool canUserPickPhotosFromPhotoLibrary() const;
  // True when the type is not empty and the picker offers it for the source;
  // an empty type logs "Media type is empty." and gives false.
  bool cameraSupportsMedia(const std::string& mediaType, ui::ImagePickerSourceType source) const;

  // --- Text cipher and digest ---------------------------------------------
  // UTF-8 bytes -> DES-ECB with PKCS#7 padding -> Base64 (standard alphabet,
  // "=" padding, no line breaks). "" enciphers to one block (12 characters).
  std::string encryptWithText(const std::string& plain);
  // Base64 -> DES-ECB -> PKCS#7 removed -> UTF-8 text. Text that is not
  // Base64, not a whole number of blocks or with a broken padding tail gives
  // ""; bytes that are not valid UTF-8 give nullopt.
  std::optional<std::string> decryptWithText(const std::string& cipher);
  // The worker: operation 0 enciphers (never nullopt), 1 deciphers.
  std::optional<std::string> encrypt(const std::string& text, int32_t operation);
  // MD5 (RFC 1321) of the text's bytes up to the first zero byte, as 32
  // lower-case hexadecimal digits.
  static std::string MD5String(const std::string& text);

  // --- Crash catcher (CrashReport.cpp) -------------------------------------
  // Stores NO under "isEnable3G" (written to disk at once), then installs,
  // once per process, the catcher of uncaught exceptions and fatal signals:
  // it posts the crash report synchronously to "%@/device/exception!push.do"
  // and lets the process end as it would have.
  void startCrashExceptionCatch();

 private:
  base::AppContext& context_;
  mutable std::mutex mutex_;
  std::weak_ptr<ui::ViewController> currentViewController_;
};
