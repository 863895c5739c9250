#pragma once
// The demo handler sets of the sample server. The server's constructor
// installs every set through installDemoHandlers(); a test may still replace
// any single action with Server::handle().
//
// Each set lives in its own translation unit and reads its demo data from the
// server's data folder (Server::dataDir()); a set whose data file is missing
// answers {"status":0} to its calls.

namespace sample {

class Server;

// Installs every set below.
void installDemoHandlers(Server& server);

// Core services (DeviceCore.cpp), with the demo catalogue "catalogue.json":
// the user's enrolments ("user_course!all", "user_course"), the course
// lists ("course", "course!list", "channel!hot", "channel!course" with each
// course's place "sn", "channel!newCourse" by period or month,
// "course!assign", "teacher!course", "search", "course!year",
// "course!type"), "category", "subject" (with "logo1", "total_period",
// "create_time" and "type"), "subject!microcourse", "recommend", "channel",
// "teacher", the study hours of a year ("user_record"), the comments
// ("comment!list" in pages of ten, "comment!send") and the notes
// ("course_note", "course_note!save"), kept per user and course, electing
// and unelecting ("course!elective", "course!unelective"), the
// class and community lists kept as fixed answers, the study record
// ("study_sync") and the crash report ("exception!push").
void installCoreHandlers(Server& server);

// Application shell (DeviceShell.cpp), with the demo users of "demo.json"
// and the portal of "portal.json": "login", "user_status", "upload_avatar",
// "change_password", "reset_password", "version_check", the launcher's
// urgent notices ("info!pop") and counts ("stat"), and the portal's web
// pages below "/portal/" and "/mobile_help/" (outside the base path).
void installShellHandlers(Server& server);

// The exam centre's web pages (DeviceExams.cpp): the exam list, an exam,
// its result, the exam of a course and of a class, as HTML.
void installExamHandlers(Server& server);

// Study and offline (DeviceStudy.cpp): the named documents ("pdf") of
// "documents.json", each answered as an address below the base address of
// its current file under "/course/doc/".
void installStudyHandlers(Server& server);

// Classes and community (DeviceCommunity.cpp), with "community.json": the
// training classes and sign-up, class members, notice publishing, the class
// chat, the class album with its pictures, and the discussion boards, kept
// as state (replacing the core set's fixed answers of those calls).
void installCommunityHandlers(Server& server);

// The pictures the demo data names (DevicePictures.cpp): every banner,
// course logo, avatar and subject picture below "<base>/upload/" answered
// with the one picture of its kind from the data folder's upload/.
void installPictureHandlers(Server& server);

}  // namespace sample
