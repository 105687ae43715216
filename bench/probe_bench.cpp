// Files per second that a player without auto-start opens with their tags and length, as the song
// information probe does for every dropped file. Goal: at least 200 files a second.
#include <gst/gst.h>

#include <QApplication>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/MediaPlayer.h"
#include "tests/MediaFixtures.h"

namespace {

constexpr int kFiles = 200;
constexpr int kRounds = 3;

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  initMediaFramework();
  {
    auto folder = std::filesystem::temp_directory_path() / ("probe_bench." + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < kFiles; ++i)
      files.push_back(makeTaggedClip(folder, "clip" + std::to_string(i) + ".ogg",
                                     {"曲目 " + std::to_string(i), "アーティスト", "Album 1"}, 0.5));

    QWidget window;
    auto player = createMediaPlayer({.visible = false, .autoStart = false, .mute = true}, &window);
    for (int round = 1; round <= kRounds; ++round) {
      std::size_t checksum = 0;
      auto start = std::chrono::steady_clock::now();
      std::clock_t cpuStart = std::clock();
      for (const auto& file : files) {
        player->setUrl(file.string());
        auto item = player->currentMedia();
        item->setItemInfo("a", "b");
        checksum += item->getItemInfo("Title").size() + item->getItemInfo("Artist").size() +
                    item->getItemInfo("Album").size() + item->durationString().size();
      }
      double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // Processor time over all threads tells the cost apart from other load on the machine.
      double cpuSeconds = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
      std::printf("round %d: %d files in %.3f s = %.0f files/s, %.2f ms a file, %.2f ms processor time a file"
                  " (checksum %zu)\n",
                  round, kFiles, seconds, kFiles / seconds, seconds * 1000 / kFiles, cpuSeconds * 1000 / kFiles,
                  checksum);
    }
    player.reset();
    std::filesystem::remove_all(folder);
  }
  return 0;
}
