/*
 * Tests the reader that turns a plist XML library export into MusicLibrary objects. Each test
 * writes an export into a temporary directory, opens it with openPlistMusicLibrary or finds it
 * with connectMusicLibrary, and walks Sources, Playlists and Tracks, all counted from 1. The
 * helpers below start again from the library on every call, so each check makes a new fetch; the
 * reload test depends on that. The connect tests point HOME and the XDG variables at the temporary
 * directory and put them back afterwards.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>

#include "LibraryFixtures.h"
#include "platform/MusicLibrary.h"

namespace {

// Always the first source; the index test shows that a written export yields exactly one, since
// Item(2) throws.
std::unique_ptr<LibraryPlaylistCollection> playlistsOf(MusicLibrary& library) {
  return library.Sources()->Item(1)->Playlists();
}

std::vector<std::string> playlistNames(MusicLibrary& library) {
  std::vector<std::string> names;
  // Count is read once, but each name below fetches the collection again through playlistsOf.
  const int count = playlistsOf(library)->Count();
  for (int i = 1; i <= count; ++i) names.push_back(playlistsOf(library)->Item(i)->Name());
  return names;
}

// playlist is a position counted from 1 in export order, not a playlist id.
std::unique_ptr<LibraryTrackCollection> tracksOf(MusicLibrary& library, int playlist) {
  return playlistsOf(library)->Item(playlist)->Tracks();
}

class MusicLibraryTest : public testing::Test {
 protected:
  // Names resolve inside dir_, which the QTemporaryDir member removes when the fixture is
  // destroyed.
  std::string path(const std::string& name) const {
    return QDir(dir_.path()).filePath(QString::fromStdString(name)).toStdString();
  }
  // Rewrites the same file when the name repeats, which is how the reload test changes a library
  // under an open MusicLibrary.
  std::string write(const std::vector<FixtureTrack>& tracks,
                    const std::vector<FixturePlaylist>& playlists,
                    const std::string& name = "Library.xml") {
    writeTextFile(path(name), libraryXml(tracks, playlists));
    return path(name);
  }
  /// A library of one playlist holding the given tracks in order.
  std::unique_ptr<MusicLibrary> openWith(const std::vector<FixtureTrack>& tracks) {
    std::vector<int> ids;
    for (const FixtureTrack& t : tracks) ids.push_back(t.id);
    // The one master playlist lists every id in the given order, so tracks[n] comes back as Item(n
    // + 1) of playlist 1.
    return openPlistMusicLibrary(write(tracks, {{.name = "Library", .items = ids, .master = true}}));
  }

  QTemporaryDir dir_;
};

TEST(MusicLibraryRealExport, ListsPlaylistsAndTracksAsExported) {
  // TOLLMERE_FIXTURES must be defined at build time; the test skips rather than fails when the
  // shared file is absent.
  const std::string file = std::string(TOLLMERE_FIXTURES) + "/library/itunes-library-de-folders.xml";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no shared fixtures at " << file;
  const auto library = openPlistMusicLibrary(file);

  // "iTunes U" is written with a no-break space.
  const std::vector<std::string> expected = {
      "Mediathek", "Musik", "Filme", "TV-Sendungen", "Podcasts", "iTunes\u00a0U", "Bücher", "Töne",
      "Genius", "PlaylistFolder", "PlaylistInFolder", "PlaylistInFolder2", "Klassische Musik",
      "Meine Lieblingstitel", "Meine Top 25", "Musik der 90er", "Zuletzt gespielt", "MyPlaylist"};
  // Eighteen names in file order, with folders and the playlists inside them listed flat.
  EXPECT_EQ(playlistNames(*library), expected);
  EXPECT_EQ(tracksOf(*library, 1)->Count(), 12);
  EXPECT_EQ(tracksOf(*library, 3)->Count(), 0);    // a built-in playlist without items
  EXPECT_EQ(tracksOf(*library, 10)->Count(), 4);   // a folder playlist with its own items
  EXPECT_EQ(tracksOf(*library, 18)->Count(), 12);

  struct Row {
    int playlist, index;
    const char *name, *artist, *time, *location;
  } rows[] = {
      {1, 1, "[](){}&'!;#", "Special Characters", "4:00", "D:/Music/[](){}&'!;#.mp3"},
      {1, 5, "Das Öl", "Die Orsons", "3:34", "D:/Music/Die Orsons/What's goes (2015)/17. Das Öl.mp3"},
      {1, 10, "§$%=~°^", "Special Characters", "4:00", "D:/Music/§$%=~°^.mp3"},
      {1, 11, "`´ß+", "Special Characters", "4:00", "D:/Music/`´ß+.mp3"},
      {1, 12, "Mama, Kannst Du Mich Abholen I", "Alligatoah", "1:35",
       "D:/Music/Alligatoah/Musik ist keine Lösung (Limitierte Fanbox) (2015)/CD 1 Musik ist keine "
       "Lösung/06. Mama, Kannst Du Mich Abholen I.mp3"},
      {18, 1, "Das Öl", "Die Orsons", "3:34", "D:/Music/Die Orsons/What's goes (2015)/17. Das Öl.mp3"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // asFileTrack throws for tracks that are not files, so every row here has to be a file track.
    const auto track = tracksOf(*library, row.playlist)->Item(row.index)->asFileTrack();
    EXPECT_EQ(track->Index(), row.index);
    EXPECT_EQ(track->Name(), row.name);
    EXPECT_EQ(track->Artist(), row.artist);
    EXPECT_EQ(track->Time(), row.time);
    EXPECT_EQ(track->Location(), row.location);
  }
}

// Ids 7, 3, 5 are not sorted, so the checks tell item order apart from id order.
TEST_F(MusicLibraryTest, KeepsPlaylistOrderAndTheTrackOrderOfEachPlaylist) {
  const auto library = openPlistMusicLibrary(write(
      {{.id = 7, .name = "七"}, {.id = 3, .name = "三"}, {.id = 5, .name = "五"}},
      {{.name = "ライブラリ", .items = std::vector{7, 3, 5}, .master = true},
       {.name = "逆順", .items = std::vector{5, 3, 7}},
       {.name = "空のプレイリスト"},
       {.name = "知らない曲", .items = std::vector{3, 99, 7}}}));

  EXPECT_EQ(playlistNames(*library),
            (std::vector<std::string>{"ライブラリ", "逆順", "空のプレイリスト", "知らない曲"}));
  const auto reversed = tracksOf(*library, 2);
  ASSERT_EQ(reversed->Count(), 3);
  // Index is the position within this playlist: "五" has id 5 but Index 1 in the reversed list.
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(reversed->Item(i)->asFileTrack()->Index(), i);
  EXPECT_EQ(reversed->Item(1)->asFileTrack()->Name(), "五");
  EXPECT_EQ(reversed->Item(3)->asFileTrack()->Name(), "七");
  EXPECT_EQ(tracksOf(*library, 3)->Count(), 0);
  // An item naming a track the export does not hold is left out.
  const auto unknown = tracksOf(*library, 4);
  // Items 3, 99, 7 lose the unknown 99, so "七" moves from third place to second.
  ASSERT_EQ(unknown->Count(), 2);
  EXPECT_EQ(unknown->Item(2)->asFileTrack()->Name(), "七");
}

TEST_F(MusicLibraryTest, OnlyFileTracksCastToFileTracks) {
  // A nullopt type or location writes no key at all, which covers old exports that have no kind.
  struct Case {
    std::optional<std::string> type, location;
    bool file;
  } cases[] = {
      {"File", "file://localhost/C:/a.mp3", true},
      {"File", std::nullopt, true},
      {"URL", "http://radio.example/stream", false},
      {"Remote", std::nullopt, false},
      // Old exports have no kind: the scheme of the location tells.
      {std::nullopt, "file:///Users/op/a.mp3", true},
      {std::nullopt, "FILE://localhost/C:/a.mp3", true},
      {std::nullopt, "http://radio.example/stream", false},
      {std::nullopt, std::nullopt, true},
  };
  std::vector<FixtureTrack> tracks;
  // Ids start at 1 so that the track with id i + 1 sits at Item(i + 1) of the master playlist.
  for (size_t i = 0; i < std::size(cases); ++i) {
    tracks.push_back({.id = static_cast<int>(i + 1), .name = "t", .location = cases[i].location,
                      .type = cases[i].type});
  }
  const auto library = openWith(tracks);
  const auto collection = tracksOf(*library, 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const auto track = collection->Item(static_cast<int>(i + 1));
    if (cases[i].file) {
      EXPECT_NO_THROW(track->asFileTrack());
    } else {
      try {
        track->asFileTrack();
        ADD_FAILURE() << "a track that is not a file cast to a file track";
      } catch (const Exception& e) {
        // The exact message is checked, not just the exception type.
        EXPECT_STREQ(e.what(), "Interface not supported");
      }
    }
  }
}

// Milliseconds are cut off, not rounded, to whole seconds (999 gives 0:00), then shown as m:ss, or
// as h:mm:ss from one hour on: 36061000 ms is 36061 s, 10 h 1 min 1 s, "10:01:01". A missing or
// negative length gives an empty string.
TEST_F(MusicLibraryTest, TimeIsTheLengthInMinutesAndSeconds) {
  struct Case {
    std::optional<long long> ms;
    const char* text;
  } cases[] = {
      {0, "0:00"},          {999, "0:00"},           {59999, "0:59"},       {60000, "1:00"},
      {240300, "4:00"},     {3599999, "59:59"},      {3600000, "1:00:00"},  {36061000, "10:01:01"},
      {std::nullopt, ""},   {-5, ""},
  };
  std::vector<FixtureTrack> tracks;
  for (size_t i = 0; i < std::size(cases); ++i) {
    tracks.push_back({.id = static_cast<int>(i + 1), .name = "t", .totalTime = cases[i].ms});
  }
  const auto library = openWith(tracks);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(tracksOf(*library, 1)->Item(static_cast<int>(i + 1))->asFileTrack()->Time(),
              cases[i].text)
        << i;
  }
}

// Percent escapes are decoded as UTF-8 and '+' stays '+'. A path with bad escapes (%G1, a cut %2)
// or with %00 comes back unchanged. An empty host or localhost is dropped, a leading slash before
// a drive letter goes, another host becomes //server, and a URL that is not a file URL passes
// through unchanged.
TEST_F(MusicLibraryTest, LocationIsTheDecodedLocalPath) {
  struct Case {
    const char *url, *path;
  } cases[] = {
      {"file://localhost/D:/Music/a%20b.mp3", "D:/Music/a b.mp3"},
      {"file:///Users/op/Music/a%20b.mp3", "/Users/op/Music/a b.mp3"},
      {"file://localhost/home/op/%E6%9C%9D%E3%81%AE%E6%9B%B2.mp3", "/home/op/朝の曲.mp3"},
      {"file:///home/op/a+b%2Bc.mp3", "/home/op/a+b+c.mp3"},
      {"file:///home/op/100%25%20mix.mp3", "/home/op/100% mix.mp3"},
      {"file:///home/op/%5B%5D%7B%7D%3B%23.mp3", "/home/op/[]{};#.mp3"},
      {"file:///home/op/bad%G1%2.mp3", "/home/op/bad%G1%2.mp3"},
      {"file:///home/op/cut%00here.mp3", "/home/op/cut%00here.mp3"},
      {"file:///C:/a.mp3", "C:/a.mp3"},
      {"file://server/share/a%20b.mp3", "//server/share/a b.mp3"},
      {"http://radio.example/a%20b", "http://radio.example/a%20b"},
      {"", ""},
  };
  std::vector<FixtureTrack> tracks;
  for (size_t i = 0; i < std::size(cases); ++i) {
    tracks.push_back({.id = static_cast<int>(i + 1), .name = "t", .location = cases[i].url,
                      .type = "File"});
  }
  const auto library = openWith(tracks);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(tracksOf(*library, 1)->Item(static_cast<int>(i + 1))->asFileTrack()->Location(),
              cases[i].path)
        << cases[i].url;
  }
}

// One source, one playlist and two tracks, so each level accepts exactly 1..Count.
TEST_F(MusicLibraryTest, IndexesOutsideOneToCountThrow) {
  const auto library = openWith({{.id = 1, .name = "a"}, {.id = 2, .name = "b"}});
  EXPECT_THROW(library->Sources()->Item(0), Exception);
  EXPECT_THROW(library->Sources()->Item(2), Exception);
  EXPECT_THROW(playlistsOf(*library)->Item(0), Exception);
  EXPECT_THROW(playlistsOf(*library)->Item(2), Exception);
  EXPECT_THROW(tracksOf(*library, 1)->Item(0), Exception);
  EXPECT_THROW(tracksOf(*library, 1)->Item(3), Exception);
  EXPECT_NO_THROW(tracksOf(*library, 1)->Item(2));
}

// Every bad file must throw an Exception whose message contains the file's path.
TEST_F(MusicLibraryTest, FilesThatAreNoLibraryFailToOpen) {
  struct Case {
    const char* name;
    const char* text;
  } cases[] = {
      {"empty", ""},
      {"not xml", "Track ID,Name\n1,a\n"},
      {"cut short", "<?xml version=\"1.0\"?><plist><dict><key>Tracks</key><dict><key>1</key>"},
      {"other document", "<?xml version=\"1.0\"?><html><body/></html>"},
      {"array plist", "<?xml version=\"1.0\"?><plist><array/></plist>"},
      {"settings plist", "<plist><dict><key>Volume</key><integer>3</integer></dict></plist>"},
      {"value without key", "<plist><dict><string>x</string></dict></plist>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeTextFile(path("bad.xml"), c.text);
    try {
      openPlistMusicLibrary(path("bad.xml"));
      ADD_FAILURE() << "opened";
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find(path("bad.xml")), std::string::npos) << e.what();
    }
  }
  // A missing file throws too; its message is not checked.
  EXPECT_THROW(openPlistMusicLibrary(path("missing.xml")), Exception);
}

// Each walk from Sources reads the file again if it changed, while objects fetched earlier keep
// the reading they came from.
TEST_F(MusicLibraryTest, ReadsTheFileAgainWhenItChanges) {
  const std::string file = write({{.id = 1, .name = "古い曲"}},
                                 {{.name = "Library", .items = std::vector{1}, .master = true}});
  const auto library = openPlistMusicLibrary(file);
  // Taken from the first reading, before the file is rewritten.
  const auto before = playlistsOf(*library)->Item(1);

  write({{.id = 1, .name = "新しい曲"}, {.id = 2, .name = "二曲目"}},
        {{.name = "Library", .items = std::vector{1, 2}, .master = true},
         {.name = "新しいプレイリスト", .items = std::vector{2}}});
  EXPECT_EQ(playlistNames(*library),
            (std::vector<std::string>{"Library", "新しいプレイリスト"}));
  EXPECT_EQ(tracksOf(*library, 1)->Item(1)->asFileTrack()->Name(), "新しい曲");
  // What was fetched before keeps the reading it came from.
  EXPECT_EQ(before->Tracks()->Count(), 1);
  EXPECT_EQ(before->Tracks()->Item(1)->asFileTrack()->Name(), "古い曲");

  // A broken rewrite fails the walk and keeps nothing half read; a good one is read again.
  writeTextFile(file, "<plist><dict><key>Tracks</key>");
  // Called twice to show that the failure is not remembered as a broken state: each call fails on
  // its own reading.
  EXPECT_THROW(library->Sources(), Exception);
  EXPECT_THROW(library->Sources(), Exception);
  // This rewrite leaves out the master flag, yet playlist 1 is still read.
  write({{.id = 1, .name = "直った曲"}}, {{.name = "Library", .items = std::vector{1}}});
  EXPECT_EQ(tracksOf(*library, 1)->Item(1)->asFileTrack()->Name(), "直った曲");

  std::filesystem::remove(file);
  // Once the file is gone, the next walk throws rather than serving the last reading.
  EXPECT_THROW(library->Sources(), Exception);
}

class ConnectMusicLibraryTest : public MusicLibraryTest {
 protected:
  void SetUp() override {
    // An unset variable is saved as nullopt so TearDown can unset it again instead of setting it
    // empty.
    for (const char* name : {"TOLLMERE_LIBRARY", "HOME", "XDG_CONFIG_HOME", "XDG_MUSIC_DIR"}) {
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
      else saved_.emplace_back(name, std::nullopt);
    }
    // The music folder is $HOME/Music when no user-dirs file says otherwise.
    setenv("HOME", dir_.path().toUtf8().constData(), 1);
    // The config directory never gets a user-dirs file, so the music folder falls back to
    // $HOME/Music.
    setenv("XDG_CONFIG_HOME", path("config").c_str(), 1);
    unsetenv("XDG_MUSIC_DIR");
    unsetenv("TOLLMERE_LIBRARY");
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }
  // Creates the parent folders and writes an empty library whose only playlist carries the given
  // name, so a test can tell which file was opened.
  std::string writeNamed(const std::string& relative, const std::string& playlist) {
    std::filesystem::create_directories(std::filesystem::path(path(relative)).parent_path());
    return write({}, {{.name = playlist, .items = std::vector<int>{}, .master = true}}, relative);
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(ConnectMusicLibraryTest, TakesTheFileNamedInTheEnvironmentFirst) {
  writeNamed("Music/iTunes/iTunes Music Library.xml", "usual");
  const std::string named = writeNamed("elsewhere/export.xml", "named");
  setenv("TOLLMERE_LIBRARY", named.c_str(), 1);
  // The file named by TOLLMERE_LIBRARY wins over the one in the music folder.
  EXPECT_EQ(playlistNames(*connectMusicLibrary()), std::vector<std::string>{"named"});

  setenv("TOLLMERE_LIBRARY", path("elsewhere/missing.xml").c_str(), 1);
  // A named file that is missing throws; there is no fallback to the music folder.
  EXPECT_THROW(connectMusicLibrary(), Exception);

  setenv("TOLLMERE_LIBRARY", "", 1);
  // An empty value counts as unset, so the usual location is searched.
  EXPECT_EQ(playlistNames(*connectMusicLibrary()), std::vector<std::string>{"usual"});
}

TEST_F(ConnectMusicLibraryTest, FindsTheExportInTheMusicFolder) {
  // With neither export present yet, connecting throws.
  EXPECT_THROW(connectMusicLibrary(), Exception);
  writeNamed("Music/Music/Library.xml", "music app");
  EXPECT_EQ(playlistNames(*connectMusicLibrary()), std::vector<std::string>{"music app"});
  writeNamed("Music/iTunes/iTunes Library.xml", "itunes");
  // Once both exist, the file written second is taken over the Music/Music one.
  EXPECT_EQ(playlistNames(*connectMusicLibrary()), std::vector<std::string>{"itunes"});
}

}  // namespace
