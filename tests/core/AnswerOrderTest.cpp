// The order answers read off the main loop are handed back in: in the order
// they came within a lane (one stored name, the enrolments), as soon as they
// are read across lanes. Each read that must be "still being read" waits
// for the test to let it go, so nothing here depends on how fast a read is.

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>
#include <vector>

#include "core/net/AnswerOrder.h"
#include "tests/support/TestApp.h"

namespace {

using answerorder::lanesOf;

class AnswerOrderTest : public testsupport::TestAppTest {
 protected:
  // A read that goes on until let go, then answers its name.
  struct Held {
    std::promise<void> go;
    std::shared_future<void> gate = go.get_future().share();
    bool released = false;
    void release() {
      if (released) return;
      released = true;
      go.set_value();
    }
    ~Held() { release(); }
  };
  void read(const answerorder::Lanes& lanes, const std::string& name, Held* held = nullptr) {
    std::shared_future<void> gate = held ? held->gate : std::shared_future<void>{};
    answerorder::offMainLoop<std::string>(
        lanes,
        [name, gate] {
          if (gate.valid()) gate.wait();
          return name;
        },
        [this](std::string&& answered) { handedBack.push_back(answered); });
  }
  bool waitFor(size_t count) {
    return app().loop().runUntil([&] { return handedBack.size() >= count; }, 20.0);
  }
  std::vector<std::string> handedBack;
};

TEST_F(AnswerOrderTest, AnAnswerForAnotherNameIsHandedBackWhileALongOneIsStillBeingRead) {
  Held big;
  read(lanesOf("recommend.json"), "home page", &big);
  read(lanesOf("elective.json", true), "elect");
  read(lanesOf("course_channel_4.json"), "hot list");
  const bool passed = waitFor(2);
  // Read on two threads at once, the two come back in either order.
  std::vector<std::string> first = handedBack;
  std::sort(first.begin(), first.end());
  EXPECT_EQ(first, (std::vector<std::string>{"elect", "hot list"}))
      << "held behind an unrelated answer still being read";
  big.release();
  ASSERT_TRUE(passed && waitFor(3));
  EXPECT_EQ(handedBack.back(), "home page");
  EXPECT_EQ(answerorder::Turns::shared().pending(), 0u);
}

TEST_F(AnswerOrderTest, AnswersSharingALaneAreHandedBackInTheOrderTheyCame) {
  struct Case {
    const char* name;
    answerorder::Lanes first, second;
  };
  const std::vector<Case> cases = {
      {"one stored name", lanesOf("list.json"), lanesOf("list.json")},
      {"an enrolment list, then an elect", lanesOf("user_course_elective.json", true), lanesOf("elective.json", true)},
      {"all enrolments, then an unelect", lanesOf("user_course_all.json", true), lanesOf("unelective.json", true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    handedBack.clear();
    Held first;
    read(c.first, "first", &first);
    read(c.second, "second");
    // The second is read and back on the main loop: it waits there.
    ASSERT_TRUE(app().loop().runUntil([] { return answerorder::Turns::shared().waiting() == 1; }, 20.0));
    EXPECT_TRUE(handedBack.empty()) << "handed back before the answer that came first";
    first.release();
    ASSERT_TRUE(waitFor(2));
    EXPECT_EQ(handedBack, (std::vector<std::string>{"first", "second"}));
  }
}

// An answer in two lanes waits for the ones ahead of it in each; the ones
// behind it in either lane follow it, earliest first.
TEST_F(AnswerOrderTest, AnAnswerInTwoLanesWaitsForBothAndThoseBehindItFollow) {
  Held list, elect;
  read(lanesOf("user_course_elective.json", true), "list", &list);
  read(lanesOf("elective.json", true), "elect", &elect);
  read(lanesOf("elective.json"), "elect's name again");
  read(lanesOf("user_course_compulsory.json", true), "other list");
  read(lanesOf("recommend.json"), "home page");
  ASSERT_TRUE(app().loop().runUntil(
      [&] { return handedBack.size() == 1 && answerorder::Turns::shared().waiting() == 2; }, 20.0));
  EXPECT_EQ(handedBack, (std::vector<std::string>{"home page"}));
  elect.release();
  list.release();
  ASSERT_TRUE(waitFor(5));
  EXPECT_EQ(handedBack, (std::vector<std::string>{"home page", "list", "elect", "elect's name again", "other list"}));
  EXPECT_EQ(answerorder::Turns::shared().pending(), 0u);
}

}  // namespace
