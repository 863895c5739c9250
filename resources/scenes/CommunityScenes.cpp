// Scenes and nibs of the community screens.
#include <memory>

#include "community/ChatViewController.h"
#include "community/DetailViewController.h"
#include "community/FeedbackViewController.h"
#include "community/ForumContentViewController.h"
#include "community/ForumViewCell.h"
#include "community/ForumViewController.h"
#include "community/MessageListViewController.h"
#include "community/MyStudyClassViewController.h"
#include "community/NewsViewController.h"
#include "community/PersonnelListViewController.h"
#include "community/PhotoDetailViewController.h"
#include "community/PhotoListViewController.h"
#include "community/PublishViewController.h"
#include "community/StudyCenterController.h"
#include "community/StudyClassCell.h"
#include "community/StudyClassController.h"
#include "community/StudyFileViewController.h"
#include "community/TopicsViewController.h"
#include "community/UrgentNoticeCell.h"
#include "platform/ui/Nib.h"
#include "platform/ui/Storyboard.h"
#include "resources/Scenes.h"

namespace resources {

// Registers each community screen under storyboard "Main": most under the identifier their class
// declares (kSceneIdentifier), a few under literal names. Each factory builds a new controller
// every time it is called, so two instances of one screen share nothing.
void registerCommunityScenes() {
  // The identifier is a literal, not the class's constant. The shell's tab container looks up this
  // exact name (kTabs in ShellScenes.cpp); if the two differ, that tab shows a placeholder instead
  // of this screen.
  ui::Storyboard::registerScene("Main", "StudyClassController",
                                [] { return std::make_shared<StudyClassController>(); });
  ui::Storyboard::registerScene("Main", MyStudyClassViewController::kSceneIdentifier,
                                [] { return std::make_shared<MyStudyClassViewController>(); });
  // The cell registers its own nib; the nib's name and factory live in StudyClassCell, not here.
  StudyClassCell::registerNib();
  ui::Storyboard::registerScene("Main", PersonnelListViewController::kSceneIdentifier,
                                [] { return std::make_shared<PersonnelListViewController>(); });
  ui::Storyboard::registerScene("Main", DetailViewController::kSceneIdentifier,
                                [] { return std::make_shared<DetailViewController>(); });
  ui::Storyboard::registerScene("Main", MessageListViewController::kSceneIdentifier,
                                [] { return std::make_shared<MessageListViewController>(); });
  ui::Storyboard::registerScene("Main", FeedbackViewController::kSceneIdentifier,
                                [] { return std::make_shared<FeedbackViewController>(); });
  // Unlike the other literal identifiers in this function, this one is not the class name, so
  // callers must ask for "NewsView".
  ui::Storyboard::registerScene("Main", "NewsView", [] { return std::make_shared<NewsViewController>(); });
  ui::Storyboard::registerScene("Main", ChatViewController::kSceneIdentifier,
                                [] { return std::make_shared<ChatViewController>(); });
  ui::Storyboard::registerScene("Main", PhotoListViewController::kSceneIdentifier,
                                [] { return std::make_shared<PhotoListViewController>(); });
  ui::Storyboard::registerScene("Main", PhotoDetailViewController::kSceneIdentifier,
                                [] { return std::make_shared<PhotoDetailViewController>(); });
  // Also named in the shell's kTabs; the same rule as for "StudyClassController" applies.
  ui::Storyboard::registerScene("Main", "StudyCenterController",
                                [] { return std::make_shared<StudyCenterController>(); });
  ui::Storyboard::registerScene("Main", "StudyFileViewController",
                                [] { return std::make_shared<StudyFileViewController>(); });
  ui::Storyboard::registerScene("Main", TopicsViewController::kSceneIdentifier,
                                [] { return std::make_shared<TopicsViewController>(); });
  ui::Storyboard::registerScene("Main", ForumContentViewController::kSceneIdentifier,
                                [] { return std::make_shared<ForumContentViewController>(); });
  ui::Storyboard::registerScene("Main", ForumViewController::kSceneIdentifier,
                                [] { return std::make_shared<ForumViewController>(); });
  ui::Storyboard::registerScene("Main", PublishViewController::kSceneIdentifier,
                                [] { return std::make_shared<PublishViewController>(); });
  // ForumViewCell registers its nib itself, as StudyClassCell does.
  ForumViewCell::registerNib();
  // The factory ignores the owner it is given and returns a single object, a new UrgentNoticeCell
  // on each load.
  ui::Nib::registerNib("UrgentNoticeCell",
                       [](ui::Responder*) { return ui::Nib::Objects{std::make_shared<UrgentNoticeCell>()}; });
}

}  // namespace resources
