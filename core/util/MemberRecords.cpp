/*
 * Keeps each member's records as one JSON document per member folder, cached in the context's
 * Unsettled object from the first read on. Each MemberRecords works on the sub-object named by its
 * kind, and keep() and forget() write the whole document back. Separately, a multiset guarded by a
 * mutex counts the requests that are out. sending() adds one entry, and the deleter of the
 * returned pointer removes that one entry. An action with an empty folder has no records.
 */
#include "core/util/MemberRecords.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

#include "core/net/MemberAction.h"
#include "platform/base/AppContext.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"

namespace {

using json = nlohmann::json;

// The path is relative to the member's folder.
constexpr const char* kFile = "db/unsettled.json";

// The records of every member met in this run, by folder: what the file
// held when first read, and what was kept since.
struct Unsettled {
  // Once a folder is read, this copy is the truth: later calls write it out but never read the
  // file again.
  std::map<std::string, json> byFolder;
  std::map<std::string, std::unique_ptr<MemberRecords>> kinds;
  // The records whose request is out, by folder, kind and key (a
  // request of each sign-in of the member counts).
  struct Out {
    std::mutex lock;
    // A multiset lets two requests for the same key, for example from two sign-ins of the member,
    // each count; one finishing leaves the others out.
    std::multiset<std::string> keys;
  };
  // The deleters of outstanding holds share this object, so they still find the lock if the
  // context goes first.
  std::shared_ptr<Out> out = std::make_shared<Out>();
  // The folders whose file did not read and could not be set aside: their
  // records are this run's alone, the file is never written over.
  std::set<std::string> heldBack;

  json& of(const std::string& folder) {
    auto it = byFolder.find(folder);
    if (it != byFolder.end()) return it->second;
    return byFolder.emplace(folder, read(folder)).first->second;
  }

  json read(const std::string& folder) {
    const std::string path = base::files::join(folder, kFile);
    // errno is cleared so the ENOENT test below reflects only this read.
    errno = 0;
    std::optional<std::string> text = base::files::readRegularFile(path);
    if (!text) {
      // A missing file is simply no records yet; nothing is set aside.
      if (errno == ENOENT) return json::object();
      // Records that cannot be opened (another user's file, a link, a
      // second name of a file) are records all the same: never written over.
      base::log::line(std::string("unsettled actions: ") + path + " cannot be read: " + std::strerror(errno));
    } else if (json doc = json::parse(*text, nullptr, false); doc.is_object()) {
      // Parsing does not throw here. Text that fails to parse, or that parses to anything but an
      // object (for example "[]"), falls through and is set aside.
      return doc;
    }
    // Never written over: what it held may still be read by hand.
    const auto aside = base::files::setAsideBelow(folder, kFile);
    base::log::line(std::string("unsettled actions: ") + path + " does not read; set aside" +
                    (aside ? " as " + *aside : std::string(" (could not be): kept for this run alone")));
    // Only a file that could not be moved aside blocks writing for this folder.
    if (!aside) heldBack.insert(folder);
    return json::object();
  }

  bool write(const std::string& folder, const json& doc) {
    const std::string path = base::files::join(folder, kFile);
    // The record stays in memory; the caller sees false with errno set to EEXIST.
    if (heldBack.count(folder)) {
      base::log::line(std::string("unsettled actions: ") + path + " not written over: it does not read");
      errno = EEXIST;
      return false;
    }
    errno = 0;
    // The db directory is created first, and the file is written atomically, readable and writable
    // by the owner alone.
    if (base::files::createDirectories(base::files::parentPath(path)) &&
        base::files::writeFileAtomically(path, doc.dump(), 0600))
      return true;
    // errno is saved because the log line may change it before the caller reads it.
    const int why = errno;
    base::log::line(std::string("unsettled actions: ") + path + " cannot be written: " + std::strerror(why));
    errno = why;
    return false;
  }
};

Unsettled& unsettled() { return base::AppContext::current().single<Unsettled>(); }

}  // namespace

MemberRecords& MemberRecords::of(const std::string& kind) {
  auto& kinds = unsettled().kinds;
  auto it = kinds.find(kind);
  // Each kind gets its object on first use and keeps it for the context, so the reference returned
  // stays valid.
  if (it == kinds.end()) it = kinds.emplace(kind, std::make_unique<MemberRecords>(kind)).first;
  return *it->second;
}

