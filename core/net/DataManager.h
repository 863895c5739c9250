#pragma once
// The service hub: the one object through which the screens reach the
// sign-in state and the shared services. It holds the signed-in user, the
// course, lesson and class that are open, the download list and the main
// tab container, a few facts about the device, and the two request queues of
// the download engine.
//
//   auto& dm = DataManager::sharedManager();
//   dm.parseJsonData(url, "recommend.json", true, jsontype::kRecommend,
//                    [](const std::optional<JsonList>& list) { ... });
//
// Its operations belong to several parts of the client; each group is
// defined in the folder of its part:
//   answer fetch, cache and mapping      core/net/DataManagerJson.cpp
//   study-record upload                  core/net/DataManagerStudySync.cpp
//   forwarders to the direct handle      core/net/DataManager.cpp
//   sign-in, restore and logout          shell/ (declared below when added)
//   download engine                      study/download/ (declared below when added)
//   discussion and chat posts            community/ (declared below when added)
//
// THREADS: the fields carry no lock, except `login`, which any thread may
// read (the study-record upload reads it on a background queue). They are
// written on the main thread by the screens.
// sharedManager() may be called from any thread: the first calls from
// several threads make one object.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/net/JsonList.h"
#include "core/store/SqliteManager.h"
#include "platform/archive/Unzip.h"
#include "platform/base/SharedSlot.h"

namespace base {
class AppContext;
}
namespace net {
struct HttpError;
class HttpRequest;
class RequestQueue;
}
namespace ui {
class TabBarController;
}

class Chat;
class Course;
class DatabaseQueue;
class Download;
class Login;
class Photo;
class Teacher;
class Thread;

class DataManager {
 public:
  using BoolBlock = std::function<void(bool ok)>;
  // The mapped list, or nullopt (the platform's nil).
  using JsonListBlock = std::function<void(const std::optional<JsonList>& list)>;
  // Where a list handed back by parseJsonData came from: the answer to this
  // very request (Fresh), the answer an earlier request stored under the
  // same name (Stored), or nowhere (None: the list is nullopt). Refused:
  // this request's answer came with a "status" other than 1 (the list is
  // nullopt); only the answer block below is told so.
  enum class AnswerOrigin { None, Fresh, Stored, Refused };
  using JsonListOriginBlock = std::function<void(const std::optional<JsonList>& list, AnswerOrigin origin)>;
  // The same, with what the member is told of a list that did not come
  // (`said`): a refused answer's "message" ("" when it has none); for None,
  // why nothing came and nothing was stored (noListText); "" for a list
  // (Fresh, Stored). A list screen hands it to sayNoList.
  using JsonListAnswerBlock =
      std::function<void(const std::optional<JsonList>& list, AnswerOrigin origin, const std::string& said)>;
  // Why no answer came, as the member is told it: the device has no
  // network, the server did not answer in time, the server cannot be
  // reached (connection refused, host unreachable, name not found), or
  // anything else (a cut connection, an error page, an answer that does
  // not read).
  enum class Unanswered { Offline, TimedOut, NoServer, Failed };
  static Unanswered unansweredBy(const net::HttpError& error);

  static constexpr const char* kUpdateMessage = "目前有新版本,请更新";

  // Sets the device flags and starts the two download queues.
  explicit DataManager(base::AppContext& context);
  ~DataManager();
  DataManager(const DataManager&) = delete;
  DataManager& operator=(const DataManager&) = delete;

  // The one instance of the current application context.
  static DataManager& sharedManager();

