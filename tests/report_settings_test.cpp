#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QLineEdit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/ReportPassword.h"
#include "app/ReportSettings.h"
#include "platform/DataProtection.h"
#include "tests/FakeDataProtection.h"
#include "tests/WaitFor.h"

namespace {

namespace fs = std::filesystem;

constexpr char kMark[] = "tollmere-sealed-v1:";

// The settings file in a temporary folder; the real protection with its key in a key file of a
// per-test $XDG_DATA_HOME (a session bus address where nothing listens).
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

  // What a run shows in the password field for the file's Password, once the key is there.
  QString shownPassword(DataProtection& protection) {
    QLineEdit field;
    ReportPassword password(field, protection, nullptr);
    password.load(readReportSettings(path_).password);
    protection.keyReady().waitForFinished();
    waitFor([] { return false; }, 0.2);
    return field.text();
  }

  // A run that shows the file's password, lets `edit` change the field, and writes it back.
  void run(const std::function<void(QLineEdit&)>& edit) {
    QLineEdit field;
    ReportPassword password(field, *protection_, nullptr);
    const ReportSettings read = readReportSettings(path_);
    password.load(read.password);
    protection_->keyReady().waitForFinished();
    waitFor([] { return false; }, 0.2);
    edit(field);
    writeReportSettings(path_, {read.url, password.stored()});
  }

  fs::path folder_;
  std::string path_;
  std::unique_ptr<DataProtection> protection_;
};

TEST_F(ReportSettingsTest, FirstRunWritesTheSectionWithTheProtectedPassword) {
  const ReportSettings empty = readReportSettings(path_);
  EXPECT_EQ(empty.url, "");
  EXPECT_EQ(empty.password, "");

  run([](QLineEdit& field) { field.setText("s3cret&pass"); });
  const std::string stored = storedPassword();
  EXPECT_EQ(contents(), "[Report]\r\nURL=\r\nPassword=" + stored + "\r\n\r\n");
  EXPECT_TRUE(stored.starts_with(kMark)) << stored;
  EXPECT_EQ(contents().find("s3cret"), std::string::npos);
  struct stat info {};
  ASSERT_EQ(stat((folder_ / "share" / "tollmere" / "key").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  // The next run, with a fresh protection object, shows it again.
  EXPECT_EQ(shownPassword(*createDataProtection()), "s3cret&pass");
}

TEST_F(ReportSettingsTest, APlainPasswordIsShownAtOnceAndRewrittenProtected) {
  // Written by hand or without protection, in Shift-JIS: "パス" is 83 70 83 58.
  writeFile("[report]\r\nurl = http://radio/x \r\npassword= \x83p\x83X word \r\n");
  const ReportSettings read = readReportSettings(path_);
  EXPECT_EQ(read.url, "http://radio/x");
  EXPECT_EQ(read.password, "パス word");
  FakeDataProtection held;
  held.holdKey();
  QLineEdit field;
  ReportPassword(field, held, nullptr).load(read.password);
  EXPECT_EQ(field.text(), "パス word");

  run([](QLineEdit&) {});
  EXPECT_TRUE(storedPassword().starts_with(kMark));
  EXPECT_EQ(contents().find("\x83p\x83X"), std::string::npos);
  EXPECT_EQ(contents().rfind("[report]\r\nURL=http://radio/x\r\nPassword=", 0), 0u);
  EXPECT_EQ(shownPassword(*protection_), "パス word");
}

TEST_F(ReportSettingsTest, AnUnchangedProtectedPasswordKeepsItsStoredText) {
  run([](QLineEdit& field) { field.setText("secret"); });
  const std::string first = storedPassword();
  run([](QLineEdit&) {});
  EXPECT_EQ(storedPassword(), first);
  run([](QLineEdit& field) { field.setText("other"); });
  EXPECT_NE(storedPassword(), first);
  EXPECT_EQ(shownPassword(*protection_), "other");
  run([](QLineEdit& field) { field.clear(); });
  EXPECT_EQ(storedPassword(), "");
}

TEST_F(ReportSettingsTest, TheUrlIsStoredInShiftJis) {
  writeReportSettings(path_, {"http://radio/曲目?a=b", ""});
  EXPECT_EQ(contents(), "[Report]\r\nURL=http://radio/\x8B\xC8\x96\xDA?a=b\r\nPassword=\r\n\r\n");
  const ReportSettings read = readReportSettings(path_);
  EXPECT_EQ(read.url, "http://radio/曲目?a=b");
  EXPECT_EQ(read.password, "");
}

TEST_F(ReportSettingsTest, APasswordOfAnotherAccountLeavesTheFieldEmptyAndTheFileAsItWas) {
  run([](QLineEdit& field) { field.setText("secret"); });
  const std::string stored = storedPassword();
  setenv("XDG_DATA_HOME", (folder_ / "other-user").c_str(), 1);
  protection_ = createDataProtection();
  EXPECT_EQ(shownPassword(*protection_), "");
  run([](QLineEdit&) {});
  EXPECT_EQ(storedPassword(), stored);
}

TEST_F(ReportSettingsTest, OtherSectionsSurviveAndTheLastReportSectionIsUsed) {
  writeFile("; kept by nobody\r\n[Report]\r\nURL=first\r\n[Station]\r\nName=FM\r\nId=7\r\n"
            "[Report]\r\nURL=second\r\nPassword=old\r\n");
  EXPECT_EQ(readReportSettings(path_).url, "second");
  writeReportSettings(path_, {"third", "new"});
  EXPECT_EQ(contents(), "[Report]\r\nURL=first\r\n\r\n[Station]\r\nName=FM\r\nId=7\r\n\r\n"
                        "[Report]\r\nURL=third\r\nPassword=new\r\n\r\n");
}

TEST_F(ReportSettingsTest, AProtectionFailureIsRaised) {
  const fs::path keyFile = folder_ / "share" / "tollmere" / "key";
  fs::create_directories(keyFile.parent_path());
  std::ofstream(keyFile) << "damaged\n";
  QLineEdit field;
  ReportPassword password(field, *protection_, nullptr);
  password.load("");
  field.setText("secret");
  EXPECT_THROW(password.stored(), DataProtectionError);
}

// The key store keeps the key back: the field waits for it without holding anything up, and
// what the operator types meanwhile stays.
TEST(ReportPassword, ThePasswordArrivesWithTheKeyUnlessTheOperatorHasTyped) {
  struct Case {
    const char* name;
    const char* typed;     // before the key arrives; null: nothing
    const char* expected;  // in the field once it has
  } cases[] = {
      {"untouched", nullptr, "secret"},
      {"typed", "typed", "typed"},
  };
  for (const Case& c : cases) {
    FakeDataProtection protection;
    protection.holdKey();
    const std::string stored = protection.protect("secret");
    QLineEdit field;
    ReportPassword password(field, protection, nullptr);
    password.load(stored);
    EXPECT_EQ(field.text(), "") << c.name;
    // Leaving before the key arrives keeps the stored text, or protects what was typed.
    if (c.typed) field.setText(c.typed);
    EXPECT_EQ(password.stored(), c.typed ? protection.protect(c.typed) : stored) << c.name;
    protection.releaseKey();
    ASSERT_TRUE(waitFor([&] { return field.text() == c.expected; })) << c.name;
    waitFor([] { return false; }, 0.1);
    EXPECT_EQ(field.text(), c.expected) << c.name;
  }
}

}  // namespace