std::optional<json> MemberRecords::find(const signin::Action& action, const std::string& key) const {
  if (action.folder().empty()) return std::nullopt;
  const json& doc = unsettled().of(action.folder());
  auto kind = doc.find(kind_);
  // A kind entry that is not an object counts as no records.
  if (kind == doc.end() || !kind->is_object()) return std::nullopt;
  auto record = kind->find(key);
  if (record == kind->end()) return std::nullopt;
  return *record;
}

std::map<std::string, json> MemberRecords::all(const signin::Action& action) const {
  std::map<std::string, json> records;
  if (action.folder().empty()) return records;
  const json& doc = unsettled().of(action.folder());
  auto kind = doc.find(kind_);
  if (kind != doc.end() && kind->is_object())
    for (auto it = kind->begin(); it != kind->end(); ++it) records.emplace(it.key(), it.value());
  return records;
}

bool MemberRecords::keep(const signin::Action& action, const std::string& key, const json& record) {
  if (action.folder().empty()) {
    base::log::line("unsettled " + kind_ + " action not kept: nobody acted");
    errno = ENOENT;
    return false;
  }
  json& doc = unsettled().of(action.folder());
  json& kind = doc[kind_];
  // operator[] creates the kind when it is absent, and a non-object value is replaced.
  if (!kind.is_object()) kind = json::object();
  // The record replaces any earlier one under the key and stays in memory even if the write fails.
  kind[key] = record;
  return unsettled().write(action.folder(), doc);
}

void MemberRecords::forget(const signin::Action& action, const std::string& key) {
  if (action.folder().empty()) return;
  json& doc = unsettled().of(action.folder());
  auto kind = doc.find(kind_);
  if (kind == doc.end() || !kind->is_object() || !kind->contains(key)) return;
  kind->erase(key);
  // Dropping an emptied kind lets a file whose last record goes become {}, which clearableIn
  // treats as clearable as a whole.
  if (kind->empty()) doc.erase(kind);
  unsettled().write(action.folder(), doc);
}

namespace {

std::string outKey(const std::string& folder, const std::string& kind, const std::string& key) {
  return folder + "\n" + kind + "\n" + key;
}

}  // namespace

MemberRecords::Out MemberRecords::sending(const signin::Action& action, const std::string& key) {
  // No member means no hold, and isOut stays false for that action.
  if (action.folder().empty()) return nullptr;
  auto out = unsettled().out;
  const std::string held = outKey(action.folder(), kind_, key);
  {
    std::lock_guard<std::mutex> guard(out->lock);
    out->keys.insert(held);
  }
  // The pointer is null, and only its deleter matters: when the last copy goes, it erases one
  // occurrence of the key.
  return std::shared_ptr<void>(nullptr, [out, held](void*) {
    std::lock_guard<std::mutex> guard(out->lock);
    auto it = out->keys.find(held);
    if (it != out->keys.end()) out->keys.erase(it);
  });
}

bool MemberRecords::isOut(const signin::Action& action, const std::string& key) const {
  if (action.folder().empty()) return false;
  auto& out = *unsettled().out;
  std::lock_guard<std::mutex> guard(out.lock);
  return out.keys.count(outKey(action.folder(), kind_, key)) > 0;
}

std::vector<std::string> MemberRecords::clearableIn(const std::string& folder) {
  const std::string path = base::files::join(folder, kFile);
  // Without the file there is nothing to keep, so the whole folder may go.
  if (!base::files::exists(path)) return {folder};
  const std::optional<std::string> text = base::files::readRegularFile(path);
  if (text) {
    const json doc = json::parse(*text, nullptr, false);
    // An empty object counts as no records. A file that holds records, or that does not read or
    // parse, protects the folder.
    if (doc.is_object() && doc.empty()) return {folder};
  }
  const std::string db = base::files::parentPath(path);
  std::vector<std::string> paths;
  for (const std::string& name : base::files::listDirectory(folder)) {
    if (base::files::isWorkingName(name)) continue;  // going already
    const std::string entry = base::files::join(folder, name);
    // Entries other than db go whole, while db is walked so that only the records file stays.
    // Example: a/, db/x.sqlite and db/unsettled.json yield a and db/x.sqlite.
    if (entry != db) {
      paths.push_back(entry);
      continue;
    }
    for (const std::string& inside : base::files::listDirectory(db))
      if (!base::files::isWorkingName(inside) && base::files::join(db, inside) != path)
        paths.push_back(base::files::join(db, inside));
  }
  return paths;
}