  // --- fields ---------------------------------------------------------------
  // The download list in memory (filled by CommonDao, worked off by the
  // download engine, shown by the chapter list). Main thread.
  std::vector<std::shared_ptr<Download>> downloadCourseList;
  // The text of the upgrade prompt; nothing changes it.
  std::string updateMessage = kUpdateMessage;
  // The signed-in user; replaced at each sign-in and restore. Any thread may
  // read it (the study-record upload does, on a background queue).
  base::SharedSlot<Login> login;
  // A phone whose screen is not 480 points high.
  bool isIphone5 = false;
  // A phone whose screen is 480 points high.
  bool isIphone = false;
  // The manifest read last had chapters holding lessons (written by
  // ParseManager::loadImsmanifestXML, on whatever thread reads one): the
  // shared reader's flag.
  std::atomic<bool>& isHaveChild;
  // Set by the login screen after a sign-in in this run.
  bool isNotLogin = false;
  // The course open on the course page is elected.
  bool isChoose = false;
  // The course page could not read whether it is (the member's database
  // failed the read, told as it failed): a failed read is not "not
  // elected", so the page offers neither 加入学习 nor 退出学习, and what
  // needs the enrolment says kEnrolmentUnreadText (notElectedText).
  bool enrolmentUnread = false;
  static constexpr const char* kEnrolmentUnreadText = "本机的学习记录文件无法读取,无法确认是否已参加该课程";
  // What a list of the member's enrolments says when they cannot be read.
  static constexpr const char* kLocalListUnreadText = "本机的学习记录文件无法读取,暂无可显示的内容";
  // What an action that needs the course elected says when it is not:
  // `notElected`, or kEnrolmentUnreadText while that cannot be read.
  const char* notElectedText(const char* notElected) const {
    return enrolmentUnread ? kEnrolmentUnreadText : notElected;
  }
  // Lesson key ("%@_%@" of course id and identifierref) of the lesson played
  // last; nullopt before any.
  std::optional<std::string> mediaID;
  // Id of the training class that is open; nullopt before any.
  std::optional<std::string> classID;
  // The course that is open (course page, download list).
  std::shared_ptr<Course> currentCourse;
  // The main tab container, held weakly: it belongs to the window.
  std::weak_ptr<ui::TabBarController> tabBarController;

  // --- answer fetch, cache and mapping (DataManagerJson.cpp) ----------------
  // A list is only read, so its fetch may go again over a new connection
  // when a kept-alive one closes as it is reused (downloadJSONData, and
  // parseJsonData for a list's answer type); parseJsonData for type 8 (an
  // action's whole answer: electing, unelecting) or 20 ("notice!register")
  // goes out once (net::HttpRequest::resendable).
  // Fetches the address (percent-escaped here; gzip, 60 s, background) and,
  // when the answer came gzip-encoded with HTTP status 200 and reads (a
  // JSON object), stores its body as "json/<fileName>" in the user's
  // folder: written aside and read on the background pool, then put in
  // place of the stored copy, which an answer that does not read (cut
  // short, an error page, the wrong shape) leaves as it was. The callback
  // (main thread) gets true when a new answer was stored. Offline: false
  // at once, nothing sent. `showLoadingMessage` shows the spinner until
  // the callback has run.
  void downloadJSONData(const std::string& url, const std::string& fileName, bool showLoadingMessage,
                        BoolBlock finish);
  // Fetches and stores as above, then maps by answer type the answer that
  // came (as it came, also when it could not be stored: a full disk, a
  // name too long for the file system; nullopt when it does not read), or
  // without one "json/<fileName>" as stored before: nullopt without a file,
  // for text that is not JSON, and (every type but 8) for a "status" other
  // than 1. Type 8 answers only what this very request brought: its answer
  // when it completed with HTTP status 200 (gzip-encoded or not; stored
  // only when gzip-encoded), nullopt otherwise. The answer is stored,
  // parsed and mapped on the background pool (a list can be tens of MB);
  // the callback runs on the main loop: answers to one name in the order
  // they came, and those of types 7, 8 and 12 (they change enrolments) in
  // that order among themselves; any other answer as soon as it is read
  // (core/net/AnswerOrder.h).
  void parseJsonData(const std::string& url, const std::string& fileName, bool showLoadingMessage,
                     int64_t jsonType, JsonListBlock finish);
  // The same, also telling where the list came from. Callers that delete or
  // replace stored rows, or show a list as the answer to this query, act
  // only on a Fresh one. A fresh answer that does not map (status other
  // than 1, not JSON) is None; type 8 is never Stored.
  void parseJsonData(const std::string& url, const std::string& fileName, bool showLoadingMessage,
                     int64_t jsonType, JsonListOriginBlock finish);
  // The same, telling a refusal apart from no answer: a fresh answer with a
  // "status" other than 1 is Refused, with its "message"; no list at all
  // (None) comes with the text that says why (noListText).
  void parseJsonData(const std::string& url, const std::string& fileName, bool showLoadingMessage,
                     int64_t jsonType, JsonListAnswerBlock finish);
  // The same, also telling why no answer came: `lost` is the request's
  // failure (nullptr when an answer came, or nothing was sent: offline),
  // for an action that must tell a lost answer from one never sent.
  using JsonListLostBlock = std::function<void(const std::optional<JsonList>& list, AnswerOrigin origin,
                                               const std::string& said, const net::HttpError* lost)>;
  void parseJsonData(const std::string& url, const std::string& fileName, bool showLoadingMessage,
                     int64_t jsonType, JsonListLostBlock finish);
  // What a list screen says when its list did not come and no copy of it
  // was stored (AnswerOrigin None): "网络连接失败,暂无可显示的内容"
  // offline, "服务器响应超时,暂无可显示的内容", "无法连接服务器,暂无可显示的内容",
  // else "加载失败,暂无可显示的内容".
  static const char* noListText(Unanswered why);
  // The one place a list screen says why it shows nothing: `said` as the
  // answer block gave it, as a text (it follows the list's spinner);
  // nothing when it is empty (a list came, also a stored copy, or the
  // server refused without a word).
  static void sayNoList(const std::string& said);
  // The list an answer maps to (see JsonList.h).
  // Plain logic: the loader runs it off the main loop.
  static JsonList getDownloadArray(const nlohmann::json& answer, int64_t jsonType);
  // The teachers of the object's "teacher" array in groups of three: "院内",
  // "院外", "国外" (others dropped), each cut to three and filled up with
  // placeholders; the first of each group is marked isFirst.
  static std::vector<std::shared_ptr<Teacher>> getTeacher(const nlohmann::json& object);

