// Loadable modules: one that is not there is an error that names it, every
// time it is asked for, and never a crash.

#include <gtest/gtest.h>

#include "platform/base/Modules.h"

TEST(ModulesTest, AMissingModuleAnswersWhyEachTime) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::string error;
    EXPECT_EQ(base::modules::symbol("orvane_no_such_module", "entry", &error), nullptr);
    EXPECT_NE(error.find("liborvane_no_such_module.so"), std::string::npos) << error;
  }
  EXPECT_EQ(base::modules::symbol("orvane_no_such_module", "entry"), nullptr);
}
