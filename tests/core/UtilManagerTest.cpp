// Utilities: the text cipher and digest (checked against OpenSSL and RFC
// 1321), captions, dates, position and number texts, network state.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "core/model/Chat.h"
#include "core/net/DataManager.h"
#include "core/util/UtilManager.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TabBarController.h"
#include "platform/base/Dates.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/Settings.h"
#include "platform/net/Reachability.h"
#include "tests/support/Shell.h"
#include "tests/support/TestApp.h"

namespace {

// Each test gets a fresh app without a server and an eight-character cipher key in settings; the
// expected cipher texts below are only valid for that key.
class UtilManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<testsupport::TestApp>(testsupport::TestApp::Options{.withServer = false});
    app_->ctx().settings().set(base::Settings::kCipherKey, "12345678");
  }
  // The time zone is reset because the dates test sets one, and the app is torn down so the next
  // test starts from new settings.
  void TearDown() override {
    base::dates::setTimeZone("");
    app_.reset();
  }
  // The shared manager reads the key from settings when it is called, which is why changing the
  // setting mid-test changes its output.
  UtilManager& util() { return UtilManager::sharedManager(); }
  std::unique_ptr<testsupport::TestApp> app_;
};

// ---- cipher ------------------------------------------------------------------

TEST_F(UtilManagerTest, CipherMatchesOpenSslVectors) {
  // openssl enc -des-ecb -K 3132333435363738 -nosalt -base64 (PKCS#7 padding)
  EXPECT_EQ(util().encryptWithText(""), "/rlZt9RkL8s=");
  // A multibyte UTF-8 text still fits in one eight-byte block here, giving a twelve-character
  // Base64 result.
  EXPECT_EQ(util().encryptWithText("中文"), "HTP6MG9PjIs=");
  EXPECT_EQ(util().decryptWithText("/rlZt9RkL8s="), std::optional<std::string>(""));
  EXPECT_EQ(util().decryptWithText("HTP6MG9PjIs="), std::optional<std::string>("中文"));
}

// Padding always adds between one and eight bytes: 7 bytes plus 1 pad byte make one block, and 8
// bytes plus 8 pad bytes make two.
TEST_F(UtilManagerTest, PaddingAlwaysAddsAtLeastOneByte) {
  // Base64 of n cipher bytes: 8 bytes -> 12 characters, 16 -> 24.
  EXPECT_EQ(util().encryptWithText("").size(), 12u);
  EXPECT_EQ(util().encryptWithText("1234567").size(), 12u);   // 7 bytes: one block
  EXPECT_EQ(util().encryptWithText("12345678").size(), 24u);  // 8 bytes: two blocks
  // The round trips cover exactly one block short, exactly one block, mixed UTF-8 and JSON, and
  // 1000 bytes, which is 125 blocks plus a full pad block.
  for (const std::string& text : {std::string("1234567"), std::string("12345678"), std::string("学习记录{\"a\":1}"),
                                 std::string(1000, 'z')}) {
    EXPECT_EQ(util().decryptWithText(util().encryptWithText(text)), std::optional<std::string>(text));
  }
}

// Runs the OpenSSL command line as an independent implementation; nullopt
// when it is missing or has no DES.
std::optional<std::string> opensslEncrypt(const std::string& plain, const std::string& dir) {
  // The plain text goes through a file, so arbitrary bytes never pass through the shell command
  // line; only the path is quoted.
  const std::string input = base::files::join(dir, "plain.bin");
  base::files::writeFileAtomically(input, plain);
  // The plain command is tried first; newer OpenSSL builds keep DES in the legacy provider, so the
  // second attempt loads it next to the default one.
  for (const char* provider : {"", " -provider legacy -provider default"}) {
    std::string command = std::string("openssl enc -des-ecb") + provider +
                          " -K 3132333435363738 -nosalt -base64 -A -in '" + input + "' 2>/dev/null";
    int status = -1;
    std::string out = testsupport::runCommand(command, &status);
    if (status == 0 && !out.empty()) {
      while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
      return out;
    }
  }
  return std::nullopt;
}

TEST_F(UtilManagerTest, CipherAgreesWithOpenSslCommandLine) {
  testsupport::TempDir dir;
  // A one-byte probe decides whether the command works at all; if it does not, the test is skipped
  // instead of failed.
  if (!opensslEncrypt("x", dir.path())) GTEST_SKIP() << "openssl with DES is not available";
  for (const std::string& text : {std::string(""), std::string("1234567"), std::string("12345678"),
                                 std::string("密码Pa55!"), std::string(77, 'q')}) {
    // A failed run yields "?", so the comparison fails with a readable message rather than
    // throwing on an empty optional.
    EXPECT_EQ(util().encryptWithText(text), opensslEncrypt(text, dir.path()).value_or("?")) << text;
  }
}