  // --- study-record upload (DataManagerStudySync.cpp) -----------------------
  // Sends the rows of CommonDao::selectScormStudyLearnTimesNotZero as one
  // enciphered study record and stores the progress the server answers.
  // Blocks the calling thread for the server time (synchronous GET); the
  // answer is handled on the main thread. The callback gets true once a
  // successful answer has been applied (main thread), false otherwise. Only
  // one upload runs in the process: a call while another runs gets false at
  // once, on the calling thread, and changes nothing.
  // The record is kept in the table "study_sync" (its text, datetime and the
  // counters it carries) before it goes. An answer with status 1 lowers each
  // answered enrolment's counters by what the record carried (never below
  // 0, so study counted meanwhile goes out next time) in the same
  // transaction that marks the record answered; another status marks it
  // answered and leaves the counters. A record that got no answer (the
  // client stopped, the connection was lost) goes again, unchanged, at the
  // next call, before a new record is built from the rows as they stand
  // then; the server counts a record once. Each new record's datetime is
  // later than the one before.
  //
  // The record is one member's: the member whose database the rows were
  // read from (studyToSend), never whoever is signed in when it goes. Its
  // kept copy, its counters and the progress answered are read and written
  // in that database, whatever sign-in happens meanwhile. With no member
  // or no database it sends nothing (false). The rows form overload takes
  // the database open now (SqliteManager::current).
  void buildJsonFile(const std::vector<nlohmann::json>& rows, BoolBlock finish);
  // Lessons studied since the last upload, as read from one member's
  // database, with that database and its member.
  struct StudyToSend {
    std::vector<nlohmann::json> rows;  // CommonDao::selectScormStudyLearnTimesNotZero
    std::shared_ptr<DatabaseQueue> database;
    std::shared_ptr<Login> member;
  };
  // Reads them from the database open now. Any thread.
  static StudyToSend studyToSend();
  void buildJsonFile(const StudyToSend& study, BoolBlock finish);
  // True while an upload is under way.
  bool isUploadingStudyRecord() const { return studyUploadRunning_.load(); }
  // The study record of the rows (without sending it): the object described
  // with the upload, for the given server time, user id and uuid.
  static nlohmann::json buildStudyRecord(const std::vector<nlohmann::json>& rows, const std::string& datetime,
                                         const std::string& userID, const std::string& uuid,
                                         const std::string& digestWord);

  // --- forwarders to the direct database handle (DBAccress) ------------------
  // Each makes a new handle for the call and answers its result.
  void insertCourse(const std::vector<std::shared_ptr<Course>>& courses, const std::string& sourceID, int32_t type);
  int32_t loadPhotoList(std::vector<std::shared_ptr<Photo>>& list, int32_t type, int64_t photoID,
                        const std::string& relationID);
  int32_t loadChatList(std::vector<std::shared_ptr<Chat>>& list, int32_t type, int64_t chatID,
                       const std::string& relationID);

