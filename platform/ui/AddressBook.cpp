/*
 * Simulates the address book behind one mutex. requestAccess settles the status once from
 * grantsAccess and counts each such question. addRecord collects people as pending only while
 * Authorized, and save moves them into the saved list unless a one-shot failure is armed.
 */
#include "platform/ui/AddressBook.h"

#include "platform/base/AppContext.h"
#include "platform/base/Dispatch.h"

namespace ui {

AddressBook& AddressBook::shared() { return base::AppContext::current().single<AddressBook>(); }

AddressBookAuthorization AddressBook::authorizationStatus() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return status_;
}

void AddressBook::setAuthorizationStatus(AddressBookAuthorization status) {
  std::lock_guard<std::mutex> lock(mutex_);
  status_ = status;
}

void AddressBook::requestAccess(std::function<void(bool, std::optional<std::string>)> completion) {
  bool granted;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only an undetermined status is asked; Restricted, Denied or an earlier answer is reported
    // unchanged and not counted.
    if (status_ == AddressBookAuthorization::NotDetermined) {
      ++questions_;
      status_ = grantsAccess ? AddressBookAuthorization::Authorized : AddressBookAuthorization::Denied;
    }
    granted = status_ == AddressBookAuthorization::Authorized;
  }
  if (!completion) return;
  // The answer is computed under the lock but delivered on a global queue without it, so the
  // completion may call back into the address book.
  dispatch::global([completion, granted] {
    completion(granted, granted ? std::nullopt : std::optional<std::string>("access to the address book was refused"));
  });
}

uint64_t AddressBook::accessQuestions() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return questions_;
}

bool AddressBook::addRecord(const AddressBookPerson& person) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (status_ != AddressBookAuthorization::Authorized) return false;
  pending_.push_back(person);
  return true;
}

bool AddressBook::save() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (status_ != AddressBookAuthorization::Authorized) return false;
  // The armed failure is used up by this one save, and the pending people stay for the next one.
  if (failNextSave) {
    failNextSave = false;
    return false;
  }
  for (auto& p : pending_) saved_.push_back(std::move(p));
  pending_.clear();
  return true;
}

bool AddressBook::hasUnsavedChanges() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !pending_.empty();
}

std::vector<AddressBookPerson> AddressBook::people() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return saved_;
}

}  // namespace ui
