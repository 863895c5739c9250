#pragma once
// Shared pieces of the player tests: a signed-less client with the user's
// database open, a lesson whose study row exists, and readers of that row.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "core/model/Course.h"
#include "core/net/DataManager.h"
#include "core/store/SqliteManager.h"
#include "core/store/StudyDao.h"
#include "platform/base/Files.h"
#include "platform/base/Value.h"
#include "tests/support/TestApp.h"

namespace playertest {

inline std::string media(const std::string& name) { return testsupport::fixturePath("media/" + name); }

// A lesson being studied: the open course with an enrolment, DataManager's
// lesson key, and its study row (one visit).
class StudyRowTest : public testsupport::TestAppTest {
 protected:
  static constexpr const char* kKey = "1001_sco01";
  static constexpr const char* kEnrolment = "77";

  void SetUp() override {
    testsupport::TestAppTest::SetUp();
    SqliteManager::sharedManager().createDatabase(base::files::join(app().home(), "study.sqlite"));
    auto course = std::make_shared<Course>();
    course->courseID = 1001;
    course->courseNO = "1001";
    course->user_course_id = kEnrolment;
    auto& hub = DataManager::sharedManager();
    hub.currentCourse = course;
    hub.mediaID = kKey;
    StudyDao::sharedInstance().updateScormStudyWithTimes(0, kKey, kEnrolment);
  }
  int64_t studyField(const std::string& field, const std::string& key = kKey) {
    auto row = StudyDao::sharedInstance().selectScormWithScoID(key, kEnrolment);
    return row ? base::intValue(base::objectWithKey(*row, field)) : -1;
  }
  int64_t sessionTime(const std::string& key = kKey) { return studyField("session_time", key); }
};

}  // namespace playertest
