/*
 * Demo screens that the UI tests drive. The sign-in form stays put with a message when the
 * password is empty; otherwise it pushes a new list screen onto its navigation controller. The
 * list screen is its table's data source and delegate. It builds the table when its view loads,
 * makes cells through a factory that counts them, and records selections, deletions and alert
 * answers in events. Answering its Clear alert with Remove empties every section.
 */
#pragma once
// Small demo screens used by the toolkit tests (not part of the client): a
// sign-in form that pushes a list; the list has sections, reused cells,
// swipe-to-delete, pull-to-refresh and an alert.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace uitest {

class DemoListScreen : public ui::ViewController,
                       public ui::TableViewDataSource,
                       public ui::TableViewDelegate,
                       public ui::AlertViewDelegate {
 public:
  // titleForHeaderInSection indexes sectionTitles by section number, so it needs at least as many
  // entries as sections has.
  std::vector<std::vector<std::string>> sections{{"Apple", "Banana", "Cherry"}, {"Dates", "Elder"}};
  std::vector<std::string> sectionTitles{"Fruit", "More"};
  std::shared_ptr<ui::TableView> table;
  // Counts calls of the registered cell factory, so tests can tell newly made cells from reused
  // ones.
  int cellsMade = 0;
  int refreshes = 0;
  std::vector<std::string> events;

  DemoListScreen() { setTitle("List"); }

  void viewDidLoad() override {
    table = std::make_shared<ui::TableView>(view()->bounds());
    table->name = "list";
    table->dataSource = this;
    table->delegate = this;
    // The factory runs when a dequeue for "Row" finds no cell to reuse.
    table->registerCell("Row", [this] {
      ++cellsMade;
      return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Row");
    });
    // The refresh action counts itself and ends refreshing at once, so the header does not stay
    // refreshing.
    table->setRefreshHeader(ui::RefreshControl::header([this] {
      ++refreshes;
      table->refreshHeader()->endRefreshing();
    }));
    view()->addSubview(table);
    navigationItem().setRightBarButtonItem(ui::BarButtonItem::withTitle("Clear", ui::BarButtonItemStyle::Plain,
                                                                        [this](ui::BarButtonItem&) { askClear(); }));
  }

  void askClear() {
    // Cancel is button 0 and Remove is button 1, since alerts number the cancel button first.
    auto alert = ui::AlertView::make("Clear", "Remove every row?", this, "Cancel", {"Remove"});
    alert->tag = 7;
    alert->show();
  }

  void alertViewClickedButtonAtIndex(ui::AlertView& alert, int64_t index) override {
    events.push_back("alert " + std::to_string(alert.tag) + " button " + std::to_string(index));
    // Only Remove clears. Two empty sections are kept so their titles still apply, and reloadData
    // redraws with zero rows.
    if (index == 1) {
      sections = {{}, {}};
      table->reloadData();
    }
  }

  int64_t numberOfSections(ui::TableView&) override { return static_cast<int64_t>(sections.size()); }
  int64_t numberOfRowsInSection(ui::TableView&, int64_t s) override {
    return static_cast<int64_t>(sections[static_cast<size_t>(s)].size());
  }
  std::optional<std::string> titleForHeaderInSection(ui::TableView&, int64_t s) override {
    return sectionTitles[static_cast<size_t>(s)];
  }
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& t, const ui::IndexPath& ip) override {
    // Uses the index-path form of dequeue; the factory registered when the view loaded supplies
    // the cells that can't be reused, as cellsMade counts.
    auto cell = t.dequeueReusableCell("Row", ip);
    cell->textLabel()->setText(sections[static_cast<size_t>(ip.section)][static_cast<size_t>(ip.row)]);
    return cell;
  }
  // Only rows of section 0 can be swiped away; section 1 refuses.
  bool canEditRowAtIndexPath(ui::TableView&, const ui::IndexPath& ip) override { return ip.section == 0; }
  // The event takes the row's text before it is erased. The model row goes before deleteRows, so
  // the table's next count is already one less.
  void commitEditingStyle(ui::TableView& t, ui::TableViewCellEditingStyle, const ui::IndexPath& ip) override {
    auto& rows = sections[static_cast<size_t>(ip.section)];
    events.push_back("delete " + rows[static_cast<size_t>(ip.row)]);
    rows.erase(rows.begin() + ip.row);
    t.deleteRows({ip}, ui::TableViewRowAnimation::Automatic);
  }
  void didSelectRowAtIndexPath(ui::TableView& t, const ui::IndexPath& ip) override {
    events.push_back("select " + ip.toString());
  }
  void didDeselectRowAtIndexPath(ui::TableView&, const ui::IndexPath& ip) override {
    events.push_back("deselect " + ip.toString());
  }
};

class DemoLoginScreen : public ui::ViewController, public ui::TextFieldDelegate {
 public:
  std::shared_ptr<ui::TextField> userName;
  std::shared_ptr<ui::TextField> password;
  std::shared_ptr<ui::Label> message;

  DemoLoginScreen() { setTitle("Sign in"); }

  void viewDidLoad() override {
    auto v = view();
    auto label = std::make_shared<ui::Label>(ui::Rect{20, 80, 280, 20});
    label->setText("Name");
    v->addSubview(label);
    userName = std::make_shared<ui::TextField>(ui::Rect{20, 100, 280, 30});
    userName->name = "userName";
    userName->placeholder = "your name";
    // Only the user name field has this screen as its delegate; the password field has none.
    userName->delegate = this;
    v->addSubview(userName);
    password = std::make_shared<ui::TextField>(ui::Rect{20, 140, 280, 30});
    password->name = "password";
    password->secureTextEntry = true;
    v->addSubview(password);
    auto button = ui::Button::make(ui::ButtonType::System, {20, 180, 280, 40});
    button->setTitle("Sign in");
    // A TouchUpInside on the button runs signIn.
    button->addTarget(ui::TouchUpInside, [this](ui::Control&) { signIn(); });
    v->addSubview(button);
    message = std::make_shared<ui::Label>(ui::Rect{20, 230, 280, 20});
    v->addSubview(message);
  }

  // Only the password is checked for being empty; the user name is not checked.
  void signIn() {
    if (password->text().empty()) {
      message->setText("Password missing");
      return;
    }
    // Each successful sign-in pushes a new list screen with the default rows, animated.
    navigationController()->pushViewController(std::make_shared<DemoListScreen>(), true);
  }

  bool textFieldShouldReturn(ui::TextField& field) override {
    // Return in the user name moves the focus to the password; true is returned for either field.
    if (&field == userName.get()) password->becomeFirstResponder();
    return true;
  }
};

// Registers storyboard "Demo": initial scene "Start" (the sign-in form in a
// navigation container).
void registerDemoStoryboard();

}  // namespace uitest
