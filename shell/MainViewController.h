#pragma once
// The launcher, root screen of "MainNav": opens the signed-in user's
// database, shows a grid of nine items (the course part in its tab container,
// portal pages, the discussion topics, the help page and the sibling learning
// application), a line with the counts of mobile courses and of users
// online, and a pop-up of the unread urgent notices. It runs the version
// check on every "checkVer", and its back control is the logout.
//
// THREADS: main thread; both requests report there, and an answer that
// arrives after the launcher has gone off screen opens no pop-up.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "community/UrgentNoticePopListView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/CollectionView.h"
#include "shell/BaseViewController.h"

class UrgentNoticeEntity;

namespace ui {
class Label;
class PopoverView;
}  // namespace ui

class MainViewController : public BaseViewController,
                           public ui::CollectionViewDataSource,
                           public ui::CollectionViewDelegate,
                           public UrgentNoticePopListViewDelegate,
                           public ui::AlertViewDelegate {
 public:
  static constexpr const char* kCountsFormat = "移动课程数：%@　移动在线人数：%@";
  static constexpr const char* kInstallMessage = "请安装Wendoria软件";
  // An urgent notice without a number id has no page to open: it says
  // kCannotOpenText.

  // Outlets and state.
  std::shared_ptr<ui::CollectionView> _mainCollectionView;
  std::shared_ptr<ui::Label> peopleNumber;
  std::vector<std::string> _titleArray;
  std::vector<std::shared_ptr<UrgentNoticeEntity>> _listArray;
  std::shared_ptr<UrgentNoticePopListView> _urgentNoticePopListView;
  std::shared_ptr<ui::PopoverView> popover;
  bool isShow = false;

  // The portal's pages lie one level above the device interface: the base
  // address without its final path segment "/tm" (a "/tm" anywhere else
  // stays).
  static std::string portalAddress();
  // Pages on the portal's host that a setting may name elsewhere: the
  // setting's value, or (unset or empty) the portal address followed by the
  // page's path, so that the base address alone points everything at one
  // server.
  static constexpr const char* kHelpPath = "/mobile_help/index.html";
  static constexpr const char* kSiblingStorePath = "/app/sibling.html";
  static constexpr const char* kUpgradeManifestPath = "/app/manifest.plist";
  static std::string portalPage(const std::string& settingKey, const std::string& path);

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void loadUrgentNotice();
  void loadStudyCount();
  void checkVer();
  // The logout control.
  void goBack();

  // Grid.
  int64_t numberOfSections(ui::CollectionView& collectionView) override { return 1; }
  int64_t numberOfItemsInSection(ui::CollectionView& collectionView, int64_t section) override;
  std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                 const ui::IndexPath& indexPath) override;
  void didSelectItemAtIndexPath(ui::CollectionView& collectionView, const ui::IndexPath& indexPath) override;

  void groupClick(int64_t row) override;
  void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int64_t buttonIndex) override;

 private:
  // True when the news page is now on top of the stack.
  bool pushNews(const std::string& address, const std::string& title);
  void openSibling();
};
