/*
 * Writes and reads the schedule file, an M3U8 playlist in which each row is carried exactly by an
 * entry comment line and which closes with a line giving the row count. Field values are
 * %XX-escaped so any bytes fit on one UTF-8 line, and paths that are not valid UTF-8 become file
 * URIs. Reading splits the text into lines and checks the header and version lines. It then parses
 * each entry line field by field and accepts the file only when the closing count matches the rows
 * read.
 */
#include "app/ScheduleFile.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "platform/Exception.h"

namespace {

constexpr std::string_view kHeader = "#EXTM3U";
constexpr std::string_view kVersion = "#TOLLMERE-SCHEDULE:1";
constexpr std::string_view kVersionPrefix = "#TOLLMERE-SCHEDULE:";
constexpr std::string_view kEntry = "#TOLLMERE-ENTRY:";
constexpr std::string_view kEnd = "#TOLLMERE-END:rows=";
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Length of the valid UTF-8 sequence of two or more bytes at `at`, or 0. Control characters of
// the upper range and the line and paragraph separators count as invalid: some readers take them
// for line ends.
size_t utf8Sequence(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length;
  char32_t code;
  // Lead bytes 0xC2..0xDF start two bytes (0xC0 and 0xC1 could only give overlong forms),
  // 0xE0..0xEF start three, and 0xF0..0xF4 start four. The lead's payload bits seed code.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  // A sequence cut short by the end of the text is invalid, so the loop never reads past it.
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(at + i) & 0x3F);
  }
  const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), code points above U+10FFFF, and
  // surrogates.
  if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  // Codes up to 0x9F can only be the C1 controls 0x80..0x9F here, since anything lower was already
  // refused as overlong.
  if (code <= 0x9F || code == 0x2028 || code == 0x2029) return 0;
  return length;
}

bool isValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      ++i;
      continue;
    }
    const size_t length = utf8Sequence(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

bool hasControl(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

void appendPercent(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

// A field value of our comment line: readable UTF-8 and printable ASCII stay, the separators of
// the line, the escape character, controls and bytes that are not UTF-8 become %XX.
void appendEscaped(std::string& out, std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x80) {
      if (const size_t length = utf8Sequence(text, i)) {
        out.append(text.substr(i, length));
        i += length;
        continue;
      }
      // A byte that starts no valid sequence is escaped alone and the scan moves one byte. The
      // continuation bytes of a broken sequence are therefore escaped one by one too.
      appendPercent(out, byte);
    } else if (byte <= 0x20 || byte == 0x7F || byte == '%' || byte == ',' || byte == '=') {
      // Space, controls, DEL, the field separators ',' and '=', and '%' itself are escaped: "a,b"
      // becomes "a%2Cb".
      appendPercent(out, byte);
    } else {
      out += static_cast<char>(byte);
    }
    ++i;
  }
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool unescape(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // A '%' without two hex digits after it makes the value unreadable. Hex digits are accepted in
    // either case.
    const int high = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
    if (high < 0 || low < 0) return false;
    out += static_cast<char>(high << 4 | low);
    i += 2;
  }
  return true;
}

bool isUrl(std::string_view path) {
  const size_t colon = path.find("://");
  if (colon == std::string_view::npos || colon == 0) return false;
  for (size_t i = 0; i < colon; ++i) {
    const char c = path[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) {
      return false;
    }
  }
  return true;
}

// Where other players find the clip: the absolute path, or a file URI where the path cannot
// stand on a line of UTF-8 text as it is.
std::string location(const std::string& fileName, const std::string& baseFolder) {
  // A URL that is not valid UTF-8, or that has controls, keeps its text, but every byte outside
  // printable ASCII (space included) becomes %XX.
  if (isUrl(fileName)) {
    if (!hasControl(fileName) && isValidUtf8(fileName)) return fileName;
    std::string escaped;
    for (unsigned char c : fileName) {
      if (c < 0x21 || c >= 0x7F) {
        appendPercent(escaped, c);
      } else {
        escaped += static_cast<char>(c);
      }
    }
    return escaped;
  }
  std::string path = fileName;
  if (path.empty() || path.front() != '/') {
    // Relative paths are joined to baseFolder with exactly one slash. "/base" or "/base/" with
    // "a.mp4" both give "/base/a.mp4", and an empty baseFolder gives "/a.mp4".
    path = baseFolder + (!baseFolder.empty() && baseFolder.back() == '/' ? "" : "/") + path;
  }
  if (!hasControl(path) && isValidUtf8(path)) return path;
  std::string uri = "file://";
  for (unsigned char c : path) {
    // Only letters, digits and "/-._~" stay, and every other byte is escaped, even within valid
    // UTF-8. The c != 0 test is needed because strchr matches the terminating NUL.
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       std::strchr("/-._~", c);
    if (plain && c != 0) {
      uri += static_cast<char>(c);
    } else {
      appendPercent(uri, c);
    }
  }
  return uri;
}

// Seconds of a duration text "m:ss" or "h:mm:ss"; -1 when it is not one.
long durationSeconds(std::string_view text) {
  // Parts are combined base 60: "1:02:03" gives (1*60+2)*60+3 = 3723, "2:05" gives 125, and a
  // plain "90" gives 90. An empty part (":5", "5:", "1::2") or any other character gives -1.
  if (text.empty()) return -1;
  long total = 0;
  long part = 0;
  bool digits = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      part = part * 10 + (c - '0');
      digits = true;
      if (part > 1000000) return -1;
    } else if (c == ':' && digits) {
      total = total * 60 + part;
      part = 0;
      digits = false;
    } else {
      return -1;
    }
  }
  if (!digits) return -1;
  return total * 60 + part;
}

