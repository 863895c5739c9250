/*
 * Checks that base::plist turns XML property lists into nlohmann::json values. The cases are a
 * fixture compared with JSON of the same data, the emoticon resource from the source tree,
 * malformed texts that must be refused, a nesting depth limit, and an external entity whose file
 * content must not appear in the result. parse and readFile return a value that tests false on
 * refusal.
 */
#include "platform/base/PropertyList.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/base/Files.h"
#include "tests/support/TestApp.h"

namespace {

using json = nlohmann::json;

// Puts a value inside the plist root element, so the refusal cases vary only the value.
std::string wrap(const std::string& value) {
  return "<?xml version=\"1.0\"?><plist version=\"1.0\">" + value + "</plist>";
}

// sample.plist and sample.json were written by Python's plistlib
// (make_plist.py): the reader must give the same values.
TEST(PropertyList, ReadsWhatPlistlibWrote) {
  auto expected = base::files::readFile(testsupport::fixturePath("plist/sample.json"));
  ASSERT_TRUE(expected);
  auto read = base::plist::readFile(testsupport::fixturePath("plist/sample.plist"));
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, json::parse(*expected));
}

TEST(PropertyList, TheEmoticonListOfTheClientIsADictionaryOfImageNames) {
  auto list = base::plist::readFile(testsupport::sourceDir() + "/resources/expression.plist");
  ASSERT_TRUE(list);
  ASSERT_TRUE(list->is_object());
  EXPECT_EQ(list->value("[微笑]", ""), "face_smile");
  for (const auto& [code, image] : list->items()) {
    EXPECT_TRUE(code.size() > 2 && code.front() == '[' && code.back() == ']') << code;
    EXPECT_TRUE(image.is_string()) << code;
  }
}

TEST(PropertyList, RefusesWhatIsNotAPropertyList) {
  // Each text fails for its own reason. They cover empty or non-XML text, a wrong root, no value,
  // two root values, a key without a value, a value without a key, a malformed integer or real, an
  // integer beyond 64 bits, and an unknown element.
  for (const std::string& text :
       {std::string(""), std::string("not xml"), std::string("<root><string>a</string></root>"),
        wrap(""), wrap("<string>a</string><string>b</string>"), wrap("<dict><key>a</key></dict>"),
        wrap("<dict><string>a</string></dict>"), wrap("<integer>12x</integer>"), wrap("<real>abc</real>"),
        wrap("<integer>99999999999999999999</integer>"), wrap("<unknown/>")}) {
    EXPECT_FALSE(base::plist::parse(text)) << text;
  }
}

// 300 nested arrays lie beyond the parser's depth limit and 10 lie within it, so the limit falls
// somewhere between the two.
TEST(PropertyList, NestingPastTheParsersLimitIsRefused) {
  std::string deep;
  for (size_t i = 0; i < 300; ++i) deep += "<array>";
  for (size_t i = 0; i < 300; ++i) deep += "</array>";
  EXPECT_FALSE(base::plist::parse(wrap(deep)));
  std::string within;
  for (size_t i = 0; i < 10; ++i) within += "<array>";
  for (size_t i = 0; i < 10; ++i) within += "</array>";
  EXPECT_TRUE(base::plist::parse(wrap(within)));
}

TEST(PropertyList, AnExternalEntityIsNeverRead) {
  testsupport::TempDir dir;
  const std::string secret = dir.path() + "/secret.txt";
  ASSERT_TRUE(base::files::writeFileAtomically(secret, "top-secret"));
  const std::string text = "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY s SYSTEM \"file://" + secret +
                           "\">]><plist version=\"1.0\"><string>&s;</string></plist>";
  auto value = base::plist::parse(text);
  // A refusal also passes. If the text is accepted, the file's content must not appear anywhere in
  // the parsed value.
  if (value) {
    EXPECT_EQ(value->dump().find("top-secret"), std::string::npos);
  }
}

}  // namespace
