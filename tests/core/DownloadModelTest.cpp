// The download job: its file name, addresses and paths, the refusal of
// unsafe names, and the progress it passes to its button and row.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>

#include "core/model/Download.h"
#include "core/model/ImsmanifestXML.h"
#include "platform/base/Log.h"
#include "study/download/CircularProgressView.h"
#include "study/download/JnCircularProgressView.h"
#include "tests/core/HubTestSupport.h"

namespace {

using hubtest::HubTest;
using json = nlohmann::json;

// Builds download jobs and lesson entries for one fixed lesson, 1001_sco1, on the hub fixture,
// whose app(), userFolder(), exec() and cli() the tests use to check addresses, paths and the
// download_course row.
class DownloadModelTest : public HubTest {
 protected:
  // wareType becomes courseware_type and courseNO the course_no, the only two fields the cases
  // vary; the ID, course id 1001 and definition 1 are the same for every job.
  std::shared_ptr<Download> job(int wareType, const std::string& courseNO = "1001") {
    return Download::initWithDictionary(
        {{"course_sco_id", "1001_sco1"}, {"course_no", courseNO}, {"course_id", 1001}, {"courseware_type", wareType},
         {"definition", 1}});
  }
  // An entry for identifierref sco1 at status 2 and progress 0; its file name is set only when one
  // is given, so with none the job picks its own, as 1.mp4 for type 1 below.
  std::shared_ptr<ImsmanifestXML> lesson(const std::string& resource = "sco1/index.htm",
                                         const std::string& filename = "") {
    auto e = std::make_shared<ImsmanifestXML>();
    e->identifierref = "sco1";
    e->resource = resource;
    e->status = 2;
    e->progress = 0.0f;
    if (!filename.empty()) e->setFilename(filename);
    return e;
  }
};

// Addresses and paths share course/<course_no>/<identifierref>/: with course 1001 and sco1 the
// resource is .../course/1001/sco1/1.mp4 and the archive .../course/1001/sco1/data.zip, under the
// server base for addresses and the user folder for paths.
TEST_F(DownloadModelTest, AddressesAndPathsOfAVideoLesson) {
  auto j = job(1);
  EXPECT_EQ(j->ID, "1001_sco1");
  EXPECT_EQ(j->courseID, 1001);
  EXPECT_EQ(j->definition, 1);
  ASSERT_TRUE(j->setImsmanifest(lesson()));
  const std::string base = app().baseUrl();
  EXPECT_EQ(j->filename, "1.mp4");
  EXPECT_EQ(j->dataurl, base + "/course/1001/sco1/data.zip");
  EXPECT_EQ(j->resourceurl, base + "/course/1001/sco1/1.mp4");
  EXPECT_EQ(j->datapath, userFolder() + "/course/1001/sco1/data.zip");
  EXPECT_EQ(j->resourcepath, userFolder() + "/course/1001/sco1/1.mp4");
  EXPECT_EQ(j->status, 2);
  EXPECT_EQ(j->type, 0);

  // A lesson that names its file, here 1_H.mp4, puts that name in the resource address in place of
  // the chosen 1.mp4.
  auto high = job(1);
  ASSERT_TRUE(high->setImsmanifest(lesson("sco1/index.htm", "1_H.mp4")));
  EXPECT_EQ(high->resourceurl, base + "/course/1001/sco1/1_H.mp4");
}

// Types 3 and 2 take 1.mp3 and 1.pdf whatever the lesson names, types 1 and 6 keep the lesson's
// 1_L.mp4; types 0, 4, 5 and 7 are refused with a log line and every address and path left empty.
TEST_F(DownloadModelTest, OnlyALessonWithAFileMakesAJob) {
  const std::vector<std::pair<int, std::string>> files = {{3, "1.mp3"}, {2, "1.pdf"}, {1, "1_L.mp4"}, {6, "1_L.mp4"}};
  for (auto& [type, expected] : files) {
    auto j = job(type);
    ASSERT_TRUE(j->setImsmanifest(lesson("sco1/index.htm", "1_L.mp4"))) << type;
    EXPECT_EQ(j->filename, expected) << type;
    EXPECT_EQ(j->resourcepath, base::files::join(userFolder(), "course/1001/sco1/" + expected)) << type;
  }
  for (int type : {0, 4, 5, 7}) {
    base::log::Capture log;
    auto j = job(type);
    EXPECT_FALSE(j->setImsmanifest(lesson("sco1/index.htm", "1_L.mp4"))) << type;
    EXPECT_TRUE(log.contains("download refused for lesson 1001_sco1")) << type;
    EXPECT_EQ(j->filename, "") << type;
    EXPECT_EQ(j->resourceurl, "") << type;
    EXPECT_EQ(j->resourcepath, "") << type;
    EXPECT_EQ(j->dataurl, "") << type;
  }
}

// Course numbers that are empty or hold .. or a slash, and resources that are empty, climb with ..
// or start at /, are each refused with the same log line and no path or data address.
TEST_F(DownloadModelTest, UnsafeNamesMakeNoJob) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"..", "sco1/index.htm"}, {"a/b", "sco1/index.htm"}, {"", "sco1/index.htm"},
      {"1001", "../index.htm"}, {"1001", ""},             {"1001", "/abs/index.htm"}};
  for (auto& [number, resource] : cases) {
    base::log::Capture log;
    auto j = job(1, number);
    EXPECT_FALSE(j->setImsmanifest(lesson(resource))) << number << " " << resource;
    EXPECT_TRUE(log.contains("download refused for lesson 1001_sco1"));
    EXPECT_EQ(j->resourcepath, "");
    EXPECT_EQ(j->dataurl, "");
  }
  auto badFile = job(1);
  // A lesson file name that climbs out of the lesson folder is refused too.
  EXPECT_FALSE(badFile->setImsmanifest(lesson("sco1/index.htm", "../../x.mp4")));
}

