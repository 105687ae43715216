/*
 * Drives TForm2 through its real widgets against a temporary plist music library built from the
 * fixture tracks and playlists: showing the form fills ListBox1 with playlist names, selecting a
 * row there fills ListView1 with that playlist's file tracks, and OK copies the checked rows into
 * the shared schedule list. ImportWindowTest owns the host widget, the schedule list and the
 * import button given to every form, and an ErrorRecorder as the form's Dialogs, so each test
 * reads back schedule entries and error messages afterwards. The default connector opens the
 * library file afresh on each call, so tests can rewrite or break the file between showings.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "LibraryFixtures.h"
#include "app/AirTime.h"
#include "app/ListItemEx.h"
#include "app/Unit2.h"
#include "components/RVListView.h"
#include "platform/Dialogs.h"

namespace {

// Records the error boxes; the window opens no other box.
class ErrorRecorder : public Dialogs {
 public:
  // Keeps every error message in the order shown, so a test can assert either that none appeared
  // or the exact text of one.
  void showError(const std::string& message) override { errors.push_back(message); }
  void showMessage(const std::string&, const std::string&, Icon) override {}
  // The file, choice and input boxes all give back nothing (an empty optional, or -1 from choose),
  // so any such path the form took would see a cancelled box.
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

  // Never cleared, so within one test it collects the errors of every form built there.
  std::vector<std::string> errors;
};

// Playlists: the whole library; three file tracks; a stream in the middle; an empty one.
const std::vector<FixtureTrack> kTracks = {
    {.id = 11, .name = "朝のテーマ", .artist = "放送部", .totalTime = 185000,
     .location = "file://localhost/C:/Music/%E6%9C%9D/theme%20one.mp3", .type = "File"},
    {.id = 12, .name = "天気予報", .artist = "気象班", .totalTime = 62000,
     .location = "file:///home/op/Music/%E5%A4%A9%E6%B0%97+news.mp3", .type = "File"},
    {.id = 13, .name = "ネットラジオ", .artist = "局", .location = "http://radio.example/live",
     .type = "URL"},
    {.id = 14, .name = "時報", .artist = "局", .totalTime = 3723000,
     .location = "file:///home/op/Music/%E6%99%82%E5%A0%B1.wav", .type = "File"},
    {.id = 15, .name = "エンディング", .artist = "放送部", .totalTime = 240000,
     .location = "file:///home/op/Music/ending.mp3"},
};
// Expected listings: "朝の番組" gives kTheme, kWeather and kTimeSignal in that order; "ジングル" gives 12
// and 11, then meets the URL track 13 and stops, so 14 and 15 never appear; the last playlist
// lists no rows.
const std::vector<FixturePlaylist> kPlaylists = {
    {.name = "ライブラリ", .items = std::vector{11, 12, 13, 14, 15}, .master = true},
    {.name = "朝の番組", .items = std::vector{11, 12, 14}},
    {.name = "ジングル", .items = std::vector{12, 11, 13, 14, 15}},
    {.name = "空のプレイリスト"},
};

// One list row as shown: the caption, then subitems 0 to 3, plus the check mark; the defaulted ==
// lets EXPECT_EQ compare whole lists.
struct Row {
  std::string no, name, artist, time, location;
  bool checked;
  bool operator==(const Row&) const = default;
};
const Row kTheme{"1", "朝のテーマ", "放送部", "3:05", "C:/Music/朝/theme one.mp3", true};
// 62000 ms gives "1:02"; the '+' in the URL stays a literal '+' in the path.
const Row kWeather{"2", "天気予報", "気象班", "1:02", "/home/op/Music/天気+news.mp3", true};
// Numbered "3" as the third row, not by its id; 3723000 ms is 1 h 2 min 3 s, so an hour or more
// adds a leading hours field.
const Row kTimeSignal{"3", "時報", "局", "1:02:03", "/home/op/Music/時報.wav", true};

// Lets gtest print a Row in failure messages, fields joined by '|'.
std::ostream& operator<<(std::ostream& out, const Row& row) {
  return out << row.no << "|" << row.name << "|" << row.artist << "|" << row.time << "|"
             << row.location << "|" << row.checked;
}

// Reads rows in list order without sorting, so comparisons also check order; item(r) is taken as
// non-null for every r below count().
std::vector<Row> rowsOf(const TRVListView& list) {
  std::vector<Row> rows;
  for (int r = 0; r < list.count(); ++r) {
    const TListItem* row = list.item(r);
    rows.push_back({row->caption(), row->subItem(0), row->subItem(1), row->subItem(2),
                    row->subItem(3), row->checked()});
  }
  return rows;
}

std::vector<std::string> playlistRows(const QListWidget& list) {
  std::vector<std::string> names;
  for (int r = 0; r < list.count(); ++r) names.push_back(list.item(r)->text().toStdString());
  return names;
}

/// The main window's part in the import: its schedule list and its import button.
class ImportWindowTest : public testing::Test {
 protected:
  ImportWindowTest() {
    schedule_ = new TRVListView(&host_);
    schedule_->setHeaderLabels({"放送時刻", "クリップ名", "アーティスト", "時間"});
    importButton_ = new QPushButton("iTunes からインポート", &host_);
    // The library is written before any form exists, because forms connect when constructed: tests
    // check the import button right after makeForm, without showing the form.
    libraryPath_ = QDir(dir_.path()).filePath("iTunes Music Library.xml").toStdString();
    writeTextFile(libraryPath_, libraryXml(kTracks, kPlaylists));
  }

  // Every form gets the same schedule, button, recorder and host; only the connector decides which
  // library it reads.
  std::unique_ptr<TForm2> makeForm(MusicLibraryConnector connect) {
    return std::make_unique<TForm2>(std::move(connect), schedule_, importButton_, dialogs_, &host_);
  }
  std::unique_ptr<TForm2> makeForm() {
    // The lambda holds its own copy of the path and opens the file on each call, so a rewritten
    // file is seen on the form's next read.
    return makeForm([path = libraryPath_] { return openPlistMusicLibrary(path); });
  }

  // One schedule item read back as TListItemEx, with its check mark as armed.
  struct Entry {
    std::string fileName, caption, name, artist, time;
    bool armed;
    double airTime;
    // Orders by fileName alone; imported duplicates are identical in every field, so after sorting
    // the lists still compare equal under the defaulted ==.
    bool operator<(const Entry& o) const { return fileName < o.fileName; }
    bool operator==(const Entry&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Entry& e) {
      return out << e.fileName << "|" << e.caption << "|" << e.name << "|" << e.artist << "|"
                 << e.time << "|" << e.armed << "|" << e.airTime;
    }
  };
  // Entries with equal captions have no defined order in the schedule.
  std::vector<Entry> scheduleEntries() const {
    std::vector<Entry> entries;
    for (int r = 0; r < schedule_->count(); ++r) {
      // static_cast takes every schedule item to be a TListItemEx; tests only add such items
      // themselves.
      const auto* e = static_cast<const TListItemEx*>(schedule_->item(r));
      entries.push_back({e->FileName, e->caption(), e->subItem(0), e->subItem(1), e->subItem(2),
                         e->checked(), e->AirTime});
    }
    std::sort(entries.begin(), entries.end());
    return entries;
  }
  // The entry OK should produce for a listed row: its location as file name, caption "00:00",
  // unchecked, and air time encodeAirTime(0, 0).
  static Entry importedFrom(const Row& row) {
    return {row.location, "00:00", row.name, row.artist, row.time, false, encodeAirTime(0, 0)};
  }

  // Declared first so it is destroyed last, after the host and its widgets are gone.
  QTemporaryDir dir_;
  // Parent of the schedule, the import button and each form; the forms themselves are destroyed
  // earlier by their unique_ptr.
  QWidget host_;
  TRVListView* schedule_;
  QPushButton* importButton_;
  ErrorRecorder dialogs_;
  std::string libraryPath_;
};

TEST_F(ImportWindowTest, BuildsTheWindowOfTheDesign) {
  const auto form = makeForm();
  EXPECT_EQ(form->windowTitle().toStdString(), "iTunes からインポート");
  EXPECT_EQ(form->isVisible(), false);
  EXPECT_EQ(form->ListBox1->parent(), form->Splitter1);
  EXPECT_EQ(form->ListView1->parent(), form->Splitter1);
  std::vector<std::string> headers;
  for (int c = 0; c < form->ListView1->columnCount(); ++c) {
    headers.push_back(form->ListView1->headerItem()->text(c).toStdString());
  }
  EXPECT_EQ(headers, (std::vector<std::string>{"No.", "トラック名", "アーティスト", "長さ",
                                               "ファイルのパス"}));
  EXPECT_EQ(form->BitBtn1->text().toStdString(), "OK");
  EXPECT_TRUE(form->BitBtn1->isDefault());
  EXPECT_EQ(form->BitBtn2->text().toStdString(), "キャンセル");
  EXPECT_EQ(form->Panel1->height(), 39);
  // With a readable library the form leaves the shared import button enabled.
  EXPECT_TRUE(importButton_->isEnabled());
  EXPECT_TRUE(dialogs_.errors.empty());
}

TEST_F(ImportWindowTest, WithoutAReadableLibraryTheImportButtonIsDisabledSilently) {
  struct Case {
    const char* name;
    const char* text;  // null: no file at all
  } cases[] = {
      {"missing", nullptr},
      {"broken", "<?xml version=\"1.0\"?><plist><dict><key>Tracks</key><dict>"},
      {"not a library", "<?xml version=\"1.0\"?><plist><dict/></plist>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Re-enabled before each case, since the button is shared and an earlier case may already have
    // disabled it.
    importButton_->setEnabled(true);
    const std::string path = QDir(dir_.path()).filePath("case.xml").toStdString();
    // Clears the previous case's file; remove returns false without throwing when nothing is
    // there.
    std::filesystem::remove(path);
    if (c.text) writeTextFile(path, c.text);
    // Only constructed, never shown, so the button must already be off after construction, with no
    // error box.
    const auto form = makeForm([path] { return openPlistMusicLibrary(path); });
    EXPECT_FALSE(importButton_->isEnabled());
    EXPECT_TRUE(dialogs_.errors.empty());
  }
}

TEST_F(ImportWindowTest, ConnectsToTheLibraryNamedInTheEnvironment) {
  // The value is copied into before, since the pointer from getenv may not stay valid once setenv
  // changes the variable.
  const char* saved = std::getenv("TOLLMERE_LIBRARY");
  const std::string before = saved ? saved : "";
  setenv("TOLLMERE_LIBRARY", libraryPath_.c_str(), 1);
  // connectMusicLibrary takes its path from TOLLMERE_LIBRARY; the four playlists show it read the
  // fixture file.
  const auto form = makeForm(connectMusicLibrary);
  form->show();
  EXPECT_EQ(form->ListBox1->count(), 4);
  EXPECT_TRUE(importButton_->isEnabled());

  // Points at a file that does not exist, so the second form turns the shared button off.
  setenv("TOLLMERE_LIBRARY", QDir(dir_.path()).filePath("none.xml").toUtf8().constData(), 1);
  const auto without = makeForm(connectMusicLibrary);
  EXPECT_FALSE(importButton_->isEnabled());

  // Restores the variable, or removes it if it was unset, so later tests see the original
  // environment.
  if (saved) setenv("TOLLMERE_LIBRARY", before.c_str(), 1);
  else unsetenv("TOLLMERE_LIBRARY");
}

TEST_F(ImportWindowTest, ShowingListsThePlaylistsAndAClickListsTheTracksChecked) {
  const auto form = makeForm();
  form->show();
  EXPECT_EQ(playlistRows(*form->ListBox1),
            (std::vector<std::string>{"ライブラリ", "朝の番組", "ジングル", "空のプレイリスト"}));
  EXPECT_EQ(form->ListView1->count(), 0);

  // Records, for each batch of inserted rows, whether ListView1 was redrawing at that moment.
  std::vector<bool> redrawDuringListing;
  QObject::connect(form->ListView1->model(), &QAbstractItemModel::rowsInserted, form.get(),
                   [&] { redrawDuringListing.push_back(form->ListView1->updatesEnabled()); });
  // Selecting the row alone triggers the listing; no click is needed.
  form->ListBox1->setCurrentRow(1);
  EXPECT_EQ(rowsOf(*form->ListView1), (std::vector<Row>{kTheme, kWeather, kTimeSignal}));
  ASSERT_FALSE(redrawDuringListing.empty());
  // Every insertion must happen with updates off, and updates must be back on once listing ends.
  EXPECT_EQ(redrawDuringListing, std::vector<bool>(redrawDuringListing.size(), false));
  EXPECT_TRUE(form->ListView1->updatesEnabled());

  // Selecting the empty playlist clears the rows listed before.
  form->ListBox1->setCurrentRow(3);
  EXPECT_EQ(form->ListView1->count(), 0);
  EXPECT_TRUE(dialogs_.errors.empty());
}

TEST_F(ImportWindowTest, ListingStopsAtTheFirstTrackThatIsNotAFile) {
  const auto form = makeForm();
  form->show();
  // Row 2 is "ジングル": tracks 12, 11, then the URL track 13.
  form->ListBox1->setCurrentRow(2);

  // The row added for the URL track stays in the list with no text and no check mark; no rows
  // follow it.
  const Row empty{"", "", "", "", "", false};
  EXPECT_EQ(rowsOf(*form->ListView1), (std::vector<Row>{{"1", "天気予報", "気象班", "1:02",
                                                          "/home/op/Music/天気+news.mp3", true},
                                                         {"2", "朝のテーマ", "放送部", "3:05",
                                                          "C:/Music/朝/theme one.mp3", true},
                                                         empty}));
  // Exactly one error box, with this text.
  EXPECT_EQ(dialogs_.errors, std::vector<std::string>{"Interface not supported"});
  EXPECT_TRUE(form->ListView1->updatesEnabled());
}

TEST_F(ImportWindowTest, OkAddsTheCheckedTracksAsUnarmedEntriesAtMidnight) {
  struct Case {
    const char* name;
    std::vector<bool> checks;
    std::vector<Row> imported;
  } cases[] = {
      {"none", {false, false, false}, {}},
      {"two", {true, false, true}, {kTheme, kTimeSignal}},
      {"all", {true, true, true}, {kTheme, kWeather, kTimeSignal}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The schedule is shared across cases; clearing it keeps one case's entries out of the next.
    schedule_->clear();
    const auto form = makeForm();
    form->show();
    form->ListBox1->setCurrentRow(1);
    // Listed rows start checked, as in kTheme, so each case sets all three marks explicitly.
    for (int r = 0; r < 3; ++r) form->ListView1->item(r)->setChecked(c.checks[r]);

    form->BitBtn1->click();

    std::vector<Entry> expected;
    for (const Row& row : c.imported) expected.push_back(importedFrom(row));
    // Sorted by file name, the same way scheduleEntries sorts.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(scheduleEntries(), expected);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Accepted);
    // The track list keeps its rows and marks for the next showing.
    EXPECT_EQ(form->ListView1->count(), 3);
    EXPECT_EQ(form->ListView1->item(1)->checked(), c.checks[1]);
  }
  EXPECT_TRUE(dialogs_.errors.empty());
}

TEST_F(ImportWindowTest, ImportedEntriesTakeTheirPlaceInTheSortedSchedule) {
  // An entry already in the schedule at "07:05" must end up after the three imported "00:00"
  // entries.
  auto* later = schedule_->addItem<TListItemEx>();
  later->setCaption("07:05");
  const auto form = makeForm();
  form->show();
  form->ListBox1->setCurrentRow(1);
  form->BitBtn1->click();

  std::vector<std::string> captions;
  for (int r = 0; r < schedule_->count(); ++r) captions.push_back(schedule_->item(r)->caption());
  EXPECT_EQ(captions, (std::vector<std::string>{"00:00", "00:00", "00:00", "07:05"}));
  // The schedule's sort type is text, under which "00:00" comes before "07:05".
  EXPECT_EQ(schedule_->sortType(), TRVListView::stText);
}

TEST_F(ImportWindowTest, ShowingAgainAndOkAddsTheSameTracksAgain) {
  const auto form = makeForm();
  form->show();
  form->ListBox1->setCurrentRow(1);
  // Unchecks kWeather, so the first OK imports only kTheme and kTimeSignal.
  form->ListView1->item(1)->setChecked(false);
  QTest::keyClick(form.get(), Qt::Key_Return);  // Enter presses OK
  ASSERT_EQ(schedule_->count(), 2);

  // The second showing refills the playlists but keeps ListView1's rows and marks, so OK with no
  // new selection imports the same two tracks again.
  form->show();
  EXPECT_EQ(form->ListBox1->count(), 4);
  EXPECT_EQ(rowsOf(*form->ListView1).size(), 3u);  // tracks kept while playlists are refilled
  form->BitBtn1->click();
  // Duplicates are not merged: the schedule ends with four entries.
  std::vector<Entry> twice = {importedFrom(kTheme), importedFrom(kTheme),
                              importedFrom(kTimeSignal), importedFrom(kTimeSignal)};
  std::sort(twice.begin(), twice.end());
  EXPECT_EQ(scheduleEntries(), twice);
}

TEST_F(ImportWindowTest, CancelAndEscAddNothing) {
  const auto form = makeForm();
  form->show();
  form->ListBox1->setCurrentRow(0);
  form->BitBtn2->click();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->result(), QDialog::Rejected);

  form->show();
  // Escape closes the dialog as Cancel does, adding nothing.
  QTest::keyClick(form.get(), Qt::Key_Escape);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(schedule_->count(), 0);
}

TEST_F(ImportWindowTest, EachShowingListsTheLibraryAsItIsNow) {
  const auto form = makeForm();
  form->show();
  form->ListBox1->setCurrentRow(1);
  form->BitBtn2->click();

  // The library now has two playlists, one of them new; the next showing must read the file again.
  writeTextFile(libraryPath_,
                libraryXml(kTracks, {{.name = "ライブラリ", .items = std::vector{11}, .master = true},
                                     {.name = "夕方の番組", .items = std::vector{15, 14}}}));
  form->show();
  EXPECT_EQ(playlistRows(*form->ListBox1), (std::vector<std::string>{"ライブラリ", "夕方の番組"}));
  form->ListBox1->setCurrentRow(1);
  ASSERT_EQ(form->ListView1->count(), 2);
  // Rows follow playlist order, 15 before 14; track 15, given no type in the fixture, is still
  // listed.
  EXPECT_EQ(form->ListView1->item(0)->subItem(0), "エンディング");
  EXPECT_TRUE(dialogs_.errors.empty());
}

TEST_F(ImportWindowTest, ALibraryThatCanNoLongerBeReadShowsTheErrorBox) {
  const auto form = makeForm();
  form->show();
  form->ListBox1->setCurrentRow(1);
  // Truncates the file after a first listing has succeeded.
  writeTextFile(libraryPath_, "<plist><dict><key>Tracks</key>");

  // Selecting another playlist reads the file again and fails; the single error box names the
  // library path.
  form->ListBox1->setCurrentRow(0);
  ASSERT_EQ(dialogs_.errors.size(), 1u);
  EXPECT_NE(dialogs_.errors[0].find(libraryPath_), std::string::npos) << dialogs_.errors[0];
  EXPECT_EQ(form->ListView1->count(), 3);  // what was listed stays
  EXPECT_TRUE(form->ListView1->updatesEnabled());
  // The button stays enabled: a read failure after connecting only shows the error.
  EXPECT_TRUE(importButton_->isEnabled());
}

TEST_F(ImportWindowTest, ListsARealExport) {
  // TOLLMERE_FIXTURES is a path prefix for shared fixture files; the test is skipped when this one
  // is absent.
  const std::string file = std::string(TOLLMERE_FIXTURES) + "/library/itunes-library-de-folders.xml";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no shared fixtures at " << file;
  const auto form = makeForm([file] { return openPlistMusicLibrary(file); });
  form->show();
  ASSERT_EQ(form->ListBox1->count(), 18);
  // The last of the 18 playlists.
  EXPECT_EQ(form->ListBox1->item(17)->text().toStdString(), "MyPlaylist");
  form->ListBox1->setCurrentRow(17);
  ASSERT_EQ(form->ListView1->count(), 12);
  // Like kTheme, the location comes out as a drive-letter path.
  EXPECT_EQ(rowsOf(*form->ListView1)[0],
            (Row{"1", "Das Öl", "Die Orsons", "3:34",
                 "D:/Music/Die Orsons/What's goes (2015)/17. Das Öl.mp3", true}));
  EXPECT_TRUE(dialogs_.errors.empty());
}

}  // namespace
