#pragma once
// The phone's address book: the application's access to it, new people and
// saving. Access is asked once; the answer arrives on another thread (as on
// the phone), granted unless tests say otherwise. Saving may be made to fail.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ui {

enum class AddressBookAuthorization { NotDetermined, Restricted, Denied, Authorized };

inline constexpr const char* kPhoneLabelMobile = "mobile";

struct AddressBookPerson {
  std::string firstName;
  std::string lastName;
  std::string nickname;
  std::string organization;
  std::vector<std::pair<std::string, std::string>> phones;  // label, number
};

class AddressBook {
 public:
  AddressBook() = default;
  static AddressBook& shared();

  AddressBookAuthorization authorizationStatus() const;
  void setAuthorizationStatus(AddressBookAuthorization status);
  // What a person answers when asked (tests).
  bool grantsAccess = true;
  // Asks for access when not yet determined; the completion runs on a
  // background thread with the answer (and an error text when refused).
  void requestAccess(std::function<void(bool granted, std::optional<std::string> error)> completion);
  // How often the person has been asked (a request while not determined).
  uint64_t accessQuestions() const;

  // Adds a person to the unsaved changes; false without access.
  bool addRecord(const AddressBookPerson& person);
  // Writes the changes; false (changes kept) when `failNextSave` is set or
  // there is no access.
  bool save();
  bool hasUnsavedChanges() const;
  bool failNextSave = false;
  // Saved people.
  std::vector<AddressBookPerson> people() const;

 private:
  mutable std::mutex mutex_;
  AddressBookAuthorization status_ = AddressBookAuthorization::NotDetermined;
  uint64_t questions_ = 0;
  std::vector<AddressBookPerson> pending_;
  std::vector<AddressBookPerson> saved_;
};

}  // namespace ui
