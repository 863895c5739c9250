#pragma once
// The micro-course subjects (made in code by the home page): the subject
// list of the server's micro-course selection, each opening its course list.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "courses/CourseListViewController.h"
#include "shell/BaseViewController.h"

class SubjectViewController : public BaseViewController, public CourseListViewControllerDelegate {
 public:
  static constexpr const char* kTitle = "干部教育培训微课程";

  SubjectViewController();
  ~SubjectViewController() override;

  std::shared_ptr<CourseListViewController> courseListViewController;
  std::vector<nlohmann::json> dataArray;

  void viewDidLoad() override;
  void loadMainView();
  // The micro-course subjects ("micro_course.json"), unfiltered.
  void loadJsonData();
  void selectSubject(int64_t subjectID) override;
  void goBack();
};
