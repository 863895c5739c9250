/*
 * Reads the current lesson's study row for the open course and passes its session_time, or 0
 * without a row, to updateScormStudySessionTime; it does nothing without a mediaID or open course.
 */
#include "study/player/StudyTime.h"

#include <nlohmann/json.hpp>

#include "core/model/Course.h"
#include "core/net/DataManager.h"
#include "core/store/StudyDao.h"
#include "platform/base/Value.h"

namespace studytime {

void addOneSecond() {
  auto& hub = DataManager::sharedManager();
  auto course = hub.currentCourse;
  if (!hub.mediaID || !course) return;
  auto& dao = StudyDao::sharedInstance();
  auto row = dao.selectScormWithScoID(*hub.mediaID, course->user_course_id);
  const int32_t seconds = row ? base::int32Value(base::objectWithKey(*row, "session_time")) : 0;
  dao.updateScormStudySessionTime(seconds, *hub.mediaID, course->user_course_id);
}

}  // namespace studytime
