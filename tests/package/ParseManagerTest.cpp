// Reading the course-package XML files. The fixtures are checked with
// xmllint: well-formed, and the expected counts come from `xmllint --xpath`.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <random>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "core/model/ImsmanifestXML.h"
#include "core/package/ParseManager.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "tests/support/Shell.h"
#include "tests/support/TestApp.h"

namespace {

std::string fixture(const std::string& name) { return testsupport::fixturePath("package/" + name); }

std::string readFixture(const std::string& name) {
  auto bytes = base::files::readFile(fixture(name));
  EXPECT_TRUE(bytes.has_value()) << name;
  return bytes.value_or("");
}

// Runs xmllint on a fixture; nullopt when xmllint is not there.
std::optional<std::string> xmllint(const std::string& args, const std::string& file) {
  std::string out = testsupport::runCommand("xmllint " + args + " '" + file + "' 2>&1; echo \"|$?\"");
  auto bar = out.rfind('|');
  if (bar == std::string::npos || std::stoi(out.substr(bar + 1)) == 127) return std::nullopt;
  if (std::stoi(out.substr(bar + 1)) != 0) return "error: " + out;
  return out.substr(0, bar);
}

size_t xpathCount(const std::string& file, const std::string& xpath) {
  auto out = xmllint("--xpath 'count(" + xpath + ")'", file);
  if (!out || out->empty() || !std::isdigit(static_cast<unsigned char>((*out)[0]))) {
    ADD_FAILURE() << "xmllint --xpath " << xpath << ": " << out.value_or("not run");
    return SIZE_MAX;
  }
  return static_cast<size_t>(std::stoul(*out));
}

class ParseManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<testsupport::TestApp>(testsupport::TestApp::Options{.withServer = false});
    if (!xmllint("--version", "/dev/null")) GTEST_SKIP() << "xmllint is not installed";
  }
  void TearDown() override { app_.reset(); }
  ParseManager& pm() { return ParseManager::sharedManager(); }
  std::unique_ptr<testsupport::TestApp> app_;
};

TEST_F(ParseManagerTest, FixturesAreWellFormed) {
  for (const char* name : {"imsmanifest.xml", "imsmanifest_flat.xml", "course.xml", "data.xml"}) {
    EXPECT_EQ(xmllint("--noout", fixture(name)), std::optional<std::string>("")) << name;
  }
}

TEST_F(ParseManagerTest, ManifestWithChaptersAndLessons) {
  const std::string file = fixture("imsmanifest.xml");
  auto chapters = pm().loadImsmanifestXML(readFixture("imsmanifest.xml"));
  EXPECT_TRUE(pm().isHaveChild);

  ASSERT_EQ(chapters.size(), xpathCount(file, "/manifest/organizations/organization/item[title]"));
  size_t lessons = 0;
  for (auto& c : chapters) lessons += c->cellList.size();
  EXPECT_EQ(lessons, xpathCount(file, "/manifest/organizations/organization/item/item[title]"));

  const auto& first = *chapters[0];
  EXPECT_EQ(first.ID, "ch_01");
  EXPECT_EQ(first.identifierref, "RES_CH01");
  EXPECT_EQ(first.title, "第一章 概述");
  EXPECT_TRUE(first.isvisible);  // "TRUE" in any case
  EXPECT_EQ(first.resource, "SCO_0001/index.html");  // "res_ch01" matched case-blind, href as written
  ASSERT_EQ(first.cellList.size(), 2u);
  EXPECT_EQ(first.cellList[0]->identifierref, "SCO_0001");
  EXPECT_EQ(first.cellList[0]->title, "1.1 职业道德的内涵");
  EXPECT_EQ(first.cellList[0]->resource, "SCO_0001/Index.HTML");  // the case the manifest gives
  EXPECT_EQ(first.cellList[0]->ID, "");  // lessons carry no identifier
  EXPECT_FALSE(first.cellList[1]->isvisible);
  EXPECT_EQ(first.cellList[1]->resource, "sco_0002/index.html");  // identifier in capitals

  const auto& second = *chapters[1];
  ASSERT_EQ(second.cellList.size(), 3u);
  EXPECT_TRUE(second.cellList[0]->isvisible);   // "True"
  EXPECT_FALSE(second.cellList[1]->isvisible);  // no attribute
  EXPECT_EQ(second.cellList[1]->resource, "sco_0004/index.html");  // the later resource wins
  EXPECT_EQ(second.resource, "");  // no resource "res_ch02"

  EXPECT_TRUE(chapters[2]->cellList.empty());  // a chapter without lessons
  EXPECT_EQ(chapters[2]->title, "第三章 小结");
}

