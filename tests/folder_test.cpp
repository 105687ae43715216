#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/Exception.h"
#include "platform/Folder.h"

namespace {

namespace fs = std::filesystem;

class RealFolder : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tollmere-folder-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
};

TEST_F(RealFolder, ReplaceMakesTheFolderAndLeavesOnlyTheFile) {
  auto folder = openFolder((root_ / "a" / "b").string());
  EXPECT_EQ(folder->read("x"), std::nullopt);
  folder->replace("x", std::string("one\0two", 7));
  folder->replace("x", "new");
  EXPECT_EQ(folder->read("x"), "new");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(root_ / "a" / "b")) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"x"});
  EXPECT_EQ(fs::status(root_ / "a" / "b" / "x").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(RealFolder, RenameAndRemove) {
  auto folder = openFolder(root_.string());
  folder->replace("x", "1");
  folder->replace("y", "2");
  folder->rename("x", "y");
  EXPECT_EQ(folder->read("x"), std::nullopt);
  EXPECT_EQ(folder->read("y"), "1");
  folder->remove("y");
  folder->remove("y");  // absent: nothing
  EXPECT_EQ(folder->read("y"), std::nullopt);
  EXPECT_THROW(folder->rename("absent", "z"), Exception);
}

TEST_F(RealFolder, FailuresAreErrorsAndKeepTheOldFile) {
  std::ofstream(root_ / "plain") << "not a folder";
  auto inside = openFolder((root_ / "plain" / "sub").string());
  EXPECT_THROW(inside->replace("x", "1"), Exception);
  EXPECT_THROW(inside->tryLock("lock"), Exception);
  EXPECT_THROW(inside->read("x"), Exception);

  auto folder = openFolder(root_.string());
  folder->replace("x", "old");
  fs::create_directory(root_ / "dir");
  EXPECT_THROW(folder->replace("dir", "1"), Exception);  // a folder is not replaced by a file
  EXPECT_EQ(folder->read("x"), "old");
}

TEST_F(RealFolder, LockIsHeldUntilItsHolderGoes) {
  auto first = openFolder(root_.string());
  auto second = openFolder(root_.string());
  ASSERT_TRUE(first->tryLock("lock"));
  EXPECT_TRUE(first->tryLock("lock"));
  EXPECT_FALSE(second->tryLock("lock"));
  EXPECT_TRUE(second->tryLock("other"));

  // Another process sees it taken.
  const pid_t child = fork();
  if (child == 0) _exit(openFolder(root_.string())->tryLock("lock") ? 1 : 0);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  first.reset();
  EXPECT_TRUE(second->tryLock("lock"));
}

TEST(StateFolderPath, FollowsXdgStateHome) {
  const struct {
    const char* state;
    const char* home;
    const char* expected;
  } cases[] = {
      {"/s", "/h", "/s/tollmere"},
      {nullptr, "/h", "/h/.local/state/tollmere"},
      {"relative", "/h", "/h/.local/state/tollmere"},
      {"", "/h", "/h/.local/state/tollmere"},
  };
  for (const auto& c : cases) {
    if (c.state) {
      setenv("XDG_STATE_HOME", c.state, 1);
    } else {
      unsetenv("XDG_STATE_HOME");
    }
    setenv("HOME", c.home, 1);
    EXPECT_EQ(stateFolderPath(), c.expected) << (c.state ? c.state : "(unset)");
  }
}

TEST(CacheFolderPath, FollowsXdgCacheHomeWhenAbsolute) {
  const struct {
    const char* cache;
    const char* expected;
  } cases[] = {
      {"/c", "/c/tollmere"},
      {nullptr, "/h/.cache/tollmere"},
      {"relative", "/h/.cache/tollmere"},
  };
  setenv("HOME", "/h", 1);
  for (const auto& c : cases) {
    if (c.cache) {
      setenv("XDG_CACHE_HOME", c.cache, 1);
    } else {
      unsetenv("XDG_CACHE_HOME");
    }
    EXPECT_EQ(cacheFolderPath(), c.expected) << (c.cache ? c.cache : "(unset)");
  }
}

}  // namespace
