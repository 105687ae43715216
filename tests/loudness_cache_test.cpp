/*
 * Tests LoudnessCache and LoudnessKey. A key holds a clip's absolute path and size, and the tests
 * show its modification time also counts. The cache stores a Loudness under a key in a folder from
 * openFolder, so a new instance on that folder finds it. Cases cover changed files, silence and
 * awkward names, relative paths, damaged entry files and a folder that cannot be made.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "app/LoudnessCache.h"
#include "platform/Folder.h"

namespace {

namespace fs = std::filesystem;

class LoudnessCacheTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps parallel test runs apart.
    folder = fs::temp_directory_path() / ("loudness_cache_test." + std::to_string(getpid()));
    fs::create_directories(folder / "clips");
  }
  void TearDown() override { fs::remove_all(folder); }

  fs::path write(const std::string& name, const std::string& bytes) {
    const fs::path path = folder / "clips" / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Each call builds a separate cache on the same folder, like a new run of the program.
  LoudnessCache open() { return LoudnessCache(openFolder((folder / "cache").string())); }

  fs::path folder;
};

TEST_F(LoudnessCacheTest, KeepsAMeasurementForTheSameVersionOfTheFileAcrossRuns) {
  const fs::path clip = write("a clip.ogg", "sound");
  const auto key = LoudnessKey::of(clip.string());
  ASSERT_TRUE(key);
  EXPECT_EQ(key->path, clip.string());
  // "sound" is 5 bytes.
  EXPECT_EQ(key->size, 5u);
  open().store(*key, {-17.25, -0.5});
  // A new cache and a freshly made key must still find the entry.
  const auto kept = open().find(*LoudnessKey::of(clip.string()));
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, (Loudness{-17.25, -0.5}));
}

TEST_F(LoudnessCacheTest, AChangedFileIsNotFound) {
  const fs::path clip = write("clip.wav", "sound");
  LoudnessCache cache = open();
  cache.store(*LoudnessKey::of(clip.string()), {-20, -3});

  write("clip.wav", "sound, longer");
  EXPECT_FALSE(cache.find(*LoudnessKey::of(clip.string()))) << "new size";

  // "other" is also 5 bytes, so the size alone would match. Storing under the current key first
  // makes the miss below depend only on the time.
  write("clip.wav", "other");  // same size as the first
  auto touched = *LoudnessKey::of(clip.string());
  cache.store(touched, {-20, -3});
  // UTIME_OMIT keeps the access time; the modification time becomes 1000000 seconds.
  const timespec times[2] = {{0, UTIME_OMIT}, {1000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, clip.c_str(), times, 0), 0);
  EXPECT_FALSE(cache.find(*LoudnessKey::of(clip.string()))) << "new modification time";
}

TEST_F(LoudnessCacheTest, SilenceAndAwkwardPathsReadBackWhole) {
  // Negative infinity stands for silence and must read back exactly.
  const double silence = -std::numeric_limits<double>::infinity();
  // The name holds a newline, an '=' and multi-byte characters.
  const fs::path clip = write("line\nbreak=and \xe6\x97\xa5\xe6\x9c\xac.wav", "x");
  LoudnessCache cache = open();
  cache.store(*LoudnessKey::of(clip.string()), {silence, silence});
  const auto kept = cache.find(*LoudnessKey::of(clip.string()));
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, (Loudness{silence, silence}));
}

TEST_F(LoudnessCacheTest, ARelativePathHasTheKeyOfItsAbsolutePath) {
  const fs::path clip = write("relative.wav", "x");
  const fs::path before = fs::current_path();
  // The relative path is resolved against the working directory, which is restored before any
  // assertion can stop the test.
  fs::current_path(folder);
  const auto key = LoudnessKey::of("clips/./relative.wav");
  fs::current_path(before);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->path, clip.string());
  EXPECT_FALSE(LoudnessKey::of((folder / "missing.wav").string()));
  // Neither a missing file nor a folder gives a key.
  EXPECT_FALSE(LoudnessKey::of(folder.string())) << "a folder is no clip";
}

TEST_F(LoudnessCacheTest, DamagedOrForeignEntriesAreMisses) {
  const fs::path clip = write("clip.wav", "sound");
  const auto key = *LoudnessKey::of(clip.string());
  LoudnessCache cache = open();
  cache.store(key, {-20, -3});
  // Each entry file is rewritten as half of itself, as junk, and empty; every form must be a miss,
  // not an error.
  for (const fs::path& entry : fs::directory_iterator(folder / "cache")) {
    std::string bytes;
    {
      std::ifstream in(entry, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    for (const std::string& damaged : {bytes.substr(0, bytes.size() / 2), std::string("junk"), std::string()}) {
      std::ofstream(entry, std::ios::binary | std::ios::trunc) << damaged;
      EXPECT_FALSE(cache.find(key)) << damaged;
    }
  }
}

TEST_F(LoudnessCacheTest, AFolderThatCannotBeWrittenThrowsOnStoreAndMissesOnFind) {
  const fs::path clip = write("clip.wav", "sound");
  write("not-a-folder", "x");
  // The cache folder would lie under a regular file, so it can never be created.
  LoudnessCache cache(openFolder((folder / "clips" / "not-a-folder" / "cache").string()));
  EXPECT_ANY_THROW(cache.store(*LoudnessKey::of(clip.string()), {-20, -3}));
  EXPECT_FALSE(cache.find(*LoudnessKey::of(clip.string())));
}

}  // namespace
