// A bar button item that changes what it shows (title, enabled) after its
// bar has made its button: the button a tap finds is the one on screen, on
// a navigation bar and on a toolbar alike.
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Toolbar.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace uitest {
namespace {

class BarButtonItemTest : public UiTest {};

TEST_F(BarButtonItemTest, AChangedItemIsTappedAsItShowsOnEitherBar) {
  auto screen = std::make_shared<ui::ViewController>();
  screen->setTitle("List");
  auto nav = std::make_shared<ui::NavigationController>(screen);
  auto window = show(nav);
  auto toolbar = std::make_shared<ui::Toolbar>(ui::Rect{0, 400, 320, 44});
  screen->view()->addSubview(toolbar);

  struct Case {
    const char* bar;
    std::function<void(std::shared_ptr<ui::BarButtonItem>)> place;
  };
  const Case cases[] = {
      {"navigation bar", [&](auto item) { screen->navigationItem().setRightBarButtonItem(item); }},
      {"toolbar", [&](auto item) { toolbar->setItems({item}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bar);
    std::vector<std::string> tapped;
    auto item = ui::BarButtonItem::withTitle("Edit", ui::BarButtonItemStyle::Plain,
                                             [&](ui::BarButtonItem& i) { tapped.push_back(i.title()); });
    c.place(item);
    ui::Automation ui;
    ASSERT_TRUE(ui.tap("Edit")) << ui.lastError();

    item->setTitle("Done");
    EXPECT_NE(ui.describe().find("Done"), std::string::npos) << ui.describe();
    EXPECT_FALSE(ui.tap("Edit")) << "the old title is no longer on screen";
    ASSERT_TRUE(ui.tap("Done")) << ui.lastError();
    EXPECT_EQ(tapped, (std::vector<std::string>{"Edit", "Done"}));

    item->setEnabled(false);
    EXPECT_FALSE(ui.tap("Done"));
    EXPECT_NE(ui.lastError().find("disabled"), std::string::npos) << ui.lastError();
    EXPECT_EQ(tapped.size(), 2u);
  }
}

}  // namespace
}  // namespace uitest