TEST_F(DownloadModelTest, ProgressReachesButtonAndRowOnlyWhileTheButtonShowsTheLesson) {
  // The row the job writes its progress into, read back through the sqlite3 command line.
  ASSERT_TRUE(exec("insert into download_course (course_sco_id, status, progress) values ('1001_sco1', 2, 0)"));
  auto j = job(1);
  auto entry = lesson();
  ASSERT_TRUE(j->setImsmanifest(entry));

  j->setProgress(0.5f);  // no button: nothing
  EXPECT_EQ(entry->status, 2);

  auto button = std::make_shared<CircularProgressView>(ui::Rect{0, 0, 60, 44});
  button->ID = "1001_sco2";  // reused for another lesson
  j->cpv = button;
  // The button shows 1001_sco2, not this job's 1001_sco1, so the report reaches neither the
  // button, the entry nor the row.
  j->setProgress(0.5f);
  EXPECT_EQ(button->status(), 0);
  EXPECT_EQ(entry->status, 2);
  EXPECT_EQ(cli("select status, progress from download_course;"), "2|0.0\n");

  button->ID = "1001_sco1";
  // With the IDs matching, a report of 0 and one of NaN still leave the row at 2|0.0.
  j->setProgress(0.0f);
  j->setProgress(std::nanf(""));
  EXPECT_EQ(cli("select status, progress from download_course;"), "2|0.0\n");

  // A report of 0.5 sets the entry, job, button and ring to 0.5 and the entry, button and row to
  // status 3, the row reading 3|0.5.
  j->setProgress(0.5f);
  EXPECT_EQ(entry->status, 3);
  EXPECT_FLOAT_EQ(entry->progress, 0.5f);
  EXPECT_FLOAT_EQ(j->progressdl, 0.5f);
  EXPECT_EQ(button->status(), 3);
  EXPECT_DOUBLE_EQ(button->progress(), 0.5);
  EXPECT_FLOAT_EQ(button->progressView->progress(), 0.5f);
  EXPECT_EQ(cli("select status, progress from download_course;"), "3|0.5\n");
  // The button turned to 3 while its progress was still 0, so its ring
  // shows from the next report on.
  EXPECT_TRUE(button->progressView->isHidden());
  // The next report, 0.75, shows the ring and reaches the row.
  j->setProgress(0.75f);
  EXPECT_FALSE(button->progressView->isHidden());
  EXPECT_EQ(cli("select status, progress from download_course;"), "3|0.75\n");
}

}  // namespace