  // --- sign-in, restore and logout (shell/DataManagerSignIn.cpp) -------------
  // [shell block: declarations added by the application shell]
  // A member's state is the signed-in record `login`, the user folder
  // (FileManager::QoDownloadPath) and the open database (SqliteManager's
  // queue, which knows its member). A sign-in or restore builds all of it
  // aside (the member's folder tree, "json/login.json", the database with
  // its tables, opened beside the one in use) and writes what it remembers
  // (the user defaults in one write, the password), and only when all of
  // it is kept does it commit: the three change together, on the main
  // thread, and the member counts as signed in. A sign-in or restore that
  // is refused changes none of them, in memory or on disk.
  //
  // A database that does not read (no database, cut short, damaged) never
  // refuses a member: SqliteManager::openAside sets it aside and makes a
  // new one, and the launcher tells the member once (takeDatabaseReset).
  //
  // Restores the remembered sign-in: NO (with the text "登陆错误, 请重试! ")
  // when the user default "host" is not the current base address or the
  // remembered user id is not a usable folder name; else asks the
  // account-status request when the network is up, or the remembered
  // record's "status" (1) when it is not, and on YES commits the
  // remembered member ("userID", its record "user_%@", its folder and
  // database). A member whose folder or database cannot be made (a full
  // disk) is not restored: NO, with the failing write's text. The
  // completion runs on the calling thread, or on the main thread after the
  // status request.
  void verifyUserPermissions(BoolBlock finish);
  // Asks "%@/device/user_status.do?user_id=%@": YES for an answer reading 1,
  // NO (with the text "该账号无权限, 请更换账号! ") for any other answer, YES
  // when no answer comes. An answer that comes after the sign-in changed
  // (signin::Action) is dropped: no text, no completion. Main thread.
  void verifyUserPermissionsWith(const std::string& userID, BoolBlock finish);
  // Signs in: a form POST of the name and the enciphered password to
  // "%@/device/login.do", sent by the network thread; the answer decides on
  // the main thread and `finish` gets the result there, never inside this
  // call. Offline, only the remembered name and password succeed (the
  // remembered member), said as "网络不可用,已离线登录" (kOfflineSignInText);
  // another name or password offline says "网络连接失败! ". On success the
  // member is committed: `login`, the user defaults "user_%@",
  // "system_uuid", "is_class_teacher", "host" (and "DownDefinition",
  // "ChangeDefinition" where unset), the user's folder tree,
  // "json/login.json" and the database. With `remember` (the login
  // screen) the name ("username"), the id ("userID"), "NotLogin" and the
  // password (in the credential store) are kept in the same commit. A
  // sign-in any of which cannot be kept is refused, said as the failing
  // write's ("存储空间不足" on a full disk, else "文件写入失败"), and
  // changes nothing. An answer whose "user"."id" is blank or
  // not a safe folder name is a failed sign-in and stores nothing. No
  // answer within the setting "login_timeout" (kLoginTimeout s by default,
  // 0: none) fails it with the text "服务器响应超时, 请重试!" (a request
  // that comes back later changes nothing); a server that cannot be
  // reached (connection refused, host unreachable) with "无法连接服务器,
  // 请重试!"; a connection cut before the answer with "登录错误, 请重试!".
  // Texts follow 0.5 s later when `showInfo` is set. Main thread.
  static constexpr double kLoginTimeout = 15.0;
  static constexpr const char* kOfflineSignInText = "网络不可用,已离线登录";
  void doLogin(const std::string& name, const std::string& password, bool showInfo, BoolBlock finish,
               bool remember = false);
  // Whether the server takes this name and password now: the sign-in's
  // request, whose answer changes nothing here (a password change whose
  // answer was lost is read back so). NoAnswer when none came in time or
  // it cannot be read; never inside this call. Main thread.
  enum class PasswordCheck { Accepted, Refused, NoAnswer };
  void checkPassword(const std::string& name, const std::string& password,
                     std::function<void(PasswordCheck)> finish);
  // Shows the text through the status overlay 0.5 s later when `flag` is set.
  void showLoginInfo(const std::string& text, bool flag);
  // Cancels every request of both download queues (no callback follows) and
  // empties downloadCourseList. Main thread.
  void doLogOut();
  // A member is signed in: from a committed sign-in or restore until a
  // sign-out. Nothing is uploaded for anyone meanwhile. Any thread.
  bool isSignedIn() const { return signedIn_.load(); }
  // The sign-out (the launcher's logout, a failed re-verification): every
  // download stops (doLogOut) and no member is signed in. The record, the
  // folder and the database stay what they were (a late answer of the
  // member's still lands in the member's own database), until the next
  // sign-in or restore commits another.
  void signOut();
  // What the launcher tells the member of the database a commit found,
  // once: "" afterwards, and when nothing was wrong (databaseNotice).
  std::string takeDatabaseNotice();
  // What the member is told of a database a sign-in opened: "" for one as
  // it should be; one set aside and made anew says why (it did not read:
  // kDatabaseDamagedRebuilt, it took no write: kDatabaseUnwritableRebuilt)
  // and how much of the unsent study went into the new one (all:
  // kStudyKeptText, a part: kStudyPartlyKeptText, nothing: kStudyLostText;
  // a damaged one that kept nothing says kDatabaseResetText); one that
  // stays in use as it stands says kStudyNotWrittenText (it takes no
  // write) or kStudyNotKeptText (it does not read).
  static std::string databaseNotice(const SqliteManager::Opened& opened);
  static constexpr const char* kDatabaseResetText = "本机的学习记录文件已损坏,已重新建立;其中未上传的学习记录无法恢复";
  static constexpr const char* kDatabaseDamagedRebuilt = "本机的学习记录文件已损坏,已重新建立;";
  static constexpr const char* kDatabaseUnwritableRebuilt = "本机的学习记录文件无法写入,已重新建立;";
  static constexpr const char* kStudyKeptText = "未上传的学习记录已保留";
  static constexpr const char* kStudyPartlyKeptText = "未上传的学习记录已保留能读出的部分,其余无法恢复";
  static constexpr const char* kStudyLostText = "其中未上传的学习记录无法恢复";
  // Told at once, once, when the member's database stops reading while the
  // client runs (damaged, cut short, its tables gone), whatever statement
  // meets it first (SqliteManager), and at the sign-in that keeps using
  // such a file (it cannot be set aside).
  static constexpr const char* kStudyNotKeptText = "本机的学习记录文件已损坏,学习记录无法保存";
  // Told the same way when it stops taking writes (read-only, a write the
  // disk refused), and at the sign-in that keeps using such a file.
  static constexpr const char* kStudyNotWrittenText = "本机的学习记录文件无法写入,学习记录无法保存";
  // A sign-in built aside (defined with the sign-in flows, which alone make
  // one): commitSignIn writes what it remembers and commits it; nullptr
  // when it is the member's state now, else what the user is told (nothing
  // changed). Main thread.
  struct StagedSignIn;
  const char* commitSignIn(StagedSignIn& staged);
  // [end of shell block]