// EXTINF's display text stays on its line.
void appendOneLine(std::string& out, std::string_view text) {
  for (char c : text) out += (c == '\n' || c == '\r') ? ' ' : c;
}

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> result;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The last line counts even without a closing LF, but text ending in LF gives no empty line
    // after it. A CR before the LF is dropped.
    const bool complete = end != std::string_view::npos;
    if (!complete) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    result.push_back(line);
    start = end + 1;
  }
  return result;
}

[[noreturn]] void notOurs(size_t lineNumber) {
  throw Exception("スケジュールファイルの " + std::to_string(lineNumber) +
                  " 行目が読めません。Tollmere のスケジュールファイルではないか、壊れています");
}

ScheduleRow readEntry(std::string_view fields, size_t lineNumber) {
  ScheduleRow row;
  // Each key except sub may appear once, and sub at most three times. An unknown key, a repeat, an
  // armed value other than 0 or 1, or a missing air, armed, file or caption makes the line
  // unreadable.
  bool haveAir = false, haveArmed = false, haveFile = false, haveCaption = false;
  std::string value;
  while (true) {
    // Commas inside values were escaped on writing, so splitting at the raw comma before
    // unescaping keeps each field whole.
    const size_t comma = fields.find(',');
    const std::string_view field = fields.substr(0, comma);
    const size_t equals = field.find('=');
    if (equals == std::string_view::npos) notOurs(lineNumber);
    const std::string_view key = field.substr(0, equals);
    if (!unescape(field.substr(equals + 1), value)) notOurs(lineNumber);
    if (key == "air" && !haveAir) {
      const auto [end, error] =
          std::from_chars(value.data(), value.data() + value.size(), row.airTime);
      if (error != std::errc() || end != value.data() + value.size()) notOurs(lineNumber);
      haveAir = true;
    } else if (key == "armed" && !haveArmed && (value == "0" || value == "1")) {
      row.armed = value == "1";
      haveArmed = true;
    } else if (key == "file" && !haveFile) {
      row.fileName = value;
      haveFile = true;
    } else if (key == "caption" && !haveCaption) {
      row.caption = value;
      haveCaption = true;
    } else if (key == "sub" && row.subItems.size() < 3) {
      row.subItems.push_back(value);
    } else {
      notOurs(lineNumber);
    }
    if (comma == std::string_view::npos) break;
    fields.remove_prefix(comma + 1);
  }
  if (!haveAir || !haveArmed || !haveFile || !haveCaption) notOurs(lineNumber);
  return row;
}

