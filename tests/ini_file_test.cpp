#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/IniFile.h"
#include "platform/Exception.h"

namespace {

namespace fs = std::filesystem;

// One lookup and the value it must give.
struct Read {
  const char* section;
  const char* key;
  const char* expected;  // "<none>" when the fallback comes back
};

// One starting text, the lookups made on it, and the whole text expected once both Report keys are
// set.
struct Case {
  const char* name;
  std::string text;
  std::vector<Read> reads;
  std::string afterSettingReport;  // the file after Report's URL=u and Password=p are set
};

// The expected texts show the form text() writes. Each section is written with CRLF line ends, as
// "key=value" with no blanks around '=', followed by one blank line. Comments and lines before the
// first section are dropped. A new key goes at the end of the last matching section, and a missing
// section goes at the end of the file. In "two Report sections", reads give "second", and the
// writes change only the later [REPORT], leaving URL=first alone. In the zero-byte case, the
// explicit length carries the zero byte and what follows into the string.
const Case kCases[] = {
    {"no file", "", {{"Report", "URL", "<none>"}}, "[Report]\r\nURL=u\r\nPassword=p\r\n\r\n"},
    {"as written",
     "[Report]\r\nURL=http://radio/now.php\r\nPassword=secret\r\n\r\n",
     {{"Report", "URL", "http://radio/now.php"}, {"Report", "Password", "secret"}},
     "[Report]\r\nURL=u\r\nPassword=p\r\n\r\n"},
    {"lower-case names",
     "[report]\r\nurl=http://a\r\npassword=pw\r\n",
     {{"REPORT", "Url", "http://a"}, {"Report", "Password", "pw"}},
     "[report]\r\nURL=u\r\nPassword=p\r\n\r\n"},
    {"two Report sections",
     "[Report]\nURL=first\n[Other]\nk=v\n[REPORT]\nURL=second\n",
     {{"Report", "URL", "second"}, {"Other", "k", "v"}},
     "[Report]\r\nURL=first\r\n\r\n[Other]\r\nk=v\r\n\r\n[REPORT]\r\nURL=u\r\nPassword=p\r\n\r\n"},
    {"comments, blanks, a stray line and a second section",
     "stray=1\r\n; comment\r\n\r\n[Report]\r\n  URL  =  http://a b  \r\n;x=1\r\n[Second]\r\n"
     "b=2\r\n\r\na = 1\r\nbare line\r\n",
     {{"Report", "URL", "http://a b"}, {"Report", "stray", "<none>"}, {"Report", ";x", "<none>"},
      {"Second", "a", "1"}},
     "[Report]\r\nURL=u\r\nPassword=p\r\n\r\n[Second]\r\nb=2\r\na=1\r\nbare line\r\n\r\n"},
    {"= inside values",
     "[Report]\nURL=http://h/p?a=b=c\nPassword==x=\n",
     {{"Report", "URL", "http://h/p?a=b=c"}, {"Report", "Password", "=x="}},
     "[Report]\r\nURL=u\r\nPassword=p\r\n\r\n"},
    {"empty values",
     "[Report]\nURL=\nPassword=  \n",
     {{"Report", "URL", ""}, {"Report", "Password", ""}, {"Report", "Other", "<none>"}},
     "[Report]\r\nURL=u\r\nPassword=p\r\n\r\n"},
    {"repeated key: the last line wins and is replaced",
     "[Report]\nURL=a\nURL=b\n",
     {{"Report", "URL", "b"}},
     "[Report]\r\nURL=a\r\nURL=u\r\nPassword=p\r\n\r\n"},
    {"lone CR and LF, and a zero byte ends the text",
     std::string("[Report]\rURL=a\nPassword=b\0\nignored=1", 37),
     {{"Report", "URL", "a"}, {"Report", "Password", "b"}, {"Report", "ignored", "<none>"}},
     "[Report]\r\nURL=u\r\nPassword=p\r\n\r\n"},
    {"blanks inside the brackets and a bare key",
     "\t[ Report ]  \nURL\n",
     {{"Report", "URL", "<none>"}},
     "[Report]\r\nURL\r\nURL=u\r\nPassword=p\r\n\r\n"},
    {"no Report section",
     "[Other]\nURL=x\n",
     {{"Report", "URL", "<none>"}},
     "[Other]\r\nURL=x\r\n\r\n[Report]\r\nURL=u\r\nPassword=p\r\n\r\n"},
    // "ア" is 83 41 and "ャ" is 83 61: a trail byte must not be folded like a letter.
    {"double-byte names",
     "[\x83\x41]\nk=katakana a\n",
     {{"\x83\x41", "K", "katakana a"}, {"\x83\x61", "k", "<none>"}},
     "[\x83\x41]\r\nk=katakana a\r\n\r\n[Report]\r\nURL=u\r\nPassword=p\r\n\r\n"},
};

TEST(IniFile, ReadsAndWritesTheFileForm) {
  for (const Case& c : kCases) {
    // Tags every failure inside the loop with the case's name.
    SCOPED_TRACE(c.name);
    IniFile file(c.text);
    for (const Read& read : c.reads) {
      EXPECT_EQ(file.readString(read.section, read.key, "<none>"), read.expected)
          << read.section << "/" << read.key;
    }
    // URL is set before Password, which is why the expected texts list URL first whenever both
    // keys are new.
    file.writeString("Report", "URL", "u");
    file.writeString("Report", "Password", "p");
    EXPECT_EQ(file.text(), c.afterSettingReport);
  }
}

// Gives each test its own empty folder from mkdtemp, removed again afterwards.
class IniFileOnDisk : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the trailing XXXXXX in place, so it needs the string's writable buffer.
    std::string pattern = (fs::temp_directory_path() / "tollmere-ini-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    path_ = (folder_ / "setting.ini").string();
  }
  void TearDown() override {
    // Gives the owner full rights again first, because a test makes the folder read-only and
    // remove_all could then fail.
    fs::permissions(folder_, fs::perms::owner_all);
    fs::remove_all(folder_);
  }

