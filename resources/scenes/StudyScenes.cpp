// Scenes and nibs of the study screens.
#include <memory>

#include "platform/ui/Nib.h"
#include "platform/ui/Storyboard.h"
#include "resources/Scenes.h"
#include "study/download/DownloadHeaderView.h"
#include "study/download/DownloadListCell.h"
#include "study/docs/DocViewController.h"
#include "study/docs/PPTViewController.h"
#include "study/download/DownloadViewController.h"
#include "study/player/SinglePlayerViewController.h"
#include "study/player/ThreeScreenPlayViewController.h"

namespace resources {

// Registers the study screens under "Main", each under its class's kSceneIdentifier, along with
// three nibs. Each factory builds a new object per call. Every nib factory ignores the owner
// responder and returns exactly one view.
void registerStudyScenes() {
  ui::Storyboard::registerScene("Main", DownloadViewController::kSceneIdentifier,
                                [] { return std::make_shared<DownloadViewController>(); });
  ui::Storyboard::registerScene("Main", DocViewController::kSceneIdentifier,
                                [] { return std::make_shared<DocViewController>(); });
  ui::Storyboard::registerScene("Main", PPTViewController::kSceneIdentifier,
                                [] { return std::make_shared<PPTViewController>(); });
  ui::Storyboard::registerScene("Main", ThreeScreenPlayViewController::kSceneIdentifier,
                                [] { return std::make_shared<ThreeScreenPlayViewController>(); });
  // Registered under the cell class's own identifier, so table code that loads the nib by that
  // constant finds it.
  ui::Nib::registerNib(DownloadListCell::kIdentifier,
                       [](ui::Responder*) { return ui::Nib::Objects{std::make_shared<DownloadListCell>()}; });
  ui::Storyboard::registerScene("Main", SinglePlayerViewController::kSceneIdentifier,
                                [] { return std::make_shared<SinglePlayerViewController>(); });
  // Unlike the other two nibs, this one is registered under a literal, so it must be loaded as
  // "ChapterListView" exactly.
  ui::Nib::registerNib("ChapterListView",
                       [](ui::Responder*) { return ui::Nib::Objects{std::make_shared<ChapterListView>()}; });
  ui::Nib::registerNib(DownloadHeaderView::kNibName,
                       [](ui::Responder*) { return ui::Nib::Objects{std::make_shared<DownloadHeaderView>()}; });
}

}  // namespace resources
