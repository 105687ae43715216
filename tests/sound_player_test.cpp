#include <glib.h>
#include <gtest/gtest.h>

#include <QThread>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "platform/SoundPlayer.h"
#include "tests/MediaFixtures.h"

namespace {

class SoundPlayerTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("sound_player_test." + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path folder_;
  std::unique_ptr<SoundPlayer> player_ = createSoundPlayer();
};

/// Sends the players' sound into a file for the length of a test.
class SoundIntoFile {
 public:
  /// `options` go to the file sink before its location.
  explicit SoundIntoFile(const std::filesystem::path& file, const std::string& options = "") {
    const char* old = std::getenv("TOLLMERE_AUDIO_SINK");
    old_ = old ? old : "";
    setenv("TOLLMERE_AUDIO_SINK", ("filesink " + options + "location=" + file.string()).c_str(), 1);
  }
  ~SoundIntoFile() { setenv("TOLLMERE_AUDIO_SINK", old_.c_str(), 1); }

 private:
  std::string old_;
};

TEST_F(SoundPlayerTest, OpenFailureRaisesTheDeviceErrorWithTheSystemsText) {
  const std::string missing = (folder_ / "sound.wav").string();
  const std::string nonMedia = makeNonMediaFile(folder_).string();
  const struct {
    std::string path, message;
  } kCases[] = {{missing, missing + ": " + g_strerror(ENOENT)},
                {folder_.string(), folder_.string() + ": " + g_strerror(EISDIR)},
                {nonMedia, "Could not determine type of stream."}};
  for (const auto& c : kCases) {
    player_->close();
    player_->setFileName(c.path);
    try {
      player_->open();
      // Telling a file's type runs on a streaming thread: on a busy machine it may end after
      // the open's wait, and then the plays refuse the file with the same text.
      for (int i = 0; i < 250 && player_->lastError() != c.message; ++i) {
        player_->play();
        QThread::msleep(20);
      }
      EXPECT_EQ(player_->lastError(), c.message) << "opened " << c.path;
      continue;
    } catch (const EMCIDeviceError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    // The player stays closed, so a play is refused quietly.
    player_->play();
    EXPECT_EQ(player_->lastError(), "デバイスが開かれていません。");
  }
}

TEST_F(SoundPlayerTest, AChimeSlowToGetReadyHoldsTheOpenNoLongerThanItsWait) {
  // A sink that never receives a buffer never gets ready to play.
  const char* old = std::getenv("TOLLMERE_AUDIO_SINK");
  const std::string before = old ? old : "";
  setenv("TOLLMERE_AUDIO_SINK", "valve drop=true ! fakesink", 1);
  player_->setFileName(TOLLMERE_CHIME);
  const auto start = std::chrono::steady_clock::now();
  player_->open();
  // A quarter of a second by design; far less than the seconds a stuck device could take.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
  setenv("TOLLMERE_AUDIO_SINK", before.c_str(), 1);
  player_->play();
  EXPECT_EQ(player_->lastError(), "");
  player_->close();
}

TEST_F(SoundPlayerTest, TheChimePlaysWholeWithoutBlocking) {
  const std::filesystem::path heard = folder_ / "heard.raw";
  SoundIntoFile sink(heard);
  player_->setFileName(TOLLMERE_CHIME);
  player_->open();
  player_->play();
  EXPECT_EQ(player_->lastError(), "");
  // The chime holds 1.8 s of 16-bit mono sound at 44.1 kHz after its 44-byte header.
  const auto chimeBytes = std::filesystem::file_size(TOLLMERE_CHIME) - 44;
  for (int i = 0; i < 500 && !(std::filesystem::exists(heard) && std::filesystem::file_size(heard) >= chimeBytes); ++i)
    QThread::msleep(10);
  EXPECT_GE(std::filesystem::file_size(heard), chimeBytes);

  // Played to its end, it plays again from the start; a new alert closes and reopens it.
  player_->play();
  EXPECT_EQ(player_->lastError(), "");
  player_->close();
  player_->open();
  player_->play();
  EXPECT_EQ(player_->lastError(), "");
  player_->close();
  player_->close();
}

TEST_F(SoundPlayerTest, ASecondOpenReplacesTheFirst) {
  // Each open sends its sound, in real time, into a file of its own.
  const std::filesystem::path first = folder_ / "first.raw";
  const std::filesystem::path second = folder_ / "second.raw";
  const auto size = [](const std::filesystem::path& file) {
    return std::filesystem::exists(file) ? std::filesystem::file_size(file) : 0;
  };
  const auto chimeBytes = std::filesystem::file_size(TOLLMERE_CHIME) - 44;
  player_->setFileName(TOLLMERE_CHIME);
  {
    SoundIntoFile sink(first, "sync=true ");
    player_->open();
  }
  player_->play();
  for (int i = 0; i < 500 && size(first) == 0; ++i) QThread::msleep(10);
  ASSERT_GT(size(first), 0u) << "the first sound never started";
  {
    SoundIntoFile sink(second, "sync=true ");
    player_->open();
  }
  const auto firstHeard = size(first);
  player_->play();
  for (int i = 0; i < 1000 && size(second) < chimeBytes; ++i) QThread::msleep(10);
  EXPECT_GE(size(second), chimeBytes);
  // The first sound was cut off by the second open and went no further.
  EXPECT_LT(firstHeard, chimeBytes);
  EXPECT_EQ(size(first), firstHeard);
  EXPECT_EQ(player_->lastError(), "");
}

}  // namespace
