#pragma once
// One second of study time for the lesson being studied now: the lesson
// DataManager's mediaID names and the open course's enrolment. Only an
// existing study row changes (the visit made it); without one nothing
// happens. The clocks of the players and of the online lesson call it.
//
// THREADS: main thread (one read and one write on the database queue).

namespace studytime {

void addOneSecond();

}  // namespace studytime