// Malformed cipher text gives an engaged empty string, not nullopt: bad Base64, a decode of three
// bytes, missing padding, an inner space, and empty input.
TEST_F(UtilManagerTest, BrokenCipherTextDeciphersToEmptyOrNothing) {
  const std::string good = util().encryptWithText("abc");
  for (const std::string& bad : {std::string("not base64!"), std::string("AAAA"),  // 3 bytes: not a block
                                std::string("/rlZt9RkL8s"), std::string("/rlZ t9RkL8s="), std::string("")}) {
    EXPECT_EQ(util().decryptWithText(bad), std::optional<std::string>("")) << bad;
  }
  // A wrong key leaves a padding tail that does not check out (or bytes
  // that are not text); never the plain text.
  app_->ctx().settings().set(base::Settings::kCipherKey, "87654321");
  // The key was changed after encrypting, so decryption runs with a key other than the one that
  // produced the text.
  auto other = util().decryptWithText(good);
  // Only inequality is asserted, because a wrong key may yield either "" or nullopt depending on
  // the bytes.
  EXPECT_NE(other, std::optional<std::string>("abc"));
}

// nullopt is kept for deciphered bytes that are not valid UTF-8, as opposed to the empty string
// for cipher text that fails to decode.
TEST_F(UtilManagerTest, DecipheredBytesThatAreNotUtf8GiveNothing) {
  // Encipher raw non-UTF-8 bytes, then decipher them.
  const std::string raw("\xff\xfe\xfd", 3);
  EXPECT_EQ(util().decryptWithText(util().encryptWithText(raw)), std::nullopt);
}

TEST_F(UtilManagerTest, KeyComesFromSettingsAndIsNeverLogged) {
  base::log::Capture capture;
  // A key shorter than eight characters makes encryption return "" and decryption return an
  // engaged empty string.
  app_->ctx().settings().set(base::Settings::kCipherKey, "short");
  EXPECT_EQ(util().encryptWithText("x"), "");
  EXPECT_EQ(util().decryptWithText("/rlZt9RkL8s="), std::optional<std::string>(""));
  app_->ctx().settings().set(base::Settings::kCipherKey, "abcdefgh");
  // Under a different eight-character key, the empty text no longer enciphers to the reference
  // vector.
  const std::string withOther = util().encryptWithText("");
  EXPECT_NE(withOther, "/rlZt9RkL8s=");
  // Every captured log line is searched for both key texts set during the test.
  for (const auto& line : capture.lines()) {
    EXPECT_EQ(line.find("short"), std::string::npos);
    EXPECT_EQ(line.find("abcdefgh"), std::string::npos);
  }
}

// ---- digest ---------------------------------------------------------------------

TEST_F(UtilManagerTest, Md5MatchesRfc1321Suite) {
  // Well-known MD5 inputs paired with their lowercase hexadecimal digests.
  const std::pair<const char*, const char*> suite[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, digest] : suite) EXPECT_EQ(UtilManager::MD5String(text), digest) << text;
  // Bytes after a zero byte do not count.
  EXPECT_EQ(UtilManager::MD5String(std::string("abc\0def", 7)), "900150983cd24fb0d6963f7d28e17f72");
}

// ---- captions ---------------------------------------------------------------------

TEST_F(UtilManagerTest, CaptionsReadAlikeWithCrlfLfAndByteOrderMark) {
  // The three fixtures differ only in line endings and a leading byte order mark, so each must
  // yield the same three cues.
  for (const char* name : {"caption_crlf.srt", "caption_lf.srt", "caption_bom.srt"}) {
    SCOPED_TRACE(name);
    base::log::Capture capture;
    auto text = base::files::readFile(testsupport::fixturePath(std::string("captions/") + name));
    ASSERT_TRUE(text);
    auto cues = UtilManager::loadCaptions(*text);
    ASSERT_EQ(cues.size(), 3u);  // the block without a timing line is skipped
    EXPECT_EQ(cues[0]->ID, 1);
    EXPECT_EQ(cues[0]->startPos, 62);
    EXPECT_EQ(cues[0]->endPos, 65);
    EXPECT_EQ(cues[0]->captionText, "Hello world");
    EXPECT_EQ(cues[1]->ID, 2);
    EXPECT_EQ(cues[1]->endPos, 3605);
    EXPECT_EQ(cues[1]->captionText, "第二句");
    EXPECT_EQ(cues[2]->ID, 3);
    EXPECT_EQ(cues[2]->startPos, 3606);
    EXPECT_EQ(cues[2]->captionText, "last line");
    // A skipped block is logged, not silently dropped.
    EXPECT_TRUE(capture.contains("caption block skipped"));
  }
}