TEST_F(ParseManagerTest, OneLevelManifestBecomesOneUntitledChapter) {
  const std::string file = fixture("imsmanifest_flat.xml");
  auto chapters = pm().loadImsmanifestXML(readFixture("imsmanifest_flat.xml"));
  EXPECT_FALSE(pm().isHaveChild);
  ASSERT_EQ(chapters.size(), 1u);
  const auto& wrapper = *chapters[0];
  EXPECT_EQ(wrapper.ID, "ORG_FLAT");
  EXPECT_EQ(wrapper.title, "");
  ASSERT_EQ(wrapper.cellList.size(), xpathCount(file, "//organization/item"));
  EXPECT_EQ(wrapper.cellList[0]->title, "Lesson A");
  EXPECT_EQ(wrapper.cellList[1]->title, "Lesson B");
  EXPECT_EQ(wrapper.cellList[1]->resource, "B/1.MP4");
  EXPECT_FALSE(wrapper.cellList[1]->isvisible);
  EXPECT_EQ(wrapper.cellList[2]->ID, "i3");
}

TEST_F(ParseManagerTest, ChapterTitleDecidesMembership) {
  // No title: left out. Two titles: listed twice (same entry).
  const std::string xml =
      "<m><organizations default='D'><organization>"
      "<item identifier='a'><item identifierref='x'><title>L</title></item></item>"
      "<item identifier='b'><title>T1</title><title>T2</title><item identifierref='y'><title>L2</title></item></item>"
      "</organization></organizations><resources><resource identifier='y' href='y/1.mp4'/></resources></m>";
  auto chapters = pm().loadImsmanifestXML(xml);
  EXPECT_TRUE(pm().isHaveChild);
  ASSERT_EQ(chapters.size(), 2u);
  EXPECT_EQ(chapters[0], chapters[1]);
  EXPECT_EQ(chapters[0]->ID, "b");
  EXPECT_EQ(chapters[0]->title, "T2");
  EXPECT_EQ(chapters[0]->cellList.size(), 1u);
}

// Chapters and lessons as text: "chapter[identifierref=resource,...]" per
// chapter, joined by ";".
std::string outline(const std::vector<std::shared_ptr<ImsmanifestXML>>& chapters) {
  std::string out;
  for (const auto& chapter : chapters) {
    if (!out.empty()) out += ";";
    out += chapter->title + "[";
    for (size_t i = 0; i < chapter->cellList.size(); ++i)
      out += (i ? "," : "") + chapter->cellList[i]->identifierref + "=" + chapter->cellList[i]->resource;
    out += "]";
  }
  return out;
}

TEST_F(ParseManagerTest, ALessonIsAnItemWithAResourceAndItsPathKeepsItsCase) {
  // Shapes of manifests met in public packages. Two levels are read; an item
  // naming no resource with an href (a sub-chapter one level deeper, an
  // identifierref nothing answers, a resource without an href) is no lesson.
  const std::string resources =
      "<resources><resource identifier='s1' href='s1/1.mp4'/><resource identifier='s2' href='s2/1.mp4'/>"
      "<resource identifier='s3' href='s3/1.mp4'/><resource identifier='nohref'/>"
      "<resource identifier='SEQ' href='resources/SequencingTest.htm'/></resources>";
  auto manifest = [&](const std::string& items) {
    return "<manifest><organizations default='ORG'><organization>" + items + "</organization></organizations>" +
           resources + "</manifest>";
  };
  struct Case {
    const char* what;
    std::string items;
    bool haveChild;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"flat",
       "<item identifierref='s1'><title>A</title></item><item identifierref='missing'><title>B</title></item>"
       "<item identifierref='s2'><title>C</title></item><item identifierref='nohref'><title>D</title></item>",
       false, "[s1=s1/1.mp4,s2=s2/1.mp4]"},
      {"two levels",
       "<item identifier='c1'><title>C1</title><item identifierref='s1'><title>L1</title></item>"
       "<item identifierref='s2'><title>L2</title></item></item>"
       "<item identifier='c2'><title>C2</title><item identifierref='s3'><title>L3</title></item></item>",
       true, "C1[s1=s1/1.mp4,s2=s2/1.mp4];C2[s3=s3/1.mp4]"},
      {"a third level",
       "<item identifier='c1'><title>C1</title><item identifierref='s1'><title>L1</title></item>"
       "<item identifier='sub1'><title>Sub 1</title><item identifierref='s2'><title>L2</title></item></item>"
       "<item identifier='sub2'><title>Sub 2</title><item identifierref='s3'><title>L3</title></item></item></item>",
       true, "C1[s1=s1/1.mp4]"},
      {"a path with capitals", "<item identifierref='seq'><title>T</title></item>", false,
       "[seq=resources/SequencingTest.htm]"},
  };
  for (const Case& c : cases) {
    auto chapters = pm().loadImsmanifestXML(manifest(c.items));
    EXPECT_EQ(outline(chapters), c.expected) << c.what;
    EXPECT_EQ(pm().isHaveChild, c.haveChild) << c.what;
    // Every lesson has a key of its own.
    std::set<std::string> keys;
    for (const auto& chapter : chapters)
      for (const auto& lesson : chapter->cellList)
        EXPECT_TRUE(keys.insert(ImsmanifestXML::lessonKey("37", lesson->identifierref)).second) << c.what;
  }
}

