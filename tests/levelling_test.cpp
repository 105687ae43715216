/*
 * Tests Levelling, which measures clips on a background worker through a loudness meter and a
 * LoudnessCache. Each finished clip is passed to the measured handler. levelFor gives a clip's
 * gain and label from a measurement, else from ReplayGain tags, else unchanged. Each test starts a
 * run with a FakeLoudnessMeter that knows the loud and quiet clips; the broken file is unknown to
 * it. Results arrive asynchronously, so tests wait on the arrived list the handler fills.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <QUrl>
#include <filesystem>
#include <fstream>

#include "app/Levelling.h"
#include "app/LoudnessCache.h"
#include "app/LoudnessGain.h"
#include "platform/Folder.h"
#include "tests/FakeLoudnessMeter.h"
#include "tests/WaitFor.h"

namespace {

namespace fs = std::filesystem;

class LevellingTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps parallel test runs apart.
    folder = fs::temp_directory_path() / ("levelling_test." + std::to_string(getpid()));
    fs::create_directories(folder);
    loud = write("loud.ogg", "loud");
    quiet = write("quiet.ogg", "quiet");
    broken = write("broken.ogg", "broken");
  }
  void TearDown() override { fs::remove_all(folder); }

  std::string write(const std::string& name, const std::string& bytes) {
    const fs::path path = folder / name;
    // Truncating lets a later write replace the clip, changing its size.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path.string();
  }

  /// A run of the program: a levelling on a fake meter and the cache in the test's folder.
  std::unique_ptr<Levelling> start(FakeLoudnessMeter*& meter) {
    auto owned = std::make_unique<FakeLoudnessMeter>(std::map<std::string, Loudness>{
        {loud, {-10, -0.5}}, {quiet, {-35, -20}}});
    meter = owned.get();
    auto levelling = std::make_unique<Levelling>(
        std::move(owned), std::make_unique<LoudnessCache>(openFolder((folder / "cache").string())));
    levelling->setEnabled(true);
    levelling->setMeasuredHandler([this](const std::string& clip) { arrived.push_back(clip); });
    return levelling;
  }
  // waitFor gives false on timeout, so the ASSERTs fail rather than hang.
  bool waitArrived(size_t count) { return waitFor([&] { return arrived.size() >= count; }); }

  fs::path folder;
  std::string loud, quiet, broken;
  std::vector<std::string> arrived;
};

TEST_F(LevellingTest, MeasuredClipsStartAtTheGainOfTheRule) {
  FakeLoudnessMeter* meter;
  auto levelling = start(meter);
  EXPECT_EQ(levelling->levelFor(loud, std::nullopt).gain, 0) << "unmeasured plays unchanged";
  EXPECT_EQ(levelling->levelFor(loud, std::nullopt).text, "未測定 (+0.0 dB)");
  levelling->measure(loud);
  levelling->measure(quiet);
  ASSERT_TRUE(waitArrived(2));
  // With the default target of -23, the gain is what levellingGain gives for the stored
  // measurement.
  EXPECT_EQ(levelling->levelFor(loud, std::nullopt).gain, levellingGain(-23, {-10, -0.5}));
  EXPECT_EQ(levelling->levelFor(loud, std::nullopt).text, "-10.0 LUFS → -23 (-13.0 dB)");
  levelling->setTarget(-16);
  // Raising -35 LUFS to -16 would need +19 dB; the gain is held at 12.
  EXPECT_EQ(levelling->levelFor(quiet, std::nullopt).gain, 12) << "the boost limit";
}

TEST_F(LevellingTest, OffMeasuresNothingAndChangesNothing) {
  FakeLoudnessMeter* meter;
  auto levelling = start(meter);
  levelling->setEnabled(false);
  levelling->measure(loud);
  // Waits 0.3 s unconditionally, giving a worker time to start if one wrongly did.
  waitFor([] { return false; }, 0.3);
  EXPECT_TRUE(meter->measured().empty());
  // Even with ReplayGain tags, a disabled levelling gives no gain and an empty label.
  const ClipLevel level = levelling->levelFor(loud, ReplayGainTags{-6, 1.0});
  EXPECT_EQ(level.gain, 0);
  EXPECT_EQ(level.text, "");
}

TEST_F(LevellingTest, AClipIsMeasuredOnceAcrossRunsAndAgainOnceChanged) {
  FakeLoudnessMeter* meter;
  {
    // The first run ends at the block's close; its cache entry stays in the folder.
    auto first = start(meter);
    first->measure(loud);
    ASSERT_TRUE(waitArrived(1));
    EXPECT_EQ(meter->measured(), std::vector<std::string>{loud});
  }
  arrived.clear();
  // start replaces meter with a fresh fake, so its empty measured list shows the result came from
  // the cache.
  auto second = start(meter);
  second->measure(loud);
  ASSERT_TRUE(waitArrived(1));
  EXPECT_TRUE(meter->measured().empty()) << "found in the cache";
  EXPECT_EQ(second->loudness(loud), (Loudness{-10, -0.5}));
  second->measure(loud);
  second->measure(loud, true);  // put into a player: looked at again, found unchanged
  ASSERT_TRUE(waitArrived(2));
  EXPECT_TRUE(meter->measured().empty());

  // The new contents change the size, so the cached entry no longer matches.
  write("loud.ogg", "loud, written again");
  second->measure(loud);
  waitFor([] { return false; }, 0.2);
  EXPECT_EQ(arrived.size(), 2u) << "known clips are not looked at again on their own";
  second->measure(loud, true);
  ASSERT_TRUE(waitArrived(3));
  EXPECT_EQ(meter->measured(), std::vector<std::string>{loud});
}

TEST_F(LevellingTest, AClipThatCannotBeMeasuredPlaysUnchanged) {
  FakeLoudnessMeter* meter;
  auto levelling = start(meter);
  levelling->measure(broken);
  // A file that does not exist still reaches the handler once.
  levelling->measure((folder / "missing.ogg").string());
  ASSERT_TRUE(waitArrived(2));
  for (const std::string& clip : {broken, (folder / "missing.ogg").string()}) {
    const ClipLevel level = levelling->levelFor(clip, std::nullopt);
    EXPECT_EQ(level.gain, 0) << clip;
    EXPECT_EQ(level.text, "測定できません (+0.0 dB)") << clip;
  }
}

TEST_F(LevellingTest, UnmeasuredClipsUseTheirReplayGainMovedToTheTarget) {
  FakeLoudnessMeter* meter;
  auto levelling = start(meter);
  const ClipLevel level = levelling->levelFor(quiet, ReplayGainTags{-4, std::nullopt});
  // A -4 dB tag is relative to -18 LUFS, and moving to -23 adds -5: -4 + (-23 - -18) = -9.
  EXPECT_DOUBLE_EQ(level.gain, -9) << "-18 LUFS reference, -23 target";
  EXPECT_EQ(level.text, "ReplayGain → -23 (-9.0 dB)");
  levelling->measure(quiet);
  ASSERT_TRUE(waitArrived(1));
  // Measured at -35, the clip gets -23 - (-35) = 12, ignoring the tag.
  EXPECT_EQ(levelling->levelFor(quiet, ReplayGainTags{-4, std::nullopt}).gain, 12) << "a measurement comes first";
}

TEST_F(LevellingTest, FileUrlsAreMeasuredStreamsAreNot) {
  FakeLoudnessMeter* meter;
  auto levelling = start(meter);
  const std::string url = QUrl::fromLocalFile(QString::fromStdString(loud)).toString().toStdString();
  // Only file URLs are measured, so just the second call reaches the handler.
  levelling->measure("http://127.0.0.1:9/stream.ogg");
  levelling->measure(url);
  ASSERT_TRUE(waitArrived(1));
  EXPECT_EQ(arrived, std::vector<std::string>{url});
  EXPECT_EQ(levelling->levelFor(url, std::nullopt).gain, levellingGain(-23, {-10, -0.5}));
}

TEST_F(LevellingTest, ClosingWhileAClipIsMeasuredCancelsIt) {
  FakeLoudnessMeter* meter;
  auto levelling = start(meter);
  // Makes the fake meter block until the measurement is cancelled.
  meter->holdUntilCancelled = true;
  levelling->measure(loud);
  // Waits until the worker has begun measuring before destroying the levelling.
  ASSERT_TRUE(waitFor([&] { return !meter->measured().empty(); }));
  levelling.reset();  // returns once the worker has ended; a hang fails the test by its timeout
  EXPECT_TRUE(arrived.empty());
}

}  // namespace