TEST_F(UtilManagerTest, CaptionOddities) {
  // Empty input and input of only line breaks and spaces produce no cues.
  EXPECT_TRUE(UtilManager::loadCaptions("").empty());
  EXPECT_TRUE(UtilManager::loadCaptions("\r\n\r\n  \n").empty());
  // Extra blank lines between blocks and none at the end.
  auto cues = UtilManager::loadCaptions("\n\n1\n00:00:01,000 --> 00:00:02,000\na\n\n\n\n2\n00:00:03,000 --> 00:00:04,000\nb");
  ASSERT_EQ(cues.size(), 2u);
  EXPECT_EQ(cues[1]->captionText, "b");
  // The start position is whole seconds: 00:00:03,000 gives 3, and the milliseconds are dropped.
  EXPECT_EQ(cues[1]->startPos, 3);
  // A line of blanks inside a cue is part of its text, not its end.
  cues = UtilManager::loadCaptions(
      "1\r\n00:00:01,000 --> 00:00:02,000\r\nHello\r\n \t \r\nworld\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nb\r\n");
  ASSERT_EQ(cues.size(), 2u);
  EXPECT_EQ(cues[0]->captionText, "Hello  \t  world");
  EXPECT_EQ(cues[1]->ID, 2);
}

// ---- texts, positions, numbers ----------------------------------------------------------

TEST_F(UtilManagerTest, BlankStrings) {
  // Only spaces and tabs count as blank: "\n" and json 0 are not blank, while null forms of every
  // overload are.
  EXPECT_TRUE(UtilManager::isBlankString(std::string("  ")));
  EXPECT_TRUE(UtilManager::isBlankString(std::string("\t ")));
  EXPECT_TRUE(UtilManager::isBlankString(std::string()));
  EXPECT_TRUE(UtilManager::isBlankString(std::optional<std::string>()));
  EXPECT_TRUE(UtilManager::isBlankString(nlohmann::json(nullptr)));
  EXPECT_TRUE(UtilManager::isBlankString(static_cast<const char*>(nullptr)));
  EXPECT_FALSE(UtilManager::isBlankString(std::string("\n")));
  EXPECT_FALSE(UtilManager::isBlankString(std::string(" a ")));
  EXPECT_FALSE(UtilManager::isBlankString(nlohmann::json(0)));
}

TEST_F(UtilManagerTest, PositionsAndDurations) {
  // With three fields the text is hours, minutes and seconds; "1:5" is read as one hour five
  // minutes, giving 3900, and empty text gives 0.
  EXPECT_EQ(UtilManager::posToPosString("01:00:05"), 3605);
  EXPECT_EQ(UtilManager::posToPosString("00:01:30"), 90);
  EXPECT_EQ(UtilManager::posToPosString("1:5"), 3900);
  EXPECT_EQ(UtilManager::posToPosString(""), 0);
  // timeToString drops the seconds and reports minutes: "1:30" is 60 + 30 = 90, "0:45:59" is 45,
  // and empty text gives nullopt.
  EXPECT_EQ(UtilManager::timeToString("1:30"), std::optional<std::string>("90分钟"));
  EXPECT_EQ(UtilManager::timeToString("0:45:59"), std::optional<std::string>("45分钟"));
  EXPECT_EQ(UtilManager::timeToString(""), std::nullopt);
  // Numbers too large for a time are clamped, never wrapped.
  struct Case {
    const char* pos;
    int32_t seconds;
  };
  // 596523 × 3600 + 14 × 60 + 7 is exactly INT32_MAX, so the next case is one second over and must
  // clamp instead of wrapping.
  for (const Case& c : std::vector<Case>{{"596523:14:07", INT32_MAX},
                                         {"596523:14:08", INT32_MAX},
                                         {"9223372036854775807:9223372036854775807:1", INT32_MAX},
                                         {"99999999999999999999999:0:0", INT32_MAX},
                                         {"-9223372036854775808:0:0", INT32_MIN},
                                         {"0:0:-2147483649", INT32_MIN}}) {
    SCOPED_TRACE(c.pos);
    EXPECT_EQ(UtilManager::posToPosString(c.pos), c.seconds);
  }
  EXPECT_EQ(UtilManager::timeToString("9223372036854775807:30"), std::optional<std::string>("2147483647分钟"));
  // 35791394 × 60 + 8 is 2147483648, one minute over INT32_MAX, so the minute count is clamped.
  EXPECT_EQ(UtilManager::timeToString("35791394:8"), std::optional<std::string>("2147483647分钟"));
  // Caption parsing uses the same clamping, both for an oversized cue number and for both timings.
  auto cues = UtilManager::loadCaptions("99999999999\n999999:00:00,000 --> 9999999999999999:00:00,000\nx\n");
  ASSERT_EQ(cues.size(), 1u);
  EXPECT_EQ(cues[0]->ID, INT32_MAX);
  EXPECT_EQ(cues[0]->startPos, INT32_MAX);
  EXPECT_EQ(cues[0]->endPos, INT32_MAX);
}