  // --- download engine (study/download/DataManagerDownload.cpp) -------------
  // Lessons come onto the device through two queues of one request each:
  // packages (tag kPackageTag) and media files (tag kResourceTag). Each
  // request carries its job under "dl" in its user info, downloads to a
  // temporary file under "temporary/" that survives an interruption and is
  // continued by the next start, and fails after the request time-out
  // (http_timeout) without a byte. The lesson's status (ImsmanifestXML::status), its "download_course" row and
  // the job's button (Download::cpv, touched only while it shows the job)
  // follow: 1 package, 3 file, 4 finished, 6 paused or failed. "startDownload"
  // is posted when a request is queued, "downloadFinished" when one ended.
  // Main thread.
  static constexpr int64_t kPackageTag = 10;
  static constexpr int64_t kResourceTag = 11;
  static constexpr const char* kStartDownload = "startDownload";
  static constexpr const char* kDownloadFinished = "downloadFinished";
  static constexpr const char* kInitDownloadStatus = "initDwonloadStatus";
  static constexpr const char* kNetworkFailedText = "网络连接失败! ";
  // Why a lesson failed, told once when it fails and shown on its row.
  static constexpr const char* kNoSpaceText = "存储空间不足";
  static constexpr const char* kWriteFailedText = "文件写入失败";
  static constexpr const char* kPackageRefusedText = "课程包无法保存";
  // What the user is told of a package that did not unpack: the disk's
  // fault reads as a download's does ("存储空间不足", "文件写入失败"); any
  // other failure is the package's own (unsafe or clashing names, a bomb,
  // not an archive...), which a new fetch would meet the same way: it is
  // `refused` ("课程包无法保存"). An archive no longer there (a removal
  // took it) is no one's fault: nothing is said ("") and nothing refused.
  static const char* unpackFailureText(archive::UnzipStatus status, bool* refused = nullptr);
  // What the user is told of a fetch that failed: a full disk
  // ("存储空间不足") and a failing write ("文件写入失败") are said; anything
  // else (the network) reads as paused: "".
  static std::string fetchFailureText(const net::HttpError& error);
  // A file or folder that could not be made, by its errno: "存储空间不足"
  // on a full disk (ENOSPC, EDQUOT), else "文件写入失败".
  static const char* writeFailureText(int error);
  // The lesson's package ("<course number>/<lesson folder>") was refused in
  // this run (unsafe or clashing names, too large, not an archive), by the
  // download engine or the course page's own fetch: what the user was told,
  // else nullptr. A refused package is not fetched again in the run.
  const std::string* packageRefusal(const std::string& lessonPath) const;

