#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/ReportSettings.h"
#include "platform/DataProtection.h"

namespace {

namespace fs = std::filesystem;

constexpr char kMark[] = "tollmere-sealed-v1:";

// The real protection with its key in a key file of a per-test $XDG_DATA_HOME (no session bus).
class ReportSettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tollmere-test-bus", 1);
    std::string pattern = (fs::temp_directory_path() / "tollmere-settings-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    setenv("XDG_DATA_HOME", (folder_ / "share").c_str(), 1);
    path_ = (folder_ / kSettingsFileName).string();
    protection_ = createDataProtection();
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string contents() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  void writeFile(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }

  // The stored Password value of the file as it is on disk.
  std::string storedPassword() const {
    const std::string text = contents();
    const size_t start = text.find("Password=") + 9;
    return text.substr(start, text.find("\r\n", start) - start);
  }

  fs::path folder_;
  std::string path_;
  std::unique_ptr<DataProtection> protection_;
};

TEST_F(ReportSettingsTest, FirstRunWritesTheSectionWithTheProtectedPassword) {
  const ReportSettings empty = readReportSettings(path_, *protection_);
  EXPECT_EQ(empty.url, "");
  EXPECT_EQ(empty.password, "");

  writeReportSettings(path_, {"http://radio.example/now.php", "s3cret&pass"}, *protection_);
  const std::string stored = storedPassword();
  EXPECT_EQ(contents(), "[Report]\r\nURL=http://radio.example/now.php\r\nPassword=" + stored + "\r\n\r\n");
  EXPECT_TRUE(stored.starts_with(kMark)) << stored;
  EXPECT_EQ(contents().find("s3cret"), std::string::npos);
  struct stat info {};
  stat(path_.c_str(), &info);
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  // The next run, with a fresh protection object, reads both back.
  const ReportSettings next = readReportSettings(path_, *createDataProtection());
  EXPECT_EQ(next.url, "http://radio.example/now.php");
  EXPECT_EQ(next.password, "s3cret&pass");
}

TEST_F(ReportSettingsTest, APlainPasswordIsReadAndRewrittenProtected) {
  // Written by hand or without protection, in Shift-JIS: "パス" is 83 70 83 58.
  writeFile("[report]\r\nurl = http://radio/x \r\npassword= \x83p\x83X word \r\n");
  const ReportSettings read = readReportSettings(path_, *protection_);
  EXPECT_EQ(read.url, "http://radio/x");
  EXPECT_EQ(read.password, "パス word");

  writeReportSettings(path_, read, *protection_);
  EXPECT_TRUE(storedPassword().starts_with(kMark));
  EXPECT_EQ(contents().find("\x83p\x83X"), std::string::npos);
  EXPECT_EQ(contents().rfind("[report]\r\nURL=http://radio/x\r\nPassword=", 0), 0u);
  EXPECT_EQ(readReportSettings(path_, *protection_).password, "パス word");
}

TEST_F(ReportSettingsTest, TheUrlIsStoredInShiftJis) {
  writeReportSettings(path_, {"http://radio/曲目?a=b", ""}, *protection_);
  EXPECT_EQ(contents(), "[Report]\r\nURL=http://radio/\x8B\xC8\x96\xDA?a=b\r\nPassword=\r\n\r\n");
  const ReportSettings read = readReportSettings(path_, *protection_);
  EXPECT_EQ(read.url, "http://radio/曲目?a=b");
  EXPECT_EQ(read.password, "");
}

TEST_F(ReportSettingsTest, APasswordOfAnotherAccountLeavesTheFieldEmpty) {
  writeReportSettings(path_, {"http://radio/", "secret"}, *protection_);
  setenv("XDG_DATA_HOME", (folder_ / "other-user").c_str(), 1);
  const ReportSettings read = readReportSettings(path_, *createDataProtection());
  EXPECT_EQ(read.url, "http://radio/");
  EXPECT_EQ(read.password, "");
}

TEST_F(ReportSettingsTest, OtherSectionsSurviveAndTheLastReportSectionIsUsed) {
  writeFile("; kept by nobody\r\n[Report]\r\nURL=first\r\n[Station]\r\nName=FM\r\nId=7\r\n"
            "[Report]\r\nURL=second\r\nPassword=old\r\n");
  EXPECT_EQ(readReportSettings(path_, *protection_).url, "second");
  writeReportSettings(path_, {"third", "new"}, *protection_);
  EXPECT_EQ(contents(), "[Report]\r\nURL=first\r\n\r\n[Station]\r\nName=FM\r\nId=7\r\n\r\n"
                        "[Report]\r\nURL=third\r\nPassword=" + storedPassword() + "\r\n\r\n");
}

TEST_F(ReportSettingsTest, AProtectionFailureLeavesTheFileUnchanged) {
  writeFile("[Report]\r\nURL=old\r\n");
  const fs::path keyFile = folder_ / "share" / "tollmere" / "key";
  fs::create_directories(keyFile.parent_path());
  std::ofstream(keyFile) << "damaged\n";
  EXPECT_THROW(writeReportSettings(path_, {"new", "secret"}, *protection_), Exception);
  EXPECT_EQ(contents(), "[Report]\r\nURL=old\r\n");
}

}  // namespace
