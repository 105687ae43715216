#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/DataProtection.h"

namespace {

namespace fs = std::filesystem;

// Each test gets its own $XDG_DATA_HOME and a session bus address where nothing listens, so the
// key goes to the key file.
class DataProtectionKeyFile : public testing::Test {
 protected:
  void SetUp() override {
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tollmere-test-bus", 1);
    std::string pattern = (fs::temp_directory_path() / "tollmere-dp-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    useDataHome("user");
  }
  void TearDown() override { fs::remove_all(root_); }

  void useDataHome(const std::string& name) {
    dataHome_ = root_ / name / "share";
    setenv("XDG_DATA_HOME", dataHome_.c_str(), 1);
  }
  fs::path keyFile() const { return dataHome_ / "tollmere" / "key"; }

  fs::path root_;
  fs::path dataHome_;
};

TEST_F(DataProtectionKeyFile, RoundTripsThroughAPrivateKeyFile) {
  const std::string plains[] = {"", "secret", "a&b c#d=e", "パスワード", std::string(300, 'x'),
                                " padded ", "line\r\nbreak"};
  auto protection = createDataProtection();
  for (const std::string& plain : plains) {
    SCOPED_TRACE(plain);
    const std::string stored = protection->protect(plain);
    EXPECT_TRUE(protection->isProtected(stored));
    for (char c : stored) EXPECT_TRUE(c > 0x20 && c < 0x7F) << stored;
    if (plain.size() > 3) {
      EXPECT_EQ(stored.find(plain), std::string::npos);
    }
    EXPECT_NE(protection->protect(plain), stored);  // a fresh nonce every time
    // A later run reads the same key from the file.
    EXPECT_EQ(createDataProtection()->unprotect(stored), plain);
  }
  struct stat info {};
  ASSERT_EQ(stat(keyFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  ASSERT_EQ(stat(keyFile().parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
}

TEST_F(DataProtectionKeyFile, AnotherUsersKeyCannotUnprotect) {
  const std::string stored = createDataProtection()->protect("secret");
  useDataHome("other");
  auto other = createDataProtection();
  other->protect("theirs");  // the other account has a key of its own
  EXPECT_THROW(other->unprotect(stored), DataProtectionError);
}

TEST_F(DataProtectionKeyFile, DamagedOrPlainTextsAreRefused) {
  auto protection = createDataProtection();
  const std::string stored = protection->protect("secret");
  std::string flipped = stored;
  flipped[flipped.size() - 3] = flipped[flipped.size() - 3] == 'A' ? 'B' : 'A';
  const std::string texts[] = {
      "secret", "", "tollmere-sealed-v1:", "tollmere-sealed-v1:not base64!",
      "tollmere-sealed-v1:AAAA", stored.substr(0, stored.size() - 4), flipped, stored + "\r\n",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    EXPECT_THROW(protection->unprotect(text), DataProtectionError);
  }
  EXPECT_FALSE(protection->isProtected("secret"));
}

TEST_F(DataProtectionKeyFile, ADamagedKeyFileIsAFailure) {
  fs::create_directories(keyFile().parent_path());
  std::ofstream(keyFile()) << "too short\n";
  EXPECT_THROW(createDataProtection()->protect("secret"), DataProtectionError);
}

}  // namespace