TEST_F(UtilManagerTest, AnswerLettersAndChineseNumerals) {
  // Indexes 0 to 25 map to A to Z; anything outside that range gives an empty text.
  EXPECT_EQ(UtilManager::idToanswer(0), "A");
  EXPECT_EQ(UtilManager::idToanswer(25), "Z");
  EXPECT_EQ(UtilManager::idToanswer(26), "");
  EXPECT_EQ(UtilManager::idToanswer(-1), "");
  EXPECT_EQ(UtilManager::intToString(1), "一");
  EXPECT_EQ(UtilManager::intToString(3), "三");
  // Ten is written as "十" alone, without a leading "一", while twenty keeps its "二".
  EXPECT_EQ(UtilManager::intToString(10), "十");
  EXPECT_EQ(UtilManager::intToString(12), "十二");
  EXPECT_EQ(UtilManager::intToString(20), "二十");
  EXPECT_EQ(UtilManager::intToString(105), "一百〇五");  // the default numbering rules write 〇
}

TEST_F(UtilManagerTest, DatesOnTheVirtualClock) {
  // The virtual clock starts at 2026-01-05 09:00:00 UTC: 17:00 in Shanghai.
  ASSERT_TRUE(base::dates::setTimeZone("Asia/Shanghai"));
  // The argument selects a format: 0 full timestamp, 1 date, 2 year, 3 month, 4 day, 5 compact
  // date; 6 is unknown and gives "".
  EXPECT_EQ(UtilManager::getDateTime(0), "2026-01-05 17:00:00");
  EXPECT_EQ(UtilManager::getDateTime(1), "2026-01-05");
  EXPECT_EQ(UtilManager::getDateTime(2), "2026");
  EXPECT_EQ(UtilManager::getDateTime(3), "01");
  EXPECT_EQ(UtilManager::getDateTime(4), "05");
  EXPECT_EQ(UtilManager::getDateTime(5), "20260105");
  EXPECT_EQ(UtilManager::getDateTime(6), "");

  // The interval counts days from the given date up to today, so a future date is negative, and
  // empty or invalid dates give kUnknownInterval.
  EXPECT_EQ(UtilManager::calculateDateInterval("2026-01-05"), 0);
  EXPECT_EQ(UtilManager::calculateDateInterval("2026-01-04"), 1);
  // From 2025-12-05 to 2026-01-05 is the 31 days of December.
  EXPECT_EQ(UtilManager::calculateDateInterval("2025-12-05"), 31);
  EXPECT_EQ(UtilManager::calculateDateInterval("2026-01-06"), -1);
  EXPECT_EQ(UtilManager::calculateDateInterval(""), UtilManager::kUnknownInterval);
  EXPECT_EQ(UtilManager::calculateDateInterval("2026-13-01"), UtilManager::kUnknownInterval);

  // Now is 17:00 local time, so six hours later is still the same calendar day, while seven hours
  // later is local midnight of the next day.
  const double now = base::dates::now();
  EXPECT_TRUE(UtilManager::theDay(now, now + 6 * 3600));    // 23:00 the same day
  EXPECT_FALSE(UtilManager::theDay(now, now + 7 * 3600));   // past midnight
}