TEST_F(ParseManagerTest, BrokenDocumentsReadAsEmptyAndAreLogged) {
  base::log::Capture capture;
  for (const std::string& bad : {std::string(""), std::string("<manifest><unclosed>"), std::string("not xml at all")}) {
    auto chapters = pm().loadImsmanifestXML(bad);
    ASSERT_EQ(chapters.size(), 1u);
    EXPECT_EQ(chapters[0]->ID, "");
    EXPECT_TRUE(chapters[0]->cellList.empty());
    EXPECT_FALSE(pm().isHaveChild);
    EXPECT_TRUE(pm().loadCourseXML(bad).empty());
    auto data = pm().loadDataXML(bad);
    EXPECT_TRUE(data.PAGE.empty() && data.SECTION.empty() && data.QUESTION.empty());
    ASSERT_TRUE(data.EXAM);
    EXPECT_EQ(data.EXAM->examNumber, 0);
  }
  EXPECT_TRUE(capture.contains("imsmanifest.xml: not a well-formed XML document"));
  EXPECT_TRUE(capture.contains("data.xml: not a well-formed XML document"));
}

TEST_F(ParseManagerTest, DocumentEntitiesAreNeitherLoadedNorSubstituted) {
  testsupport::TempDir dir;
  const std::string secret = base::files::join(dir.path(), "secret.txt");
  ASSERT_TRUE(base::files::writeFileAtomically(secret, "TOP-SECRET"));
  const std::string xml =
      "<?xml version='1.0'?><!DOCTYPE m [<!ENTITY xxe SYSTEM 'file://" + secret +
      "'><!ENTITY net SYSTEM 'http://127.0.0.1:9/x'>]>"
      "<m><organizations default='D'><organization>"
      "<item identifier='c'><title>A&xxe;&net;B</title><item identifierref='s'><title>&xxe;</title></item></item>"
      "</organization></organizations><resources><resource identifier='s' href='s/1.mp4'/></resources></m>";
  auto chapters = pm().loadImsmanifestXML(xml);
  ASSERT_EQ(chapters.size(), 1u);
  EXPECT_EQ(chapters[0]->title, "AB");
  ASSERT_EQ(chapters[0]->cellList.size(), 1u);
  EXPECT_EQ(chapters[0]->cellList[0]->title.find("TOP-SECRET"), std::string::npos);
}

TEST_F(ParseManagerTest, EntityExpansionBombStaysSmall) {
  std::string xml = "<?xml version='1.0'?><!DOCTYPE m [<!ENTITY a0 'xxxxxxxxxx'>";
  for (int i = 1; i <= 9; ++i)
    xml += "<!ENTITY a" + std::to_string(i) + " '" + [&] {
      std::string s;
      for (int k = 0; k < 10; ++k) s += "&a" + std::to_string(i - 1) + ";";
      return s;
    }() + "'>";
  xml += "]><m><organizations><organization><item><title>&a9;</title></item></organization></organizations></m>";
  auto chapters = pm().loadImsmanifestXML(xml);
  size_t total = 0;
  for (auto& c : chapters) {
    total += c->title.size();
    for (auto& l : c->cellList) total += l->title.size();
  }
  EXPECT_LT(total, 1000u);
}

