/*
 * Turns the bytes of an M3U or XSPF playlist into an ordered list of FileName strings.
 * readForeignPlaylist strips a UTF-8 byte-order mark and picks XSPF when the first non-blank byte
 * is '<', M3U otherwise; both readers get the playlist's folder. Each entry then passes through
 * resolved, which decodes file URIs, keeps other schemes as they stand and joins relative paths to
 * that folder.
 */
#include "app/ForeignPlaylist.h"

#include <QXmlStreamReader>
#include <string_view>

#include "platform/Exception.h"

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr char kXspfNamespace[] = "http://xspf.org/ns/0/";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string percentDecoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A '%' needs two hex digits after it to be decoded: "a%20b" gives "a b". A '%' that lacks
    // them is copied unchanged.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hexValue(text[i + 1]);
      const int low = hexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high << 4 | low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

bool hasScheme(std::string_view entry) {
  const size_t colon = entry.find(':');
  // A single letter before the colon is a drive letter, not a scheme.
  if (colon == std::string_view::npos || colon < 2) return false;  // "C:" is no scheme
  for (size_t i = 0; i < colon; ++i) {
    const char c = entry[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    // The first character must be a letter; later ones may also be digits, '+', '-' or '.'. So
    // "http:" passes and "2x:" fails.
    if (!letter && !(i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) {
      return false;
    }
  }
  return true;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  // A bare file name lies in the current folder.
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string joined(const std::string& folder, std::string_view relative) {
  // folderOf never returns an empty string, so back() always has a character to read. A root
  // folder "/" gets no second slash.
  return folder + (folder.back() == '/' ? "" : "/") + std::string(relative);
}

// One entry as a FileName: `isUri` for XSPF, whose locations are URIs even when relative.
std::string resolved(std::string_view entry, const std::string& folder, bool isUri) {
  if (entry.substr(0, 7) == "file://") {
    std::string_view rest = entry.substr(7);
    if (rest.substr(0, 9) == "localhost") rest.remove_prefix(9);
    return percentDecoded(rest);
  }
  if (hasScheme(entry)) return std::string(entry);
  // M3U entries are plain paths and keep their raw bytes. XSPF locations are URIs, so their
  // escapes are decoded.
  const std::string path = isUri ? percentDecoded(entry) : std::string(entry);
  if (!path.empty() && path.front() == '/') return path;
  return joined(folder, path);
}

std::vector<std::string> readM3u(std::string_view text, const std::string& folder) {
  std::vector<std::string> entries;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Removes the CR that a CR LF ending leaves behind.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Skips lines of only spaces and tabs, and every '#' line, including #EXTM3U and #EXTINF. An
    // empty line stops at the first test, so front() is never read on it.
    if (line.find_first_not_of(" \t") == std::string_view::npos || line.front() == '#') continue;
    entries.push_back(resolved(line, folder, false));
  }
  return entries;
}

std::vector<std::string> readXspf(const std::string& bytes, const std::string& folder) {
  std::vector<std::string> entries;
  // fromRawData wraps the bytes without copying them, so `bytes` must outlive the reader, which
  // holds for this call.
  QXmlStreamReader xml(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
  bool inTrack = false;
  bool haveLocation = false;
  while (!xml.atEnd()) {
    xml.readNext();
    // Elements in the XSPF namespace or in no namespace both count.
    const bool ours = xml.namespaceUri() == QLatin1String(kXspfNamespace) ||
                      xml.namespaceUri().isEmpty();
    if (xml.isStartElement() && ours && xml.name() == QLatin1String("track")) {
      inTrack = true;
      // haveLocation is reset at each track, so only the first location of each track is taken.
      haveLocation = false;
    } else if (xml.isEndElement() && ours && xml.name() == QLatin1String("track")) {
      inTrack = false;
    } else if (xml.isStartElement() && ours && inTrack && !haveLocation &&
               xml.name() == QLatin1String("location")) {
      const std::string location = xml.readElementText().trimmed().toStdString();
      haveLocation = true;
      // A track whose location is empty adds nothing.
      if (!location.empty()) entries.push_back(resolved(location, folder, true));
    }
  }
  // A parse error discards the entries read so far.
  if (xml.hasError()) {
    throw Exception("XSPF プレイリストを読めません: " + xml.errorString().toStdString() + " (" +
                    std::to_string(xml.lineNumber()) + " 行目)");
  }
  return entries;
}

}  // namespace

std::vector<std::string> readForeignPlaylist(const std::string& bytes,
                                             const std::string& playlistPath) {
  std::string_view text = bytes;
  if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
  const size_t first = text.find_first_not_of(" \t\r\n");
  const std::string folder = folderOf(playlistPath);
  // Tested after the byte-order mark and any leading whitespace.
  if (first != std::string_view::npos && text[first] == '<') return readXspf(bytes, folder);
  return readM3u(text, folder);
}
