// Time to connect to a library export of 50,000 tracks and to list its largest playlist in the
// import window, and to import every track of it into the schedule. Goal: connecting and listing
// together under one second.
#include <unistd.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/Unit2.h"
#include "components/RVListView.h"
#include "platform/Dialogs.h"

namespace {

// Writes a made-up library export of 50,000 tracks and 41 playlists to a folder of this process,
// then builds the TForm2 window over it three times and times each stage. In each round it times
// the construction (printed as connect), show, selecting row 0 of ListBox1, switching to row 1 and
// back, and clicking BitBtn1 into a fresh schedule. Stopwatch gives wall and processor time for
// each stage. PrintedErrors prints error boxes and answers every other dialog with nothing, so no
// round waits on a question.
constexpr int kTracks = 50000;
constexpr int kPlaylists = 40;
// The 40 small playlists take consecutive runs of 250 tracks: playlist p holds tracks 1 + p * 250
// through (p + 1) * 250, so together they cover tracks 1 to 10,000 without overlap.
constexpr int kPlaylistSize = 250;
constexpr int kRounds = 3;

// showError writes to stderr so failures still show; the file dialogs and inputQuery return no
// value and choose returns -1.
class PrintedErrors : public Dialogs {
 public:
  void showError(const std::string& message) override {
    std::fprintf(stderr, "error: %s\n", message.c_str());
  }
  void showMessage(const std::string&, const std::string&, Icon) override {}
  std::optional<std::string> openFile(QWidget*, const std::string&) override { return {}; }
  std::optional<std::string> saveFile(QWidget*, const std::string&, const std::string&) override {
    return {};
  }
  int choose(const std::string&, const std::string&, const std::vector<std::string>&) override {
    return -1;
  }
  std::optional<std::string> inputQuery(const std::string&, const std::string&,
                                        const std::string&) override {
    return {};
  }
};

// A track as a music manager writes it: some thirty keys, of which the window reads five.
void writeTrack(std::ofstream& out, int id) {
  const std::string n = std::to_string(id);
  // The name holds the XML character reference "&#38;", so the reader must resolve references.
  // Total Time is 120000 + (id * 7 % 300000) by precedence: for id 50000 that is 120000 + 50000 =
  // 170000. Persistent ID is printed as a decimal number. Location is a percent-encoded file URL
  // whose folders follow id % 997 and id / 12.
  out << "\t\t<key>" << n << "</key>\r\n\t\t<dict>\r\n"
      << "\t\t\t<key>Track ID</key><integer>" << n << "</integer>\r\n"
      << "\t\t\t<key>Name</key><string>曲目 " << n << " &#38; Friends</string>\r\n"
      << "\t\t\t<key>Artist</key><string>アーティスト " << id % 997 << "</string>\r\n"
      << "\t\t\t<key>Album Artist</key><string>アーティスト " << id % 997 << "</string>\r\n"
      << "\t\t\t<key>Composer</key><string>作曲家 " << id % 331 << "</string>\r\n"
      << "\t\t\t<key>Album</key><string>アルバム " << id / 12 << "</string>\r\n"
      << "\t\t\t<key>Genre</key><string>J-Pop</string>\r\n"
      << "\t\t\t<key>Kind</key><string>MPEG audio file</string>\r\n"
      << "\t\t\t<key>Size</key><integer>" << 4000000 + id << "</integer>\r\n"
      << "\t\t\t<key>Total Time</key><integer>" << 120000 + id * 7 % 300000 << "</integer>\r\n"
      << "\t\t\t<key>Disc Number</key><integer>1</integer>\r\n"
      << "\t\t\t<key>Disc Count</key><integer>1</integer>\r\n"
      << "\t\t\t<key>Track Number</key><integer>" << id % 12 + 1 << "</integer>\r\n"
      << "\t\t\t<key>Track Count</key><integer>12</integer>\r\n"
      << "\t\t\t<key>Year</key><integer>" << 1980 + id % 40 << "</integer>\r\n"
      << "\t\t\t<key>Date Modified</key><date>2016-09-16T17:51:37Z</date>\r\n"
      << "\t\t\t<key>Date Added</key><date>2016-09-16T17:51:00Z</date>\r\n"
      << "\t\t\t<key>Bit Rate</key><integer>320</integer>\r\n"
      << "\t\t\t<key>Sample Rate</key><integer>44100</integer>\r\n"
      << "\t\t\t<key>Play Count</key><integer>" << id % 50 << "</integer>\r\n"
      << "\t\t\t<key>Play Date</key><integer>3556540800</integer>\r\n"
      << "\t\t\t<key>Play Date UTC</key><date>2016-09-16T17:52:00Z</date>\r\n"
      << "\t\t\t<key>Artwork Count</key><integer>1</integer>\r\n"
      << "\t\t\t<key>Sort Album</key><string>album " << id / 12 << "</string>\r\n"
      << "\t\t\t<key>Persistent ID</key><string>" << 0x83CED0519117C568ULL + id << "</string>\r\n"
      << "\t\t\t<key>Track Type</key><string>File</string>\r\n"
      << "\t\t\t<key>Location</key><string>file://localhost/D:/Music/%E3%82%A2%E3%83%BC%E3%83%86"
         "%E3%82%A3%E3%82%B9%E3%83%88%20"
      << id % 997 << "/%E3%82%A2%E3%83%AB%E3%83%90%E3%83%A0%20" << id / 12 << "/" << n
      << "%20%E6%9B%B2%E7%9B%AE.mp3</string>\r\n"
      << "\t\t\t<key>File Folder Count</key><integer>-1</integer>\r\n"
      << "\t\t\t<key>Library Folder Count</key><integer>-1</integer>\r\n"
      << "\t\t</dict>\r\n";
}

// Each item refers to a Track ID from first to first + count - 1. The Playlist ID is 900000 +
// first, so the 41 playlists get distinct IDs. Only the master adds Master true and Visible false.
void writePlaylist(std::ofstream& out, const std::string& name, int first, int count, bool master) {
  out << "\t\t<dict>\r\n\t\t\t<key>Name</key><string>" << name << "</string>\r\n"
      << "\t\t\t<key>Description</key><string></string>\r\n";
  if (master) out << "\t\t\t<key>Master</key><true/>\r\n\t\t\t<key>Visible</key><false/>\r\n";
  out << "\t\t\t<key>Playlist ID</key><integer>" << 900000 + first << "</integer>\r\n"
      << "\t\t\t<key>All Items</key><true/>\r\n\t\t\t<key>Playlist "
         "Items</key>\r\n\t\t\t<array>\r\n";
  for (int i = 0; i < count; ++i) {
    out << "\t\t\t\t<dict>\r\n\t\t\t\t\t<key>Track ID</key><integer>" << first + i
        << "</integer>\r\n\t\t\t\t</dict>\r\n";
  }
  out << "\t\t\t</array>\r\n\t\t</dict>\r\n";
}

// Binary mode keeps the "\r\n" line ends byte for byte. The Tracks dict comes first, then the
// Playlists array with the master playlist at its head.
void writeLibrary(const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\r\n"
         "<plist version=\"1.0\">\r\n<dict>\r\n"
         "\t<key>Major Version</key><integer>1</integer>\r\n\t<key>Tracks</key>\r\n\t<dict>\r\n";
  // Track IDs run from 1 to kTracks, so every playlist reference written below names a track that
  // exists.
  for (int id = 1; id <= kTracks; ++id) writeTrack(out, id);
  out << "\t</dict>\r\n\t<key>Playlists</key>\r\n\t<array>\r\n";
  writePlaylist(out, "ライブラリ", 1, kTracks, true);
  for (int p = 0; p < kPlaylists; ++p) {
    writePlaylist(out, "プレイリスト " + std::to_string(p), 1 + p * kPlaylistSize, kPlaylistSize,
                  false);
  }
  out << "\t</array>\r\n</dict>\r\n</plist>\r\n";
}

// Wall time, and the processor time of this process beside it: the machine may be shared.
struct Stopwatch {
  // Both readings are taken when the object is made, so "watch = {}" restarts the watch and text()
  // reports the time since then.
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  std::clock_t cpu = std::clock();
  std::string text() const {
    char out[64];
    std::snprintf(out, sizeof out, "%.3f s (cpu %.3f s)",
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count(),
                  double(std::clock() - cpu) / CLOCKS_PER_SEC);
    return out;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // The process id in the folder name keeps runs started at the same time apart.
  const auto folder =
      std::filesystem::temp_directory_path() / ("library_bench." + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "iTunes Music Library.xml";
  writeLibrary(file);
  std::printf("library: %d tracks, %d playlists, %.1f MB\n", kTracks, kPlaylists + 1,
              std::filesystem::file_size(file) / 1e6);

  PrintedErrors dialogs;
  for (int round = 1; round <= kRounds; ++round) {
    QWidget host;
    // Both widgets are children of host and go away with it at the end of the round, so each round
    // imports into an empty schedule.
    auto* schedule = new TRVListView(&host);
    auto* importButton = new QPushButton(&host);

    // Runs through connect, show and list, and is printed last as their total; the one-second goal
    // applies to it.
    const Stopwatch both;
    Stopwatch watch;
    // The window gets a factory that opens the file, not an opened library. The time around the
    // constructor is printed as connect.
    TForm2 form([&] { return openPlistMusicLibrary(file.string()); }, schedule, importButton,
                dialogs, &host);
    std::printf("round %d: connect %s", round, watch.text().c_str());
    watch = {};
    form.show();
    std::printf(", show %s", watch.text().c_str());
    watch = {};
    // Selecting row 0 lists its tracks in ListView1. The printed row count shows how many were
    // listed.
    form.ListBox1->setCurrentRow(0);
    std::printf(", list %d rows %s; all %s\n", form.ListView1->topLevelItemCount(),
                watch.text().c_str(), both.text().c_str());
    watch = {};
    // Going to row 1 and back to row 0 times listing the first playlist again after another one
    // was shown.
    form.ListBox1->setCurrentRow(1);
    form.ListBox1->setCurrentRow(0);
    std::printf("round %d: away to a small playlist and back %s\n", round, watch.text().c_str());
    std::fflush(stdout);

    watch = {};
    // The count of schedule after the click shows how many entries the OK button imported.
    form.BitBtn1->click();
    std::printf("round %d: OK imports %d entries in %s\n", round, schedule->count(),
                watch.text().c_str());
  }
  // Removes the export and its folder, so runs leave no 50,000-track file behind.
  std::filesystem::remove_all(folder);
  return 0;
}