TEST_F(ParseManagerTest, CourseOutline) {
  const std::string file = fixture("course.xml");
  auto entries = pm().loadCourseXML(readFixture("course.xml"));
  EXPECT_EQ(entries.size(), xpathCount(file, "/course/nav[@action!=\"exit\"]"));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0]->ID, 0);
  EXPECT_EQ(entries[0]->title, "课程介绍");
  EXPECT_EQ(entries[1]->action, "play");
  EXPECT_EQ(entries[1]->src, "main.html");
  ASSERT_EQ(entries[1]->cellList.size(), xpathCount(file, "/course/nav[2]/*"));
  EXPECT_EQ(entries[1]->cellList[1]->ID, 1);
  EXPECT_EQ(entries[1]->cellList[1]->title, "第二节");
  EXPECT_EQ(entries[1]->cellList[1]->action, "seek");
  // The dropped "exit" nav still counts: the next one is 3. "EXIT" stays.
  EXPECT_EQ(entries[2]->ID, 3);
  EXPECT_EQ(entries[2]->action, "EXIT");
  ASSERT_EQ(entries[2]->cellList.size(), 1u);
  EXPECT_EQ(entries[2]->cellList[0]->ID, 0);
  for (auto& e : entries) EXPECT_EQ(e->level, 0);
}

TEST_F(ParseManagerTest, DataFilePagesSectionsQuestionsAndExam) {
  const std::string file = fixture("data.xml");
  auto data = pm().loadDataXML(readFixture("data.xml"));

  ASSERT_EQ(data.PAGE.size(), xpathCount(file, "/data/document/page"));
  EXPECT_EQ(data.PAGE[0]->ID, 1);
  EXPECT_EQ(data.PAGE[1]->pos, 90);
  EXPECT_EQ(data.PAGE[2]->posString, "01:00:05");
  EXPECT_EQ(data.PAGE[2]->pos, 3605);

  ASSERT_EQ(data.SECTION.size(), xpathCount(file, "/data/menu/section"));
  size_t children = 0;
  for (auto& s : data.SECTION) children += s->cellList.size();
  EXPECT_EQ(children, xpathCount(file, "/data/menu/section/section"));
  // IDs run parent first: 0,1,2 then 3,4,5; deeper sections are not read.
  const auto& a = *data.SECTION[0];
  const auto& b = *data.SECTION[1];
  EXPECT_EQ(a.ID, 0);
  EXPECT_EQ(a.cellList[0]->ID, 1);
  EXPECT_EQ(a.cellList[1]->ID, 2);
  EXPECT_TRUE(a.cellList[1]->cellList.empty());
  EXPECT_EQ(b.ID, 3);
  EXPECT_EQ(b.cellList[0]->ID, 4);
  EXPECT_EQ(b.cellList[1]->ID, 5);
  EXPECT_EQ(a.cellList[0]->perID, 0);
  EXPECT_EQ(b.cellList[0]->perID, 3);
  EXPECT_EQ(b.perID, 0);
  EXPECT_EQ(b.cellList[0]->level, 1);
  EXPECT_EQ(b.cellList[1]->pos, 1 * 3600 + 5 * 60);  // two fields: hours and minutes
  EXPECT_EQ(a.title, "导入");

  ASSERT_EQ(data.QUESTION.size(), xpathCount(file, "/data/exam/question"));
  size_t options = 0;
  for (auto& q : data.QUESTION) options += q->optionList.size();
  EXPECT_EQ(options, xpathCount(file, "/data/exam/question/option"));
  const auto& q1 = *data.QUESTION[0];
  EXPECT_EQ(q1.ID, 1);
  EXPECT_EQ(q1.answer, "AC");
  EXPECT_EQ(q1.pos, 130);
  EXPECT_TRUE(q1.pre);
  ASSERT_EQ(q1.optionList.size(), 3u);
  EXPECT_TRUE(q1.optionList[0]->isAnswer);
  EXPECT_FALSE(q1.optionList[1]->isAnswer);
  EXPECT_TRUE(q1.optionList[2]->isAnswer);
  EXPECT_EQ(q1.optionList[2]->ID, 3);
  EXPECT_TRUE(data.QUESTION[1]->pre);   // no "pre" attribute
  EXPECT_TRUE(data.QUESTION[1]->optionList[1]->isAnswer);
  EXPECT_FALSE(data.QUESTION[2]->pre);  // "0"

  const auto& exam = *data.EXAM;
  EXPECT_EQ(exam.ID, 0);
  EXPECT_EQ(exam.examPrenumber, 2);
  EXPECT_TRUE(exam.titlePredisorder);
  EXPECT_FALSE(exam.optionPredisorder);
  EXPECT_EQ(exam.examNumber, 1);
  EXPECT_TRUE(exam.titleDisorder);
  EXPECT_FALSE(exam.optionDisorder);  // "yes" is not "true"
}

