// Scenes and nibs of the courses screens.
#include <memory>

#include "courses/ChapterCell.h"
#include "courses/ChapterView.h"
#include "courses/AllCourseViewController.h"
#include "courses/ChapterViewController.h"
#include "courses/CourseDetailViewController.h"
#include "courses/CourseListCell.h"
#include "courses/CourseListViewController.h"
#include "courses/EvaluationViewController.h"
#include "courses/ExaminationCenterController.h"
#include "courses/FinishedCourseCell.h"
#include "courses/FinishedCourseViewController.h"
#include "courses/GuidanceCell.h"
#include "courses/GuidanceViewController.h"
#include "courses/MyHeadView.h"
#include "courses/NoteViewController.h"
#include "courses/RecommendViewController.h"
#include "courses/SearchViewController.h"
#include "courses/TeacherViewController.h"
#include "shell/NavigationViewController.h"
#include "platform/ui/Nib.h"
#include "platform/ui/Storyboard.h"
#include "resources/Scenes.h"

namespace resources {

// Registers the course screens and their cells' nibs under "Main". Three of these names
// ("RecommendViewController", "AllCourseViewController", "ExaminationCenterController") are tab
// roots in the shell's kTabs. The tab container resolves them when it is instantiated, not when it
// is registered. That is why registerShellScenes can run before this function.
void registerCoursesScenes() {
  // The literal must match kTabs in ShellScenes.cpp exactly, or the first tab falls back to a
  // placeholder.
  ui::Storyboard::registerScene("Main", "RecommendViewController",
                                [] { return std::make_shared<RecommendViewController>(); });
  // Nib factories here ignore the owner and return one new view per load, under the name the view
  // class declares.
  ui::Nib::registerNib(MyHeadView::kIdentifier,
                       [](ui::Responder*) { return ui::Nib::Objects{std::make_shared<MyHeadView>()}; });
  ui::Storyboard::registerScene("Main", "CourseDetailViewController",
                                [] { return std::make_shared<CourseDetailViewController>(); });
  ui::Storyboard::registerScene("Main", "ChapterViewController",
                                [] { return std::make_shared<ChapterViewController>(); });
  ui::Nib::registerNib(ChapterCell::kNibName,
                       [](ui::Responder*) { return ui::Nib::Objects{std::make_shared<ChapterCell>()}; });
  ui::Nib::registerNib(ChapterView::kNibName,
                       [](ui::Responder*) { return ui::Nib::Objects{std::make_shared<ChapterView>()}; });
  ui::Storyboard::registerScene("Main", "EvaluationViewController",
                                [] { return std::make_shared<EvaluationViewController>(); });
  ui::Storyboard::registerScene("Main", "NoteViewController", [] { return std::make_shared<NoteViewController>(); });
  ui::Storyboard::registerScene("Main", "FinishedCourseViewController",
                                [] { return std::make_shared<FinishedCourseViewController>(); });
  // FinishedCourseCell registers its own nib; so do CourseListCell and GuidanceCell below.
  FinishedCourseCell::registerNib();
  ui::Storyboard::registerScene("Main", "ExaminationCenterController",
                                [] { return std::make_shared<ExaminationCenterController>(); });
  ui::Storyboard::registerScene("Main", "TeacherViewController", [] { return std::make_shared<TeacherViewController>(); });
  ui::Storyboard::registerScene("Main", "AllCourseViewController",
                                [] { return std::make_shared<AllCourseViewController>(); });
  ui::Storyboard::registerScene("Main", "CourseListViewController",
                                [] { return std::make_shared<CourseListViewController>(); });
  CourseListCell::registerNib();
  // The search scene comes wrapped in its own navigation stack. The lambda resolves
  // "SearchViewController" by name each time it runs. Because of this, the registration two lines
  // down may come after this one: by the time anyone instantiates "SearchViewNavi", it has already
  // been done.
  ui::Storyboard::registerScene("Main", "SearchViewNavi", [] {
    auto board = ui::Storyboard::named("Main");
    return std::make_shared<NavigationViewController>(board->instantiate("SearchViewController"));
  });
  // Instantiating this name directly gives the bare controller without the navigation stack that
  // "SearchViewNavi" adds.
  ui::Storyboard::registerScene("Main", "SearchViewController", [] { return std::make_shared<SearchViewController>(); });
  ui::Storyboard::registerScene("Main", "GuidanceViewController",
                                [] { return std::make_shared<GuidanceViewController>(); });
  GuidanceCell::registerNib();
}

}  // namespace resources