  // Reads the file as raw bytes, so CRLF line ends are compared exactly.
  static std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  void writeFile(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }
  // Counts the folder's entries; a count of 1 shows that a save left no extra file beside
  // setting.ini.
  size_t filesInFolder() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
  }
  mode_t mode() const {
    struct stat info {};
    stat(path_.c_str(), &info);
    // Masking with 07777 drops the file-type bits and keeps only the permission bits.
    return info.st_mode & 07777;
  }

  fs::path folder_;
  std::string path_;
};

TEST_F(IniFileOnDisk, ANewFileIsPrivateAndAnOldOneKeepsItsMode) {
  IniFile file = IniFile::load(path_);
  EXPECT_EQ(file.text(), "");
  file.writeString("Report", "URL", "http://radio/");
  file.save(path_);
  EXPECT_EQ(contents(path_), "[Report]\r\nURL=http://radio/\r\n\r\n");
  // A file that save creates gets owner-only read and write.
  EXPECT_EQ(mode(), 0600u);
  EXPECT_EQ(IniFile::load(path_).readString("Report", "URL", ""), "http://radio/");

  chmod(path_.c_str(), 0640);
  // Saving over a file whose mode was changed keeps that mode rather than going back to 0600.
  file.save(path_);
  EXPECT_EQ(mode(), 0640u);
  EXPECT_EQ(filesInFolder(), 1u);
}

TEST_F(IniFileOnDisk, AFailedWriteLeavesTheOldFileWhole) {
  writeFile("[Report]\r\nURL=old\r\n\r\n");
  IniFile file = IniFile::load(path_);
  // 4096 bytes is far past the 100-byte limit set below, so the write cannot finish.
  file.writeString("Report", "URL", std::string(4096, 'x'));
  // A file size limit makes the write fail part way, whoever runs the test.
  signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = 100;
  setrlimit(RLIMIT_FSIZE, &small);
  EXPECT_THROW(file.save(path_), Exception);
  // The old limit is restored before the file is read back.
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(contents(path_), "[Report]\r\nURL=old\r\n\r\n");
  EXPECT_EQ(filesInFolder(), 1u);
}

TEST_F(IniFileOnDisk, ReadOnlyFilesAndFoldersAreRefused) {
  // The permission checks below would not stop root, so the test cannot run as root.
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  writeFile("[Report]\r\nURL=old\r\n\r\n");
  // A read-only file can still be loaded, but saving over it must throw and leave it unchanged.
  chmod(path_.c_str(), 0400);
  EXPECT_THROW(IniFile::load(path_).save(path_), Exception);
  EXPECT_EQ(contents(path_), "[Report]\r\nURL=old\r\n\r\n");

  chmod(path_.c_str(), 0000);
  EXPECT_THROW(IniFile::load(path_), Exception);

  chmod(path_.c_str(), 0600);
  // The file is writable again and the folder loses its write right, so this failure comes from
  // the folder.
  fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_THROW(IniFile::load(path_).save(path_), Exception);
  EXPECT_EQ(contents(path_), "[Report]\r\nURL=old\r\n\r\n");
}

TEST_F(IniFileOnDisk, AFileThatCannotBeReadIsAFailure) {
  // A folder named like the file exists, so opening succeeds but reading fails.
  fs::create_directory(path_);  // exists, but reading it fails
  try {
    IniFile::load(path_);
    FAIL() << "no failure";
  } catch (const Exception& e) {
    // The error message must name the file.
    EXPECT_NE(std::string(e.what()).find("setting.ini"), std::string::npos) << e.what();
  }
  // Saving even an empty IniFile onto the folder's path throws.
  EXPECT_THROW(IniFile().save(path_), Exception);
}

}  // namespace
