#pragma once
// What a member's action leaves unsettled, kept until evidence of its own
// settles it: an action whose answer may be lost (a chat message, a post,
// an upload, a praise, a rating, an elect, an exam hand-in) is recorded
// before it goes out, and forgotten once its answer, or a look at the
// server that sees it, tells what came of it. Until then the next send of
// the same content looks first, and a screen that shows what it acted on
// looks it up again.
//
// Records belong to the member who acted (the action's binding, never the
// member signed in when the record is read or written) and are kept in
// that member's own folder ("db/unsettled.json"), written through at once:
// they survive a kill, a restart and other members' sign-ins. A record
// that cannot be written is still kept for the run and keep() says so. A
// file that does not read is set aside beside itself and the records
// start empty; one that cannot be set aside is never written over (the
// member's records are then the run's alone).
//
//   MemberRecords& ratings = MemberRecords::of("rating");
//   const signin::Action action = signin::Action::current();
//   if (!ratings.keep(action, "1001", {{"score", 4}})) ...   // not kept on disk
//   if (auto earlier = ratings.find(action, "1001")) ...      // nlohmann::json
//   ratings.forget(action, "1001");
//
// One set of records per kind and member; every kind of a member shares
// one file. Main thread.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace signin {
class Action;
}

class MemberRecords {
 public:
  // The records of `kind` ("chat", "rating"...) of the current
  // application context.
  static MemberRecords& of(const std::string& kind);

  // The record of the action's member under `key`, or nullopt.
  std::optional<nlohmann::json> find(const signin::Action& action, const std::string& key) const;
  // Every record of the action's member, by key.
  std::map<std::string, nlohmann::json> all(const signin::Action& action) const;
  // Keeps `record` under `key` for the action's member and writes it
  // through; false (logged, errno telling why) when the member's file
  // could not be written (the record is kept for this run all the same)
  // or there is no member.
  bool keep(const signin::Action& action, const std::string& key, const nlohmann::json& record);
  // Forgets the record (written through; a failure is logged).
  void forget(const signin::Action& action, const std::string& key);

  // The request of the record under `key` is out while the hold lives
  // (kept by the request's callbacks; it may go on any thread). A look
  // that does not find the action then is no evidence that it was not
  // done: the server may not have come to it yet. So the same action is
  // not sent again meanwhile, whichever sign-in of the member asks (the
  // answer of a passed sign-in's request is dropped, its request is not).
  using Out = std::shared_ptr<void>;
  Out sending(const signin::Action& action, const std::string& key);
  bool isOut(const signin::Action& action, const std::string& key) const;

  // What a clearing of another member's `folder` (the settings screen's
  // cache clearing) may remove: the folder, or, while its file holds
  // records (or cannot be read), every entry of it but that file. What the
  // member left unsettled is no cache: gone, a restart would send again
  // what may have counted already.
  static std::vector<std::string> clearableIn(const std::string& folder);

  explicit MemberRecords(std::string kind) : kind_(std::move(kind)) {}

 private:
  std::string kind_;
};