  // Status 1; queues the lesson's "data.zip" (unpacked into its "data"
  // folder when in, then the media file follows).
  void downloadDataPackage(const std::shared_ptr<Download>& job);
  // Queues the lesson's media file (status 3 as it moves). Without a network
  // only the text "网络连接失败! " and nothing else.
  void downloadResource(const std::shared_ptr<Download>& job);
  // The queues' completion. A package counts only with 200 or 206 and a
  // complete unpack; a media file only with 200 or 206 (a 206 whose range
  // did not continue the partial file never completes). Anything else ends
  // as a failure; a package that did not unpack reads as a download does
  // when the disk was at fault ("存储空间不足", "文件写入失败"), else as
  // refused ("课程包无法保存"). A package unpacks off the main loop
  // (UnpackQueue) and the rest follows when it has ended; a lesson paused,
  // cancelled or deleted meanwhile gets nothing more (no media file, no
  // failure), and the next waiting lesson starts; one taken up again
  // meanwhile goes on with what it still lacks (its package again when a
  // delete that waited for the unpack took it).
  void requestFinished(net::HttpRequest& request);
  // A failed request: status 6 (a package with progress 0 and its archive
  // removed, a media file with the progress its partial file holds: 0 once
  // a full disk took it away), the job leaves the list, the next waiting
  // lesson starts, "downloadFinished". The failure is kept for the run
  // (downloadFailure), so the lesson reads as failed even when its row could
  // not be written, and is never taken up again by itself; a full disk
  // ("存储空间不足") or a failing write ("文件写入失败") is told once, and
  // kept with the row's status (its "reason"), so it still reads so after
  // a restart.
  void requestFailed(net::HttpRequest& request);

  // A lesson whose download failed in this run: shown as status 6 with this
  // progress whatever its row says (the write of the row may have failed
  // too), with the reason the user was told ("" for a failure that reads as
  // paused, such as a lost connection). A `refused` package (unsafe or
  // clashing names, too large, not an archive) is not fetched again in this
  // run: a tap says why instead.
  struct DownloadFailure {
    float progress = 0.0f;
    std::string reason;
    bool refused = false;
    bool stored = false;  // the row holds status 6
  };
  const DownloadFailure* downloadFailure(const std::string& key) const;
  // The lesson is queued, cancelled or deleted anew: its failure is over.
  void forgetDownloadFailure(const std::string& key);
  // Writes status 6 again to the rows of failures whose write failed (a
  // full disk has room again once the partial file went).
  void storeDownloadFailures();
  // kind 1: every job and request of the course (decimal id) goes; kind 0:
  // the requests of the lesson whose full lesson key is `identifier` are
  // cancelled and the list is left alone; other kinds: nothing. Cancelled
  // requests call nothing back; no status, row or file is touched.
  void stopDownload(int32_t kind, const std::string& identifier);
  // Requests waiting or running in the media queue.
  int32_t getCurrentOperationCount() const;
  // Requests in either queue, and packages being unpacked.
  int32_t getAllOperationCount() const;
  // When the engine is idle (downloadsBusy false) and downloads may use the
  // network (Wi-Fi, or cellular with the user's consent "isEnable3G"):
  // starts the first job of the list whose status is 2 or that was
  // interrupted (isInterrupted), by what it still lacks.
  void startDownloadFromWaiting();
  // A request in either queue, or a lesson about to be handed over.
  bool downloadsBusy() const;
  // A screen queued the lesson into an idle engine and hands it over a
  // moment later (handOver): until then the engine counts as busy, so a
  // second quick start waits behind it instead of overtaking it.
  void expectHandOver(const std::string& key);
  // The expected hand-over: the lesson's job starts by what it lacks; with
  // no job of that key listed any more (paused or cancelled meanwhile) the
  // next waiting lesson starts instead.
  // Without `start` (the sign-in that queued it has passed) the hand-over
  // is only counted as done: nothing starts.
  void handOver(const std::string& key, bool start = true);
  // A request of the lesson is queued or running, its package is being
  // unpacked, or its hand-over is due.
  bool isDownloading(const std::string& key) const;
  // The lesson's package is being unpacked (its status still reads 1).
  bool isUnpacking(const std::string& key) const;
  // The job's lesson reads as downloading (1, 3, 5) but nothing works on it:
  // a sign-out, the network or the end of a run cut it short. The waiting
  // start takes it up as it takes a waiting one, and the rows show it
  // waiting.
  bool isInterrupted(const Download& job) const;
  // Starts a job by what its lesson still lacks: the package of a
  // three-screen lesson whose "data" folder is missing or empty, otherwise
  // the media file. False (nothing started) for other courseware types.
  bool startDownloadJob(const std::shared_ptr<Download>& job);
  // The three-screen lesson has no unpacked package yet (its "data" folder
  // is missing or empty). False for other courseware types.
  static bool lessonLacksPackage(const Download& job);
  static bool lessonLacksPackage(int32_t coursewareType, const std::string& courseNO,
                                 const std::string& lessonFolder);
  // On Wi-Fi, or on cellular with "isEnable3G" set.
  bool downloadsMayUseNetwork() const;
  // The first job of the list with that lesson key, or nullptr.
  std::shared_ptr<Download> downloadWithKey(const std::string& key) const;
  // Takes the first job with that lesson key out of the list.
  void removeDownloadWithKey(const std::string& key);
  // Pause of every download: requests of both queues cancelled (as
  // doLogOut), and every lesson whose request was cut gets status 6 with its
  // progress in its row and on its button, so nothing shows "下载中" without
  // a request behind it. The list is emptied.
  void pauseAllDownloads();

