#pragma once
// Small persistent key-value settings of the user, after the platform's user
// defaults. Values are booleans, integers, doubles, texts, dictionaries and
// arrays (dictionaries and arrays as JSON values). Absence is told apart from
// a stored false, 0 or empty text.
//
// Kept in one JSON file (under the home's Library/ folder) with owner-only
// permissions. Changes are written out by synchronize(), and also when the
// object is destroyed; a new object on the same file reads them back.
// Thread-safe.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace base {

class UserDefaults {
 public:
  explicit UserDefaults(std::string filePath);
  ~UserDefaults();
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  // The defaults of the current application context.
  static UserDefaults& standard();

  bool has(const std::string& key) const;
  void remove(const std::string& key);

  // Absent gives nullopt. A value of another type converts as the platform
  // did: numbers to bool (non-zero) and back, texts to numbers by their
  // leading digits ("12abc" is 12), numbers to texts.
  std::optional<bool> getBool(const std::string& key) const;
  std::optional<int64_t> getInteger(const std::string& key) const;
  std::optional<double> getDouble(const std::string& key) const;
  std::optional<std::string> getString(const std::string& key) const;
  // Dictionaries and arrays, or any stored value: false when absent.
  bool getValue(const std::string& key, nlohmann::json& out) const;

  // The platform's shapes: false, 0, 0.0 when absent.
  bool boolForKey(const std::string& key) const { return getBool(key).value_or(false); }
  int64_t integerForKey(const std::string& key) const { return getInteger(key).value_or(0); }
  double doubleForKey(const std::string& key) const { return getDouble(key).value_or(0.0); }

  void setBool(const std::string& key, bool value);
  void setInteger(const std::string& key, int64_t value);
  void setDouble(const std::string& key, double value);
  void setString(const std::string& key, const std::string& value);
  void setValue(const std::string& key, const nlohmann::json& value);

  std::vector<std::string> keys() const;

  // Writes every value to the file now (atomically, mode 0600). False when
  // the write failed (errno telling why).
  bool synchronize();
  // Sets every key of `changes` (an object; a null value removes its key)
  // and writes the file at once, as one change: when the write fails, the
  // keys hold what they held before, here as in the file, and the answer
  // is false (errno telling why). A value that cannot be stored fails it
  // whole, with nothing changed.
  bool setAndSynchronize(const nlohmann::json& changes);

  const std::string& filePath() const { return path_; }

 private:
  struct Store;
  // synchronize() with the lock held.
  bool writeLocked();
  std::string path_;
  mutable std::mutex mutex_;
  Store* store_;
  bool dirty_ = false;
};

}  // namespace base
