#pragma once
// The course page playing lessons, as the playing tests drive it: an
// elected course's page with its lessons, a lesson tapped in the chapter
// list until its media is ready, the online lesson on screen, and the
// lesson's study row.

#include <string>

#include "core/store/StudyDao.h"
#include "platform/base/Value.h"
#include "platform/ui/WebView.h"
#include "study/online/StudyOnlineController.h"
#include "study/player/PlayerViewController.h"
#include "tests/courses/CoursesTestSupport.h"

namespace coursetest {

class PlayingTest : public CoursesTest {
 protected:
  CourseDetailViewController* openElected(const std::string& courseID, const std::string& enrolment = "5001") {
    openCoursePart();
    storeCourse(courseID);
    enrol(courseID, enrolment, 0);
    auto* page = openPage(courseID, 2, false, enrolment);
    EXPECT_NE(page, nullptr);
    if (page) {
      EXPECT_TRUE(lessonsIn(*page));
    }
    return page;
  }
  // Taps the lesson in the chapter list and waits for its media.
  PlayerViewController* play(CourseDetailViewController& page, ui::IndexPath path) {
    page.chapterViewController->didSelectImsmanifest(path);
    auto* player = page.playerViewController.get();
    EXPECT_NE(player, nullptr);
    if (!player) return nullptr;
    EXPECT_TRUE(waitFor([&] { return player->playerView->isFirstLoading; }));
    loop().runFor(0.01);
    return player;
  }
  // The first lesson of the online course, its page on screen.
  StudyOnlineController* openOnlineLesson() {
    auto* page = openElected("1005");
    if (!page) return nullptr;
    page->chapterViewController->didSelectImsmanifest({0, 0});
    ui().settle();
    auto* online = dynamic_cast<StudyOnlineController*>(tabStack()->topViewController());
    if (!online || !waitFor([&] { return online->webView && online->webView->superview(); })) return nullptr;
    return online;
  }
  int64_t study(const std::string& key, const std::string& field, const std::string& enrolment = "5001") {
    auto row = StudyDao::sharedInstance().selectScormWithScoID(key, enrolment);
    return row ? base::intValue(base::objectWithKey(*row, field)) : -1;
  }
};

}  // namespace coursetest
