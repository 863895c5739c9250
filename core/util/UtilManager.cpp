/*
 * Gathers helpers used across the client. It checks reachability, tests texts for blankness,
 * formats dates and counts days, turns option indexes into letters and numbers into spelled-out
 * Chinese, and parses caption text into cues. It also keeps a guarded weak pointer to the screen
 * last shown, builds picture addresses for image views, and checks what the image picker offers.
 * Texts are ciphered with DES under an 8-byte key from the settings, padded PKCS#7-style and
 * carried as Base64. MD5 gives a hex digest.
 */
#include "core/util/UtilManager.h"

#include <nettle/base64.h>
#include <nettle/des.h>
#include <nettle/md5.h>
#include <unicode/locid.h>
#include <unicode/rbnf.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "platform/base/AppContext.h"
#include "platform/base/Dates.h"
#include "platform/base/Log.h"
#include "platform/base/Settings.h"
#include "platform/base/Strings.h"
#include "platform/base/Value.h"
#include "platform/net/Reachability.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "core/net/DataManager.h"

namespace {

// An empty text counts as blank, as does " \t"; a text holding "\n" or any other character does
// not.
bool onlySpacesAndTabs(const std::string& text) {
  return text.find_first_not_of(" \t") == std::string::npos;
}

// Text before the first `separator`, or the whole text.
std::string before(const std::string& text, char separator) {
  // For example, "00:01:02,500" with ',' gives "00:01:02".
  auto at = text.find(separator);
  return at == std::string::npos ? text : text.substr(0, at);
}

// --- captions -------------------------------------------------------------

// One normalised line ending: a leading byte-order mark dropped, CR LF and
// lone CR become LF.
std::string normaliseLines(const std::string& text) {
  // The mark is three bytes, so `start` is 3 only when the text holds at least three bytes, and
  // the reserve below never underflows.
  size_t start = base::strings::startsWith(text, "\xEF\xBB\xBF") ? 3 : 0;
  std::string out;
  out.reserve(text.size() - start);
  for (size_t i = start; i < text.size(); ++i) {
    char c = text[i];
    // For example, "a\r\nb\rc" becomes "a\nb\nc": a CR followed by LF gives one LF, not two.
    if (c == '\r') {
      out.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// A time of a timing line: what stands before its first ",", in seconds.
int32_t cueTime(const std::string& text) {
  return UtilManager::posToPosString(base::strings::trim(before(text, ',')));
}

// One block (index line, timing line, text lines) into a cue; false for a
// block that has no timing line.
bool parseBlock(const std::vector<std::string>& lines, Caption& cue) {
  // A block needs an index line and a second line holding "-->"; anything else, such as a lone
  // text line, is refused.
  if (lines.size() < 2) return false;
  const std::string& timing = lines[1];
  auto arrow = timing.find("-->");
  if (arrow == std::string::npos) return false;
  cue.ID = base::int32Value(nlohmann::json(lines[0]));
  // The start is what stands before the arrow, the end what stands from three characters after it,
  // the length of "-->".
  cue.startPos = cueTime(timing.substr(0, arrow));
  cue.endPos = cueTime(timing.substr(arrow + 3));
  std::string text;
  // Text lines are joined with single spaces, so "Hello" and "world" give "Hello world".
  for (size_t i = 2; i < lines.size(); ++i) {
    if (i > 2) text.push_back(' ');
    text += lines[i];
  }
  cue.captionText = base::strings::trim(text);
  return true;
}

// --- cipher -----------------------------------------------------------------

constexpr size_t kBlock = DES_BLOCK_SIZE;  // 8

bool isBase64Text(const std::string& text) {
  // Only whole groups of four characters pass, and "=" may only close the text, at most twice:
  // "QQ==" passes, "QQ=A" and "Q===" fail.
  if (text.size() % 4 != 0) return false;
  size_t padding = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    if (c == '=') {
      ++padding;
    } else if (!alphabet || padding > 0) {
      return false;  // a character outside the alphabet, or data after "="
    }
  }
  return padding <= 2;
}

std::string base64Encode(const std::string& bytes) {
  // The output is sized for the whole encoding; for example, 16 cipher bytes give 24 characters.
  std::string out(BASE64_ENCODE_RAW_LENGTH(bytes.size()), '\0');
  base64_encode_raw(out.data(), bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
  return out;
}

// nullopt when the text is not Base64.
std::optional<std::string> base64Decode(const std::string& text) {
  if (!isBase64Text(text)) return std::nullopt;
  // BASE64_DECODE_LENGTH is an upper bound; the string is cut to the bytes actually written once
  // decoding succeeds.
  std::string out(BASE64_DECODE_LENGTH(text.size()), '\0');
  base64_decode_ctx ctx;
  base64_decode_init(&ctx);
  size_t written = out.size();
  if (!base64_decode_update(&ctx, &written, reinterpret_cast<uint8_t*>(out.data()), text.size(), text.data()) ||
      !base64_decode_final(&ctx)) {
    return std::nullopt;
  }
  out.resize(written);
  return out;
}

}  // namespace

UtilManager::UtilManager(base::AppContext& context) : context_(context) {}

UtilManager& UtilManager::sharedManager() { return base::AppContext::current().single<UtilManager>(); }

// --- network state -------------------------------------------------------------

bool UtilManager::isEnableWIFI() { return net::Reachability::shared().isReachableViaWiFi(); }

bool UtilManager::isEnable3G() { return net::Reachability::shared().isReachableViaCellular(); }

bool UtilManager::isEnableNetWork() {
  auto status = net::Reachability::shared().currentStatus();
  return status == net::NetworkStatus::WiFi || status == net::NetworkStatus::Cellular;
}

// --- texts and dates -----------------------------------------------------------

bool UtilManager::isBlankString(const std::string& text) { return onlySpacesAndTabs(text); }

// A null pointer counts as blank rather than being read.
bool UtilManager::isBlankString(const char* text) { return !text || onlySpacesAndTabs(text); }

bool UtilManager::isBlankString(const std::optional<std::string>& text) { return !text || onlySpacesAndTabs(*text); }

// Null and blank strings are blank; numbers, booleans, arrays and objects never are, whatever they
// hold.
bool UtilManager::isBlankString(const nlohmann::json& value) {
  if (value.is_null()) return true;
  if (value.is_string()) return onlySpacesAndTabs(value.get_ref<const std::string&>());
  return false;
}

// The code picks the pattern by index, from 0 for the full date and time up to 5 for the compact
// day. Any code outside 0..5 gives an empty string.
std::string UtilManager::getDateTime(int32_t code) {
  static const char* const kPatterns[] = {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd", "yyyy", "MM", "dd", "yyyyMMdd"};
  if (code < 0 || code >= static_cast<int32_t>(std::size(kPatterns))) return "";
  return base::dates::format(base::dates::now(), kPatterns[code]);
}

bool UtilManager::theDay(double date, double other) { return base::dates::sameDay(date, other); }

// Both days are taken at their start, so the hour of today does not change the count. A text that
// does not parse as yyyy-MM-dd gives kUnknownInterval, and counts beyond the int32 range are
// clamped.
int32_t UtilManager::calculateDateInterval(const std::string& date) {
  auto day = base::dates::parse("yyyy-MM-dd", base::strings::trim(date));
  if (!day) return kUnknownInterval;
  int64_t days = base::dates::daysBetween(base::dates::startOfDay(*day), base::dates::startOfDay(base::dates::now()));
  if (days > INT32_MAX) return INT32_MAX;
  if (days < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(days);
}

// Index 0 gives "A" and 25 gives "Z"; anything else gives an empty string.
std::string UtilManager::idToanswer(int32_t index) {
  static constexpr const char* kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  if (index < 0 || index >= 26) return "";
  return std::string(1, kLetters[index]);
}

std::string UtilManager::intToString(int64_t number) {
  // One formatter per thread: ICU formatters are not safe to share for
  // formatting across threads.
  thread_local std::unique_ptr<icu::RuleBasedNumberFormat> formatter;
  thread_local bool failed = false;
  // `failed` keeps a formatter that could not be built from being tried again on every call on
  // this thread; those calls fall back to decimal digits, so 12 gives "12".
  if (!formatter && !failed) {
    UErrorCode status = U_ZERO_ERROR;
    formatter = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_SPELLOUT, icu::Locale("zh"), status);
    if (U_FAILURE(status)) {
      base::log::format("number spell-out unavailable: %s", u_errorName(status));
      formatter.reset();
      failed = true;
    }
  }
  if (!formatter) return std::to_string(number);
  icu::UnicodeString out;
  formatter->format(static_cast<int64_t>(number), out);
  std::string text;
  out.toUTF8String(text);
  return text;
}

// Blocks are gathered line by line and closed by an empty line. A block without a timing line is
// logged and skipped, so the cues that follow it are still read.
std::vector<std::shared_ptr<Caption>> UtilManager::loadCaptions(const std::string& text) {
  std::vector<std::shared_ptr<Caption>> cues;
  auto lines = base::strings::split(normaliseLines(text), "\n");
  std::vector<std::string> block;
  auto finish = [&] {
    if (block.empty()) return;
    auto cue = std::make_shared<Caption>();
    if (parseBlock(block, *cue)) {
      cues.push_back(std::move(cue));
    } else {
      base::log::format("caption block skipped: no timing line after \"%s\"", block.front().c_str());
    }
    block.clear();
  };
  for (const auto& line : lines) {
    // Only a truly empty line ends a cue: a line of blanks is part of it.
    if (line.empty()) {
      finish();
    } else {
      block.push_back(line);
    }
  }
  // Closes the last block when the text does not end in an empty line.
  finish();
  return cues;
}

// --- the screen last shown -----------------------------------------------------

std::shared_ptr<ui::ViewController> UtilManager::currentViewController() const {
  // The lock guards the weak pointer, which is set and read from any thread; a screen already gone
  // reads as nullptr.
  std::lock_guard<std::mutex> lock(mutex_);
  return currentViewController_.lock();
}

void UtilManager::setCurrentViewController(const std::shared_ptr<ui::ViewController>& screen) {
  std::lock_guard<std::mutex> lock(mutex_);
  currentViewController_ = screen;
}

std::shared_ptr<ui::TabBarController> UtilManager::getCurrentShowVC() const {
  return DataManager::sharedManager().tabBarController.lock();
}

// The selected tab is unwrapped to the screen on show in its navigation stack. Without a tab bar
// the result is nullptr.
ui::ViewController* UtilManager::visibleTabScreen() const {
  auto tabs = getCurrentShowVC();
  ui::ViewController* shown = tabs ? tabs->selectedViewController() : nullptr;
  if (auto* nav = dynamic_cast<ui::NavigationController*>(shown)) shown = nav->visibleViewController();
  return shown;
}

// --- pictures --------------------------------------------------------------------

std::string UtilManager::pictureAddress(const std::string& value) {
  // A value starting with "http" is taken as a whole address; any other is appended to the base
  // URL from the settings.
  if (base::strings::startsWith(value, "http")) return base::strings::escapeUrl(value);
  return base::strings::escapeUrl(base::AppContext::current().settings().baseUrl() + value);
}

std::optional<std::string> UtilManager::webPictureAddress(const std::string& value) {
  if (value.empty()) return std::nullopt;
  std::string address = pictureAddress(value);
  const std::string scheme = base::strings::toLower(address.substr(0, 8));
  if (!base::strings::startsWith(scheme, "http://") && !base::strings::startsWith(scheme, "https://"))
    return std::nullopt;
  return address;
}

void UtilManager::showPicture(ui::ImageView& view, const std::string& value, std::shared_ptr<ui::Image> placeholder) {
  if (auto address = webPictureAddress(value)) {
    view.setImageWithURL(*address, std::move(placeholder));
    return;
  }
  // Without an address, any load still running for the view is cancelled before the placeholder is
  // set.
  view.cancelImageLoad();
  view.setImage(std::move(placeholder));
}

bool UtilManager::canUserPickPhotosFromPhotoLibrary() const {
  return cameraSupportsMedia(ui::kMediaTypeImage, ui::ImagePickerSourceType::PhotoLibrary);
}

// An empty media type is logged and refused before the picker is asked.
bool UtilManager::cameraSupportsMedia(const std::string& mediaType, ui::ImagePickerSourceType source) const {
  if (mediaType.empty()) {
    base::log::line("Media type is empty.");
    return false;
  }
  for (const auto& offered : ui::ImagePickerController::availableMediaTypes(source))
    if (offered == mediaType) return true;
  return false;
}

// --- cipher and digest ---------------------------------------------------------

std::string UtilManager::encryptWithText(const std::string& plain) { return encrypt(plain, 0).value_or(""); }

// Decryption runs through encrypt with operation 1.
std::optional<std::string> UtilManager::decryptWithText(const std::string& cipher) { return encrypt(cipher, 1); }

// Operation 0 encrypts, and any other value decrypts. A missing or wrongly sized key gives an
// empty string, not nullopt, in both directions.
std::optional<std::string> UtilManager::encrypt(const std::string& text, int32_t operation) {
  const std::string key = context_.settings().cipherKey();
  if (key.size() != kBlock) {
    base::log::line("cipher key setting is missing or not 8 bytes long");
    return std::string();
  }
  des_ctx ctx;
  // nettle ignores the key's parity bits, as the server's DES does; a weak
  // key is still set up (des_set_key only reports it).
  des_set_key(&ctx, reinterpret_cast<const uint8_t*>(key.data()));

  if (operation == 0) {
    // PKCS#7: always 1..8 bytes of padding, each holding the padding length.
    size_t pad = kBlock - text.size() % kBlock;
    std::string padded = text;
    padded.append(pad, static_cast<char>(pad));
    std::string out(padded.size(), '\0');
    // nettle's des_encrypt ciphers each 8-byte block on its own, with no chaining between blocks.
    des_encrypt(&ctx, padded.size(), reinterpret_cast<uint8_t*>(out.data()),
                reinterpret_cast<const uint8_t*>(padded.data()));
    return base64Encode(out);
  }

  auto bytes = base64Decode(text);
  // Text that is not Base64, is empty, or is not whole blocks gives an empty string.
  if (!bytes || bytes->empty() || bytes->size() % kBlock != 0) return std::string();
  std::string out(bytes->size(), '\0');
  des_decrypt(&ctx, bytes->size(), reinterpret_cast<uint8_t*>(out.data()),
              reinterpret_cast<const uint8_t*>(bytes->data()));
  // The last byte names the padding length, 1..8, and every byte of that padding must hold the
  // same value.
  unsigned char pad = static_cast<unsigned char>(out.back());
  if (pad == 0 || pad > kBlock) return std::string();
  for (size_t i = out.size() - pad; i < out.size(); ++i) {
    if (static_cast<unsigned char>(out[i]) != pad) return std::string();
  }
  out.resize(out.size() - pad);
  // Only plain text that is not UTF-8 gives nullopt; every other failure gives an empty string.
  if (!base::strings::isValidUtf8(out)) return std::nullopt;
  return out;
}

std::string UtilManager::MD5String(const std::string& text) {
  // The digest covers the text up to its first zero byte, as a C string would.
  size_t length = std::strlen(text.c_str());
  md5_ctx ctx;
  md5_init(&ctx);
  md5_update(&ctx, length, reinterpret_cast<const uint8_t*>(text.data()));
  uint8_t digest[MD5_DIGEST_SIZE];
  md5_digest(&ctx, MD5_DIGEST_SIZE, digest);
  char hex[2 * MD5_DIGEST_SIZE + 1];
  // Each digest byte becomes two lowercase hex digits, 32 characters in all. snprintf's closing
  // zero fits in the buffer's last byte.
  for (size_t i = 0; i < MD5_DIGEST_SIZE; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  return std::string(hex, 2 * MD5_DIGEST_SIZE);
}