  // Single-file fetches outside the queues (DataManagerFileFetch.cpp).
  // The course's "imsmanifest.xml" (isIms) or a lesson's "data.zip" from the
  // course content "<base>/course/<path>/", where path is a course number or
  // "<course number>/<lesson folder>" (safe components only). The file comes
  // into a temporary sibling; only a whole 200 answer is used: it posts
  // "downloadFinished", then a manifest that lists at least one lesson
  // replaces "course/<path>/imsmanifest.xml" (YES), and a package is
  // unpacked into "course/<path>/data" off the main loop (UnpackQueue; YES
  // when whole, once it has ended). Any other status, a
  // manifest without lessons, a failed request: NO, and what was stored
  // stays. The overlay is dismissed when an answer came. A manifest or a
  // package that did not come in (or unpack) for the disk's sake (a full
  // disk, a failing write: fetchFailureText, writeFailureText), or a
  // package that was refused (unpackFailureText), is said after `finish`;
  // a refused one is noted
  // (packageRefusal), and a package refused before in the run is not
  // fetched again: NO at once, and said again. Main thread.
  void downloadFile(const std::string& path, bool isIms, BoolBlock finish);
  // Ends the fetches of downloadFile(path, isIms) under way for the course
  // folder `courseNO` (the first component of their path), for a course
  // whose files are being removed: each is cancelled, its working file
  // removed, and its caller told NO at the loop's next turn, without a
  // word (a fetch that has gone on to unpack ends as the unpack does).
  // Main thread.
  void cancelFileFetches(const std::string& courseNO);
  // A named document: the address's last path component (a safe name) into
  // "file/<name>", through "temp/<name>", with the progress overlay
  // "下载中...". Only a 200 answer replaces a held document; then the one
  // named under "filename_<type>" before (when another) is deleted and the
  // key names the new one. Offline: NO at once, nothing shown. Main thread.
  void downloadFile(const std::string& address, int32_t type, BoolBlock finish);

