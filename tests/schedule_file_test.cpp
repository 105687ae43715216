/*
 * Checks that writeScheduleFile and readScheduleFile give back the same rows, with air times equal
 * bit for bit. It also checks that a cut file and malformed schedule lines throw Exception. The
 * written file is an M3U in which readForeignPlaylist finds each clip's path; an #EXTINF line
 * comes before each row that has a path, and a row count closes the file. Further cases read plain
 * M3U and XSPF playlists into paths.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "app/ForeignPlaylist.h"
#include "app/ScheduleFile.h"
#include "platform/Exception.h"

namespace {

using Rows = std::vector<ScheduleRow>;
using Texts = std::vector<std::string>;

// 1988-02-19 in the schedule's day count, plus hours and minutes.
double airTime(int hour, int minute) { return 32192 + (hour * 60 + minute) / 1440.0; }

ScheduleRow row(std::string file, double air, bool armed, std::string caption, Texts subItems) {
  // Fields in aggregate order: file name, air time, armed flag, caption and sub-items.
  return {std::move(file), air, armed, std::move(caption), std::move(subItems)};
}

ScheduleRow complete(std::string file, int hour, int minute, bool armed = true) {
  char caption[8];
  // An 8-byte buffer holds "HH:MM" and its NUL; for example, 7 and 5 give "07:05".
  std::snprintf(caption, sizeof caption, "%02d:%02d", hour, minute);
  return row(file, airTime(hour, minute), armed, caption, {"title", "artist", "03:12"});
}

std::string written(const Rows& rows, const std::string& baseFolder) {
  ScheduleRows shared;
  // Wraps copies in shared pointers to const rows, the form writeScheduleFile takes.
  for (const ScheduleRow& row : rows) shared.push_back(std::make_shared<const ScheduleRow>(row));
  return writeScheduleFile(shared, baseFolder);
}

// Rows equal, AirTime bit for bit.
void expectSameRows(const Rows& read, const Rows& written) {
  ASSERT_EQ(read.size(), written.size());
  for (size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i], written[i]) << "row " << i;
    // == on doubles treats -0.0 as 0.0, so the bit comparison is what catches a lost sign or
    // rounding.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(read[i].airTime),
              std::bit_cast<std::uint64_t>(written[i].airTime))
        << "row " << i;
  }
}

Rows manyRows(int count) {
  Rows rows;
  for (int i = 0; i < count; ++i) {
    // Row i airs at hour i/60%24 and minute i%60 and is armed when i%3 is 0; for example, i=125
    // gives 02:05, unarmed, with a third sub-item of "0:05".
    rows.push_back(row("/music/clip " + std::to_string(i) + ".ogg", airTime(i / 60 % 24, i % 60),
                       i % 3 == 0, "x", {"曲 " + std::to_string(i), "アーティスト", "0:0" + std::to_string(i % 10)}));
  }
  return rows;
}

struct RoundTrip {
  const char* name;
  Rows rows;
};

class ScheduleFileRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(ScheduleFileRoundTrip, GivesBackEveryRowExactly) {
  const Rows& rows = GetParam().rows;
  const std::string text = written(rows, "/home/op");
  // The writer's own output must be recognised as a schedule file.
  EXPECT_TRUE(isScheduleFile(text));
  expectSameRows(readScheduleFile(text), rows);
}

// The cases cover non-UTF-8 bytes, line breaks and separator characters inside fields, rows with
// fewer than three sub-items, an air time of -0.0, tiny and negative air times, no rows, and 10000
// rows.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScheduleFileRoundTrip,
    testing::Values(
        RoundTrip{"Japanese", {row("/音楽/朝の番組.ogg", airTime(7, 5), true, "07:05",
                                   {"おはよう", "山田 太郎", "3:05"})}},
        RoundTrip{"Separators",
                  {row("/m/a b#c,d=e\"f'g%h.ogg", airTime(9, 0), false, "09:00",
                       {" lead, and = \"quoted\" #hash", "a%20b", "% ,=#"})}},
        RoundTrip{"LineBreakInPath", {row("/m/two\nlines\r.ogg", airTime(1, 2), true, "01:02",
                                          {"line\nbreak", "", ""})}},
        RoundTrip{"BytesNotUtf8", {row("/m/\x83\x65\x83\x58\x83g.mp3\xff", airTime(0, 0), false,
                                       "00:00", {"\xc3", "\xe3\x81", "\xed\xa0\x80"})}},
        RoundTrip{"ControlsAndSeparatorsOfUnicode",
                  {row("/m/\t\x7f\xc2\x85\xe2\x80\xa8.ogg", airTime(2, 0), true, "02:00", {})}},
        RoundTrip{"RelativePath", {complete("clips/jingle.wav", 10, 30)}},
        RoundTrip{"Url", {complete("http://radio.example/live?x=1&y=%41", 12, 0)}},
        RoundTrip{"EmptyPath", {complete("", 13, 0, false)}},
        RoundTrip{"HalfMadeRows",
                  {row("/m/failed.ogg", airTime(0, 0), false, "", {}),
                   row("/m/date.ogg", 0, false, "", {}),
                   row("/m/one.ogg", airTime(5, 0), true, "05:00", {"only title"})}},
        RoundTrip{"ShiftedAndOddAirTimes",
                  {row("/a", (airTime(23, 50) * 1440 + 20) / 1440, true, "00:10", {}),
                   row("/b", (airTime(0, 10) * 1440 - 7) / 1440, true, "00:03", {}),
                   row("/c", -0.0, false, "", {}), row("/d", -1234.5678901234567, false, "", {}),
                   row("/e", 1e-300, false, "", {})}},
        RoundTrip{"NoRows", {}}, RoundTrip{"TenThousandRows", manyRows(10000)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScheduleFile, FileCutShortIsKnownAsCut) {
  const Rows rows = {complete("/m/one.ogg", 7, 0), complete("/m/two.ogg", 8, 0),
                     complete("/m/three.ogg", 9, 0)};
  const std::string text = written(rows, "/");
  // The second entry line starts at secondEntry; 30 bytes later falls inside it.
  const size_t secondEntry = text.find("#TOLLMERE-ENTRY:", text.find("#TOLLMERE-ENTRY:") + 1);
  const size_t thirdRow = text.find("#EXTINF", text.find("/m/two.ogg\n"));
  const size_t end = text.find("#TOLLMERE-END");
  // The cuts are: inside an entry, before the third row, before the end line, inside the end line
  // (15 bytes takes "#TOLLMERE-END:" and one more), just after "#EXTM3U\n", and nothing at all.
  for (size_t cut : {secondEntry + 30, thirdRow, end, end + 15, size_t{8}, size_t{0}}) {
    SCOPED_TRACE(cut);
    EXPECT_THROW(readScheduleFile(text.substr(0, cut)), Exception);
  }
  // The end line without its line feed is whole.
  expectSameRows(readScheduleFile(text.substr(0, text.size() - 1)), rows);
}

TEST(ScheduleFile, LinesOfOursThatCannotBeReadAreRefused) {
  const std::string head = "#EXTM3U\n#TOLLMERE-SCHEDULE:1\n";
  const std::string end = "#TOLLMERE-END:rows=1\n";
  const std::string good = "#TOLLMERE-ENTRY:air=1.5,armed=1,file=%2Fa,caption=x";
  // Field values are percent-decoded, so "%2Fa" reads as "/a".
  EXPECT_EQ(readScheduleFile(head + good + "\n" + end).at(0).fileName, "/a");
  // The cases are: air not a number, air missing, an armed value other than 0 or 1, a cut-off
  // escape, four sub-items, an unknown key, and an empty entry.
  for (const std::string bad :
       {"#TOLLMERE-ENTRY:air=x,armed=1,file=a,caption=", "#TOLLMERE-ENTRY:armed=1,file=a,caption=",
        "#TOLLMERE-ENTRY:air=1,armed=2,file=a,caption=", "#TOLLMERE-ENTRY:air=1,armed=1,file=%4,caption=",
        "#TOLLMERE-ENTRY:air=1,armed=1,file=a,caption=,sub=1,sub=2,sub=3,sub=4",
        "#TOLLMERE-ENTRY:air=1,armed=1,file=a,caption=,colour=red", "#TOLLMERE-ENTRY:"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(readScheduleFile(head + bad + "\n" + end), Exception);
  }
  // A plain M3U without the schedule line is refused, and so is schedule version 2.
  EXPECT_THROW(readScheduleFile("#EXTM3U\n/m/a.ogg\n"), Exception);
  EXPECT_THROW(readScheduleFile("#EXTM3U\n#TOLLMERE-SCHEDULE:2\n#TOLLMERE-END:rows=0\n"), Exception);
  EXPECT_FALSE(isScheduleFile("#EXTM3U\n/m/a.ogg\n"));
  EXPECT_FALSE(isScheduleFile("<?xml version=\"1.0\"?><playlist/>"));
}

TEST(ScheduleFile, OtherPlayersFindEveryClipWithItsTitle) {
  const Rows rows = {
      row("/m/朝.ogg", airTime(7, 0), true, "07:00", {"朝", "局", "1:02:03"}),
      row("rel/b.ogg", airTime(8, 0), true, "08:00", {"B", "", "0:30"}),
      row("", airTime(8, 30), true, "08:30", {"no path", "", ""}),
      row("/m/new\nline.ogg", airTime(9, 0), false, "09:00", {}),
      row("/m/\xff.ogg", airTime(9, 30), false, "09:30", {"t", "a", ""}),
      row("https://radio.example/s", airTime(10, 0), false, "10:00", {"stream", "", "-"}),
  };
  const std::string text = written(rows, "/home/op");
  // The relative path is resolved against the base folder given to the writer, not the playlist's
  // folder. The row without a path is left out. A line break or a 0xFF byte in a path is still
  // returned exactly.
  EXPECT_EQ(readForeignPlaylist(text, "/elsewhere/list.m3u8"),
            (Texts{"/m/朝.ogg", "/home/op/rel/b.ogg", "/m/new\nline.ogg", "/m/\xff.ogg",
                   "https://radio.example/s"}));
  // The duration "1:02:03" becomes 3723 seconds, and the title reads "artist - title".
  EXPECT_NE(text.find("#EXTINF:3723,局 - 朝\n#TOLLMERE-ENTRY:"), std::string::npos) << text;
  // An empty artist still leaves " - " before the title.
  EXPECT_NE(text.find("#EXTINF:30, - B\n"), std::string::npos);
  // An empty duration is written as -1.
  EXPECT_NE(text.find("#EXTINF:-1,a - t\n"), std::string::npos);
  // The row without a path has no #EXTINF, which other players would give to the next clip.
  const size_t noPath = text.rfind('\n', text.find("no%20path"));
  const size_t before = text.rfind('\n', noPath - 1);
  EXPECT_EQ(text.substr(before + 1, noPath - before - 1), "/home/op/rel/b.ogg");
  // The whole file is UTF-8 with LF line ends.
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(text.find('\xff'), std::string::npos);
  // The end line is last: "#TOLLMERE-END:rows=6\n" is 21 bytes.
  EXPECT_EQ(text.rfind("#TOLLMERE-END:rows=6\n"), text.size() - 21);
}

struct Foreign {
  const char* name;
  std::string bytes;
  std::string path;
  Texts expected;
};

class ForeignPlaylists : public testing::TestWithParam<Foreign> {};

// Each case turns a playlist's bytes, together with its own path, into the list of clip paths.
TEST_P(ForeignPlaylists, GiveTheirClipsAsPaths) {
  EXPECT_EQ(readForeignPlaylist(GetParam().bytes, GetParam().path), GetParam().expected);
}

// The cases cover: relative lines resolved against the playlist's folder, skipped comments and
// blank lines, CRLF and a byte order mark, legacy bytes left undecoded, and file URIs decoded
// while other schemes stay as they are. A playlist path without a folder gives "./". For XSPF,
// only the first location of each track is used, trimmed, and tracks without one are skipped.
INSTANTIATE_TEST_SUITE_P(
    Cases, ForeignPlaylists,
    testing::Values(
        Foreign{"PlainM3u", "/m/a.mp3\nb.mp3\n../c.mp3", "/lists/x.m3u",
                {"/m/a.mp3", "/lists/b.mp3", "/lists/../c.mp3"}},
        Foreign{"ExtinfAndComments",
                "#EXTM3U\n#EXTINF:123,Artist - Title\n/m/a.mp3\n# a comment\n\n  \n#EXTINF:-1,x\nsub/b.ogg\n",
                "/lists/x.m3u8", {"/m/a.mp3", "/lists/sub/b.ogg"}},
        Foreign{"CrLfAndByteOrderMark", "\xEF\xBB\xBF#EXTM3U\r\n/m/朝.mp3\r\nb.mp3\r\n", "/l/x.m3u8",
                {"/m/朝.mp3", "/l/b.mp3"}},
        Foreign{"LegacyBytesStayRaw", "\x83\x65\x83\x58\x83g.mp3\r\n/m/\x82\xa0.wav\r\n", "/l/x.m3u",
                {"/l/\x83\x65\x83\x58\x83g.mp3", "/m/\x82\xa0.wav"}},
        Foreign{"Uris",
                "file:///m/a%20b.mp3\nfile://localhost/m/%E6%9C%9D.ogg\nhttp://s.example/live\n"
                "mms://s.example/x\n",
                "/l/x.m3u", {"/m/a b.mp3", "/m/朝.ogg", "http://s.example/live", "mms://s.example/x"}},
        Foreign{"PlaylistInTheWorkingFolder", "a.mp3\n", "x.m3u", {"./a.mp3"}},
        Foreign{"Xspf",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\"><trackList>"
                "<track><title>T</title><location>file:///m/a%20b.ogg</location></track>"
                "<track><location>rel/%E6%9C%9D.ogg</location><location>file:///ignored</location></track>"
                "<track><location> http://s.example/x </location></track>"
                "<track><title>no location</title></track>"
                "</trackList></playlist>",
                "/lists/x.xspf", {"/m/a b.ogg", "/lists/rel/朝.ogg", "http://s.example/x"}},
        Foreign{"XspfWithByteOrderMarkAndNoNamespace",
                "\xEF\xBB\xBF<playlist><trackList><track><location>/m/a.ogg</location></track>"
                "</trackList></playlist>",
                "/l/x.xspf", {"/m/a.ogg"}},
        Foreign{"Empty", "", "/l/x.m3u", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ForeignPlaylist, BrokenXspfIsAnError) {
  // An XSPF document cut off before its closing tags throws instead of giving an empty list.
  EXPECT_THROW(readForeignPlaylist("<playlist><trackList><track>", "/l/x.xspf"), Exception);
}

}  // namespace