TEST_F(ParseManagerTest, OptionsPastTheAlphabetAreNeverAnswers) {
  std::string xml = "<d><exam><question answer='abcdefghijklmnopqrstuvwxyz'>";
  for (int i = 0; i < 28; ++i) xml += "<option title='o'/>";
  xml += "</question></exam></d>";
  auto data = pm().loadDataXML(xml);
  ASSERT_EQ(data.QUESTION.size(), 1u);
  const auto& opts = data.QUESTION[0]->optionList;
  ASSERT_EQ(opts.size(), 28u);
  EXPECT_TRUE(opts[25]->isAnswer);
  EXPECT_FALSE(opts[26]->isAnswer);
  EXPECT_FALSE(opts[27]->isAnswer);
}

TEST_F(ParseManagerTest, HugeNumbersAreClampedNotWrapped) {
  auto data = pm().loadDataXML(
      "<d><document><page pos='9223372036854775807:0:0'/><page pos='596524:0:0'/>"
      "<page pos='-99999999999999999999:0:0'/></document>"
      "<menu><section pos='0:0:99999999999'/></menu>"
      "<exam exam_number='99999999999'><question pos='9999999:0:0'/></exam></d>");
  ASSERT_EQ(data.PAGE.size(), 3u);
  EXPECT_EQ(data.PAGE[0]->pos, INT32_MAX);
  EXPECT_EQ(data.PAGE[1]->pos, INT32_MAX);
  EXPECT_EQ(data.PAGE[2]->pos, INT32_MIN);
  ASSERT_EQ(data.SECTION.size(), 1u);
  EXPECT_EQ(data.SECTION[0]->pos, INT32_MAX);
  ASSERT_EQ(data.QUESTION.size(), 1u);
  EXPECT_EQ(data.QUESTION[0]->pos, INT32_MAX);
  EXPECT_EQ(data.EXAM->examNumber, INT32_MAX);
}

// Truncated and byte-flipped package files (a fixed seed, so a failure
// repeats) never crash a reader.
TEST_F(ParseManagerTest, MangledPackageFilesNeverCrash) {
  base::log::Capture capture;  // the parse failures are logged; keep them quiet
  std::mt19937 random(20240501);
  for (const char* name : {"imsmanifest.xml", "imsmanifest_flat.xml", "course.xml", "data.xml"}) {
    const std::string original = readFixture(name);
    for (int round = 0; round < 300; ++round) {
      std::string bytes = original.substr(0, random() % (original.size() + 1));
      for (int flips = random() % 8; flips > 0 && !bytes.empty(); --flips) {
        bytes[random() % bytes.size()] = static_cast<char>(random() % 256);
      }
      pm().loadImsmanifestXML(bytes);
      pm().loadCourseXML(bytes);
      auto data = pm().loadDataXML(bytes);
      EXPECT_TRUE(data.EXAM);
    }
  }
}

TEST_F(ParseManagerTest, AnswerBodiesAsJsonAndText) {
  base::log::Capture capture;
  nlohmann::json out;
  EXPECT_FALSE(pm().parseJsonToDict(std::nullopt, out));
  EXPECT_TRUE(capture.contains("data is nil"));
  EXPECT_FALSE(pm().parseJsonToDict(std::string("{broken"), out));
  EXPECT_TRUE(capture.contains("parse json failure"));
  ASSERT_TRUE(pm().parseJsonToDict(std::string(R"({"status":1,"list":[1,2]})"), out));
  EXPECT_EQ(out["list"].size(), 2u);
  ASSERT_TRUE(pm().parseJsonToDict(std::string("[1]"), out));
  EXPECT_TRUE(out.is_array());

  EXPECT_EQ(pm().parseJsonToStr(std::string("1")), std::optional<std::string>("1"));
  EXPECT_EQ(pm().parseJsonToStr(std::string("\xff\xfe")), std::nullopt);
  EXPECT_EQ(pm().parseJsonToStr(std::nullopt), std::nullopt);
}

}  // namespace