  // --- discussion and chat posts (community/DataManagerPosts.cpp) -----------
  static constexpr const char* kChatSendCache = "mychat.json";
  // What came of a chat message: whether the server took it, its answer
  // (the messages after the local newest one, in the chat's answer form;
  // "" when none came), and, when that answer could not be kept as
  // "json/mychat.json", why ("存储空间不足" on a full disk, else
  // "文件写入失败"; "" when kept). `unknown`: not known to be sent, nor
  // known not to be (its answer was lost and it could not be read back).
  struct SentMessage {
    bool sent = false;
    bool unknown = false;
    std::string answer;
    std::string unsaved;
  };
  using SentBlock = std::function<void(const SentMessage& outcome)>;
  // Sends a chat message to the class (relation id) with the class's newest
  // local message id: a GET of "chat!submit.do", each value encoded as a
  // query value, accepting gzip. The message counts as sent only for HTTP
  // 200 with a JSON object whose "status" is 1, whether gzip-encoded or
  // not: then the answer is written to "json/mychat.json" (atomically) and
  // handed back, also when it could not be written (a message the server
  // took is sent, whatever the disk). Any other answer, a request that
  // never reached the server or no network: not sent, nothing written. A
  // message whose answer was lost once it was sent is read back
  // (core/net/ReadBack.h) from the poll of the messages after that newest
  // id: the member's message with that text there (or in the chat's table,
  // stored by a poll meanwhile) is sent, the poll's answer standing for
  // the send's; not there, not sent; no answer to the poll, or a full page
  // without it: unknown. The message is recorded as unsettled in the
  // member's records before it goes, until an answer or a look tells; the
  // same text sent again while it is unsettled looks first. The callback
  // runs once, on the main thread (later, never inside this call), while
  // the member's sign-in stands.
  void sendMessage(const std::string& text, const std::string& relationID, SentBlock finish);
  // The chat of the class stored `stored` from the server: the member's
  // unsettled messages it holds (the text above the id recorded with it)
  // are settled, so the same text sent again goes out.
  static void settleMessages(const std::string& relationID, const std::vector<std::shared_ptr<Chat>>& stored);
  // Posts a reply (thread id of the topic) or a new topic (thread id "0",
  // with its title) to "discuss!post.do" as a form. An answer reading 1
  // with HTTP 200 shows "提交成功！" and gives YES; any other answer, a
  // request that never reached the server or no network shows "提交失败！"
  // and gives NO. A post whose answer was lost once it was sent is read
  // back first (core/net/ReadBack.h): the board's topics for a topic, the
  // topic's replies (type 2) for a reply; one of the member's with the
  // post's title and text that is not among `shownIDs` (the ids the member
  // was shown before posting) is the post: YES as for "1"; none, NO as for
  // a refusal; no fresh answer to the read-back shows that the outcome is
  // unknown ("未收到服务器应答,无法确认是否已发表") and gives NO. Main thread.
  static constexpr const char* kPostedText = "提交成功！";
  static constexpr const char* kNotPostedText = "提交失败！";
  void doPostDiscuss(const std::shared_ptr<Thread>& post, BoolBlock finish,
                     const std::set<std::string>& shownIDs = {});
  // The board (thread "0": its topics) or a topic's replies showed `shown`
  // from the server: the member's unsettled posts there that it holds
  // (matched as a look matches them) are settled as posted.
  static void settlePosts(const std::string& relationID, const std::string& threadID,
                          const std::vector<std::shared_ptr<Thread>>& shown);

 private:
  base::AppContext& context_;
  // Single resource and media files; one at a time, accurate progress.
  std::unique_ptr<net::RequestQueue> netWorkQueue;
  // Lesson data packages; one at a time.
  std::unique_ptr<net::RequestQueue> dataPackageQueue;
  std::atomic<bool> studyUploadRunning_{false};
  // Sign-in state (shell/DataManagerSignIn.cpp).
  std::atomic<bool> signedIn_{false};
  std::string databaseNotice_;  // main thread
  // What the member is told of databases set aside by a sign-in that was
  // then refused, by the path of the new file (main thread): told at the
  // sign-in that keeps it.
  std::map<std::string, std::string> resetsNotTold_;

  // Download engine: failures of this run and hand-overs due, by lesson key.
  // The end of a failed request (requestFailed, or a package that did not
  // unpack), with what the user is told.
  void endFailed(net::HttpRequest& request, const std::string& reason, bool refused);
  void endFailed(const std::shared_ptr<Download>& job, int64_t tag, const std::string& temporaryPath,
                 const std::string& reason, bool refused);
  // A fetched package's unpack has ended (it runs off the main loop).
  // `archive` is where the unpack took the package from: a working name of
  // its own beside the archive's name, which its clean-up removes (never
  // the archive's name, where the lesson fetched again puts its own).
  void packageUnpacked(const std::shared_ptr<Download>& job, const std::string& temporaryPath,
                       const std::string& archive, const archive::UnzipResult& unpacked);
  // Jobs whose package is being unpacked: the engine counts them as
  // operations, so no other lesson starts meanwhile.
  std::vector<std::shared_ptr<Download>> unpacking_;
  std::map<std::string, DownloadFailure> downloadFailures_;
  std::map<std::string, int> handOversDue_;
  std::map<std::string, std::string> packageRefusals_;  // by lesson path
  // The fetches of downloadFile(path, isIms) whose answer is out.
  struct FileFetch;
  std::vector<std::shared_ptr<FileFetch>> fileFetches_;
};