TEST_F(UtilManagerTest, SortsModelsById) {
  // IDs are inserted out of order so both comparators visibly change which element comes first.
  std::vector<std::shared_ptr<Chat>> chats;
  for (int id : {3, 1, 2}) {
    auto c = std::make_shared<Chat>();
    c->ID = id;
    chats.push_back(c);
  }
  std::sort(chats.begin(), chats.end(), UtilManager::sortByIDAscending<Chat>);
  EXPECT_EQ(chats.front()->ID, 1);
  std::sort(chats.begin(), chats.end(), UtilManager::sortByIDDescending<Chat>);
  EXPECT_EQ(chats.front()->ID, 3);
}

// ---- network state ---------------------------------------------------------------------

TEST_F(UtilManagerTest, NetworkStateFollowsReachability) {
  // The reachability override drives all three checks: Wi-Fi and cellular each count as a network,
  // and only None disables it.
  auto& reach = net::Reachability::shared();
  reach.setOverride(net::NetworkStatus::WiFi);
  EXPECT_TRUE(util().isEnableWIFI());
  EXPECT_FALSE(util().isEnable3G());
  EXPECT_TRUE(util().isEnableNetWork());
  reach.setOverride(net::NetworkStatus::Cellular);
  EXPECT_FALSE(util().isEnableWIFI());
  EXPECT_TRUE(util().isEnable3G());
  EXPECT_TRUE(util().isEnableNetWork());
  reach.setOverride(net::NetworkStatus::None);
  EXPECT_FALSE(util().isEnableWIFI());
  EXPECT_FALSE(util().isEnable3G());
  EXPECT_FALSE(util().isEnableNetWork());
}

}  // namespace

TEST(UtilManagerPictures, MediaSupportFollowsThePickerSources) {
  // The options are given positionally here.
  testsupport::TestApp app{testsupport::TestApp::Options{false, true}};
  auto& util = UtilManager::sharedManager();
  base::log::Capture log;
  // An empty media type is rejected and the reason is logged.
  EXPECT_FALSE(util.cameraSupportsMedia("", ui::ImagePickerSourceType::Camera));
  EXPECT_TRUE(log.contains("Media type is empty."));
  EXPECT_TRUE(util.cameraSupportsMedia(ui::kMediaTypeMovie, ui::ImagePickerSourceType::Camera));
  // A movie type is reported for the camera source but not for the photo library.
  EXPECT_FALSE(util.cameraSupportsMedia(ui::kMediaTypeMovie, ui::ImagePickerSourceType::PhotoLibrary));
  EXPECT_TRUE(util.canUserPickPhotosFromPhotoLibrary());
  // Picker source availability is shared static state, so it is restored to true before the test
  // ends.
  ui::ImagePickerController::setSourceTypeAvailable(ui::ImagePickerSourceType::PhotoLibrary, false);
  EXPECT_FALSE(util.canUserPickPhotosFromPhotoLibrary());
  ui::ImagePickerController::setSourceTypeAvailable(ui::ImagePickerSourceType::PhotoLibrary, true);
}

TEST(UtilManagerScreens, CurrentShowScreenIsTheTabContainerThatLoadedLast) {
  testsupport::TestApp app{testsupport::TestApp::Options{false, true}};
  // There is no current screen until the data manager holds a tab bar controller; afterwards that
  // same object is returned.
  EXPECT_EQ(UtilManager::sharedManager().getCurrentShowVC(), nullptr);
  auto tabs = std::make_shared<ui::TabBarController>();
  DataManager::sharedManager().tabBarController = tabs;
  EXPECT_EQ(UtilManager::sharedManager().getCurrentShowVC(), tabs);
}

// An empty value requests nothing; a relative path is joined to the base address with its space
// percent-encoded; an absolute address is requested as given.
TEST(UtilManagerPictures, APictureValueIsAskedForOnlyWhenItNamesOne) {
  testsupport::TestApp app{testsupport::TestApp::Options{.withServer = true}};
  auto placeholder = ui::Image::named("default");
  const struct {
    const char* value;
    std::optional<std::string> asked;
  } cases[] = {
      {"", std::nullopt},  // would name the base address itself
      {"/upload/a b.jpg", app.baseUrl() + "/upload/a%20b.jpg"},
      {"https://cdn.example/x.jpg", std::string("https://cdn.example/x.jpg")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    ui::ImageView view;
    UtilManager::showPicture(view, c.value, placeholder);
    EXPECT_EQ(view.imageURL(), c.asked);
    // No image is served by the test, so the placeholder stays in place for every case.
    EXPECT_EQ(view.image(), placeholder) << "the placeholder shows until a picture arrives";
  }
}
