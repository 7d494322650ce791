// Output names are drawn again while anything has the name, even a link that leads nowhere.
#include <gtest/gtest.h>

#include <filesystem>

#include "Fixtures.h"
#include "OptionBuilder.h"

namespace fs = std::filesystem;

TEST(OutputNames, ALinkThatLeadsNowhereTakesTheName) {
  const std::string dir = fixtures::TempDir("names_");
  fs::create_symlink(dir + "/missing.mp4", dir + "/dangling.mp4");
  fs::create_symlink(dir, dir + "/folder_link");
  EXPECT_TRUE(queue::PathTaken(dir + "/dangling.mp4"));
  EXPECT_TRUE(queue::PathTaken(dir + "/folder_link"));
  EXPECT_TRUE(queue::PathTaken(dir));
  EXPECT_FALSE(queue::PathTaken(dir + "/free.mp4"));
}