std::string_view withoutBom(std::string_view bytes) {
  if (bytes.substr(0, kBom.size()) == kBom) bytes.remove_prefix(kBom.size());
  return bytes;
}

}  // namespace

std::string writeScheduleFile(const ScheduleRows& rows, const std::string& baseFolder) {
  std::string out;
  out.reserve(64 + rows.size() * 256);
  out.append(kHeader).append("\n").append(kVersion).append("\n");
  for (const auto& shared : rows) {
    const ScheduleRow& row = *shared;
    // Without a location other players would give this row's title to the next clip.
    if (!row.fileName.empty()) {
      const std::string none;
      // Title is the first sub-item and artist the second, and missing ones are empty. A row
      // without sub-items gives "#EXTINF:-1, - ".
      const std::string& title = row.subItems.size() > 0 ? row.subItems[0] : none;
      const std::string& artist = row.subItems.size() > 1 ? row.subItems[1] : none;
      // Duration comes from the third sub-item. One that does not parse gives -1, the EXTINF value
      // for an unknown length.
      out.append("#EXTINF:")
          .append(std::to_string(durationSeconds(row.subItems.size() > 2 ? row.subItems[2] : "")))
          .append(",");
      appendOneLine(out, artist);
      out.append(" - ");
      appendOneLine(out, title);
      out += '\n';
    }
    out.append(kEntry).append("air=");
    char number[64];
    // to_chars gives the shortest text that from_chars reads back to the same double, so airTime
    // survives a save and load exactly.
    const auto result = std::to_chars(number, number + sizeof number, row.airTime);
    out.append(number, result.ptr);
    out.append(row.armed ? ",armed=1,file=" : ",armed=0,file=");
    appendEscaped(out, row.fileName);
    out.append(",caption=");
    appendEscaped(out, row.caption);
    for (const std::string& text : row.subItems) {
      out.append(",sub=");
      appendEscaped(out, text);
    }
    out += '\n';
    if (!row.fileName.empty()) out.append(location(row.fileName, baseFolder)).append("\n");
  }
  out.append(kEnd).append(std::to_string(rows.size())).append("\n");
  return out;
}

bool isScheduleFile(const std::string& bytes) {
  // Only the first 256 bytes are split. Any version after the prefix is accepted here, so a newer
  // file still counts as a schedule file and readScheduleFile refuses it with its own message.
  const std::vector<std::string_view> all = lines(withoutBom(bytes).substr(0, 256));
  return all.size() >= 2 && all[0] == kHeader && all[1].substr(0, kVersionPrefix.size()) == kVersionPrefix;
}

std::vector<ScheduleRow> readScheduleFile(const std::string& bytes) {
  const std::vector<std::string_view> all = lines(withoutBom(bytes));
  if (all.size() < 2 || all[0] != kHeader || all[1].substr(0, kVersionPrefix.size()) != kVersionPrefix) {
    throw Exception("Tollmere のスケジュールファイルではありません");
  }
  if (all[1] != kVersion) {
    throw Exception("このスケジュールファイルは新しい版の Tollmere で書かれています");
  }
  std::vector<ScheduleRow> rows;
  for (size_t i = 2; i < all.size(); ++i) {
    const std::string_view line = all[i];
    // Lines that are neither entry nor end lines, such as EXTINF, location and blank lines, are
    // skipped, so rows come only from entry lines.
    if (line.substr(0, kEntry.size()) == kEntry) {
      rows.push_back(readEntry(line.substr(kEntry.size()), i + 1));
    } else if (line.substr(0, kEnd.size()) == kEnd) {
      const std::string_view count = line.substr(kEnd.size());
      size_t expected = 0;
      const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), expected);
      if (error != std::errc() || end != count.data() + count.size()) notOurs(i + 1);
      // A count that disagrees with the rows read falls through to the cut-short error, as does
      // text with no end line. Lines after a matching end line are ignored.
      if (expected != rows.size()) break;
      return rows;
    }
  }
  throw Exception("スケジュールファイルが途中で切れています");
}
