// How long the main player's play-state handler holds the window, with a server that answers
// and with one that hangs, and how fast query values are encoded. Run by hand:
//   build/bench/report_bench
#include <benchmark/benchmark.h>

#include "FakeMediaPlayer.h"
#include "LoopbackHttpServer.h"
#include "app/NowPlayingReport.h"
#include "platform/HttpClient.h"

namespace {

void encodeJapaneseTitle(benchmark::State& state) {
  const std::string title = "アニメ主題歌メドレー 2026 (Live at 武道館) & more";
  for (auto _ : state) benchmark::DoNotOptimize(EncodeQueryValue(title));
}
BENCHMARK(encodeJapaneseTitle);

void handler(benchmark::State& state, bool hanging) {
  LoopbackHttpServer server;
  server.holdAnswers(hanging);
  auto client = createHttpClient(kReportHttpLimits);
  NowPlayingReport report(*client);
  FakeMediaPlayer player;
  player.tags["/clip.ogg"] = {"曲目", "歌手", "アルバム", "3:00"};
  player.setUrl("/clip.ogg");
  const std::string url = server.url("/now.php");
  int event = 0;
  for (auto _ : state) {
    report.playStateChanged(++event % 2 == 0 ? MediaPlayer::kPlaying : MediaPlayer::kStopped, true,
                            url, "password", player);
  }
}
BENCHMARK_CAPTURE(handler, answering, false)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(handler, hanging, true)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
