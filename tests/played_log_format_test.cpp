/*
 * Checks the played-log format: ISO local times with milliseconds and UTC offset, day file names
 * taken from the start time and recognised by isPlayedLogFileName, and instant milliseconds that
 * agree across offsets. It also checks that CSV records read back field for field: PlayedRow
 * values are written with playedLogHeader and playedLogRecord and compared after parseCsv,
 * including the empty fields of values never set.
 */
#include <gtest/gtest.h>

#include "app/PlayedLogFormat.h"
#include "tests/PlayedLogFiles.h"

namespace {

// A LocalTime pairs a dayCount with an offset in seconds, printed as ±hh:mm, so 19800 gives
// +05:30. The file name uses the local date: 23:59:59 at -05:00 on 1999-01-02 is already January 3
// in UTC but goes to 1999-01-02.csv.
TEST(PlayedLogFormatTest, LocalTimesCarryMillisecondsAndTheirOffset) {
  const struct {
    LocalTime time;
    const char* iso;
    const char* file;
  } kCases[] = {
      {{dayCount(2026, 12, 17, 10, 0, 0, 4), 9 * 3600}, "2026-12-17T10:00:00.004+09:00", "2026-12-17.csv"},
      {{dayCount(1999, 1, 2, 23, 59, 59, 999), -5 * 3600}, "1999-01-02T23:59:59.999-05:00", "1999-01-02.csv"},
      {{dayCount(2026, 6, 1), 0}, "2026-06-01T00:00:00.000+00:00", "2026-06-01.csv"},
      {{dayCount(2026, 3, 29, 1, 59, 59, 500), 3600}, "2026-03-29T01:59:59.500+01:00", "2026-03-29.csv"},
      {{dayCount(2026, 3, 29, 3, 0, 0, 500), 7200}, "2026-03-29T03:00:00.500+02:00", "2026-03-29.csv"},
      {{dayCount(2026, 7, 4, 12, 30), 19800}, "2026-07-04T12:30:00.000+05:30", "2026-07-04.csv"},
      {{dayCount(2026, 7, 4, 12, 30), -12600}, "2026-07-04T12:30:00.000-03:30", "2026-07-04.csv"},
      // A play that starts two seconds before midnight belongs to the day it started.
      {{dayCount(2026, 12, 31, 23, 59, 58), 3600}, "2026-12-31T23:59:58.000+01:00", "2026-12-31.csv"},
      {{dayCount(2024, 2, 29, 0, 0, 0, 1), 0}, "2024-02-29T00:00:00.001+00:00", "2024-02-29.csv"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(isoLocalTime(c.time), c.iso);
    EXPECT_EQ(playedLogFileName(c.time), c.file) << c.iso;
    EXPECT_TRUE(isPlayedLogFileName(c.file));
  }
}

TEST(PlayedLogFormatTest, OneInstantHasOneValueWhateverItsOffset) {
  const LocalTime tokyo{dayCount(2026, 12, 17, 10, 0), 9 * 3600};
  const LocalTime utc{dayCount(2026, 12, 17, 1, 0), 0};
  EXPECT_EQ(instantMilliseconds(tokyo), instantMilliseconds(utc));
  // The hour that summer time skips: 01:59:59 winter time and 03:00:01 summer time are 2 s apart.
  EXPECT_EQ(instantMilliseconds({dayCount(2026, 3, 29, 3, 0, 1), 7200}) -
                instantMilliseconds({dayCount(2026, 3, 29, 1, 59, 59), 3600}),
            2000);
}

TEST(PlayedLogFormatTest, OnlyDayFileNamesAreTakenAsSuch) {
  for (const char* name : {"2026-12-17.csv", "0000-00-00.csv"}) EXPECT_TRUE(isPlayedLogFileName(name)) << name;
  for (const char* name : {"", "../x-12-17.csv", "2026-12-17.csv/", "2026-1-17.csv", "2026-12-17.txt",
                           "/etc/passwd", "2026-12-17.csvx", "a026-12-17.csv"})
    EXPECT_FALSE(isPlayedLogFileName(name)) << name;
}

// The first row fills every field. The second sets only start, title and file, so its other fields
// come out empty, with operator and unknown as its start and end causes.
TEST(PlayedLogFormatTest, RecordsReadBackFieldForFieldWithQuotesOnlyWhereNeeded) {
  PlayedRow played;
  played.start = {dayCount(2026, 12, 17, 10, 0, 0, 4), 9 * 3600};
  played.end = LocalTime{dayCount(2026, 12, 17, 10, 3, 4, 560), 9 * 3600};
  played.playedMs = 184556;
  played.scheduledMinute = 600;
  played.lateMs = 4;
  played.startedBy = StartedBy::kSchedule;
  played.endedBy = EndedBy::kEnd;
  played.title = "Hello, World";
  played.artist = "Say \"Hi\"";
  played.album = "Line one\r\nLine two\nthree";
  played.durationSeconds = 184.55;
  played.file = "/music/plain.ogg";

  PlayedRow cut;
  cut.start = {dayCount(2026, 12, 17, 23, 59, 58), -5 * 3600};
  cut.title = "曲目";
  cut.file = "/music/a,b \"c\".ogg";

  const std::string text = playedLogHeader() + playedLogRecord(played) + playedLogRecord(cut);
  const CsvFile file = parseCsv(text);
  // Records end with CRLF, while the CRLF and LF inside the album stay within its quoted field.
  EXPECT_TRUE(file.crlf);
  ASSERT_EQ(file.records.size(), 3u);
  EXPECT_EQ(file.records[0],
            (std::vector<std::string>{"start", "end", "played_seconds", "scheduled", "late_ms", "started_by", "ended_by",
                                      "title", "artist", "album", "duration_seconds", "file"}));
  // Both millisecond and second counts print with one decimal, so 184556 ms and 184.55 s both give
  // 184.6, and scheduledMinute 600 prints as 10:00.
  EXPECT_EQ(file.records[1],
            (std::vector<std::string>{"2026-12-17T10:00:00.004+09:00", "2026-12-17T10:03:04.560+09:00", "184.6",
                                      "10:00", "4", "schedule", "end", "Hello, World", "Say \"Hi\"",
                                      "Line one\r\nLine two\nthree", "184.6", "/music/plain.ogg"}));
  EXPECT_EQ(file.records[2], (std::vector<std::string>{"2026-12-17T23:59:58.000-05:00", "", "", "", "", "operator",
                                                       "unknown", "曲目", "", "", "", "/music/a,b \"c\".ogg"}));
  // Plain fields stay unquoted.
  EXPECT_NE(playedLogRecord(played).find(",/music/plain.ogg\r\n"), std::string::npos);
  // Quotes inside a field are doubled, and the field is enclosed in quotes.
  EXPECT_NE(playedLogRecord(played).find(",\"Say \"\"Hi\"\"\","), std::string::npos);
}

// Milliseconds round half up to tenths of a second: 49 gives 0.0, 50 gives 0.1 and 999 gives 1.0.
TEST(PlayedLogFormatTest, SecondsHaveOneDecimalPoint) {
  const struct {
    long long playedMs;
    const char* text;
  } kCases[] = {{0, "0.0"}, {49, "0.0"}, {50, "0.1"}, {999, "1.0"}, {12345, "12.3"}, {86400000, "86400.0"}};
  for (const auto& c : kCases) {
    PlayedRow row;
    row.playedMs = c.playedMs;
    EXPECT_EQ(parseCsv(playedLogRecord(row)).records.at(0).at(2), c.text) << c.playedMs;
  }
}

}  // namespace
