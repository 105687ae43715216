#include <QFile>
#include <QString>
#include <QXmlStreamReader>
#include <cctype>
#include <cstdio>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "platform/Exception.h"
#include "platform/PlistMusicLibraryData.h"

namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Plain percent-decoding: "+" is no space here. A broken escape stays as written, and so does
// "%00", which would cut the path short wherever it is handed to the system.
std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hexValue(text[i + 1]);
      const int low = hexValue(text[i + 2]);
      if (high >= 0 && low >= 0 && (high | low) != 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

bool isDriveLetterPath(std::string_view path) {
  return path.size() >= 3 && path[0] == '/' && std::isalpha(static_cast<unsigned char>(path[1])) &&
         path[2] == ':' && (path.size() == 3 || path[3] == '/');
}

// Exports give the kind as "Track Type"; old ones do not, and then the location's scheme tells.
bool isFileTrack(const std::optional<std::string>& trackType, const std::string& location) {
  if (trackType) return *trackType == "File";
  return location.empty() || startsWithNoCase(location, "file:");
}

class Reader {
 public:
  explicit Reader(const std::string& path) : path_(path), file_(QFile::decodeName(path.c_str())) {
    if (!file_.open(QIODevice::ReadOnly)) {
      throw Exception("The music library \"" + path_ + "\" cannot be opened: " +
                      file_.errorString().toStdString());
    }
    xml_.setDevice(&file_);
  }

  PlistLibrary read() {
    if (!xml_.readNextStartElement() || xml_.name() != u"plist") notALibrary();
    if (!xml_.readNextStartElement() || xml_.name() != u"dict") notALibrary();
    bool found = false;
    while (nextEntry()) {
      if (key_ == u"Tracks" && xml_.name() == u"dict") {
        readTracks();
        found = true;
      } else if (key_ == u"Playlists" && xml_.name() == u"array") {
        readPlaylists();
        found = true;
      } else {
        xml_.skipCurrentElement();
      }
    }
    checkXml();
    if (!found) notALibrary();
    resolvePlaylistItems();
    return std::move(library_);
  }

 private:
  [[noreturn]] void fail(const std::string& reason) {
    throw Exception("The music library \"" + path_ + "\" cannot be read: " + reason + " (line " +
                    std::to_string(xml_.lineNumber()) + ")");
  }

  [[noreturn]] void notALibrary() {
    checkXml();
    throw Exception("\"" + path_ + "\" is not an exported music library");
  }

  void checkXml() {
    if (xml_.hasError()) fail(xml_.errorString().toStdString());
  }

  // Moves to the next key of the current dict and then onto the start of its value; false at the
  // end of the dict.
  bool nextEntry() {
    if (!xml_.readNextStartElement()) return false;
    if (xml_.name() != u"key") {
      fail("a dict holds <" + xml_.name().toString().toStdString() + "> where a key belongs");
    }
    readText(key_);
    if (!xml_.readNextStartElement()) {
      checkXml();
      fail("the key \"" + key_.toStdString() + "\" has no value");
    }
    return true;
  }

  // The text of the current element, read up to its end; a reused buffer saves an allocation for
  // each of the many keys.
  const QString& readText(QString& buffer) {
    buffer.clear();
    while (!xml_.atEnd()) {
      switch (xml_.readNext()) {
        case QXmlStreamReader::Characters: buffer.append(xml_.text()); break;
        case QXmlStreamReader::StartElement: xml_.skipCurrentElement(); break;
        case QXmlStreamReader::EndElement: return buffer;
        default: break;
      }
    }
    return buffer;
  }

  std::string stringValue() { return readText(value_).toStdString(); }

  std::optional<std::int64_t> integerValue() {
    bool ok = false;
    const qlonglong value = readText(value_).trimmed().toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(value) : std::nullopt;
  }

  void readTracks() {
    while (nextEntry()) {
      bool ok = false;
      const qlonglong id = key_.toLongLong(&ok);
      if (!ok || xml_.name() != u"dict") {
        xml_.skipCurrentElement();
        continue;
      }
      trackIndex_[id] = static_cast<std::uint32_t>(library_.tracks.size());
      library_.tracks.push_back(readTrack());
    }
  }

  PlistTrack readTrack() {
    PlistTrack track;
    std::optional<std::string> trackType;
    while (nextEntry()) {
      if (key_ == u"Name") {
        track.name = stringValue();
      } else if (key_ == u"Artist") {
        track.artist = stringValue();
      } else if (key_ == u"Total Time") {
        const auto ms = integerValue();
        if (ms && *ms >= 0) track.totalTimeMs = ms;
      } else if (key_ == u"Location") {
        track.location = stringValue();
      } else if (key_ == u"Track Type") {
        trackType = stringValue();
      } else {
        xml_.skipCurrentElement();
      }
    }
    track.isFile = isFileTrack(trackType, track.location);
    return track;
  }

  void readPlaylists() {
    while (xml_.readNextStartElement()) {
      if (xml_.name() != u"dict") {
        xml_.skipCurrentElement();
        continue;
      }
      PlistPlaylist playlist;
      std::vector<std::int64_t> ids;
      while (nextEntry()) {
        if (key_ == u"Name") {
          playlist.name = stringValue();
        } else if (key_ == u"Playlist Items" && xml_.name() == u"array") {
          readPlaylistItems(ids);
        } else {
          xml_.skipCurrentElement();
        }
      }
      library_.playlists.push_back(std::move(playlist));
      pendingItems_.push_back(std::move(ids));
    }
  }

  void readPlaylistItems(std::vector<std::int64_t>& ids) {
    while (xml_.readNextStartElement()) {
      if (xml_.name() != u"dict") {
        xml_.skipCurrentElement();
        continue;
      }
      while (nextEntry()) {
        if (key_ == u"Track ID") {
          if (const auto id = integerValue()) ids.push_back(*id);
        } else {
          xml_.skipCurrentElement();
        }
      }
    }
  }

  // Track IDs are resolved once the whole file is read, so the order of the two sections does not
  // matter. An item naming a track the export does not hold has nothing to show and is dropped.
  void resolvePlaylistItems() {
    for (size_t p = 0; p < library_.playlists.size(); ++p) {
      auto& tracks = library_.playlists[p].tracks;
      tracks.reserve(pendingItems_[p].size());
      for (const std::int64_t id : pendingItems_[p]) {
        const auto it = trackIndex_.find(id);
        if (it != trackIndex_.end()) tracks.push_back(it->second);
      }
    }
  }

  std::string path_;
  QFile file_;
  QXmlStreamReader xml_;
  QString key_;
  QString value_;
  PlistLibrary library_;
  std::unordered_map<std::int64_t, std::uint32_t> trackIndex_;
  std::vector<std::vector<std::int64_t>> pendingItems_;
};

}  // namespace

PlistLibrary readPlistLibrary(const std::string& path) { return Reader(path).read(); }

std::string plistTimeText(std::int64_t milliseconds) {
  const std::int64_t seconds = milliseconds / 1000;
  char text[32];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02d:%02d", static_cast<long long>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%d:%02d", static_cast<int>(seconds / 60),
                  static_cast<int>(seconds % 60));
  }
  return text;
}

std::string plistLocationPath(const std::string& location) {
  constexpr std::string_view kScheme = "file://";
  if (!startsWithNoCase(location, kScheme)) return location;
  const std::string_view rest = std::string_view(location).substr(kScheme.size());
  const size_t slash = rest.find('/');
  const std::string_view host = rest.substr(0, slash);
  std::string path = percentDecode(slash == std::string_view::npos ? "" : rest.substr(slash));
  const bool local = host.empty() || (host.size() == 9 && startsWithNoCase(host, "localhost"));
  if (!local) return "//" + std::string(host) + path;
  if (isDriveLetterPath(path)) path.erase(0, 1);
  return path;
}
