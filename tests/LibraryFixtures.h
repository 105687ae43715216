/*
 * Builds music-library exports as property-list text for tests. FixtureTrack and FixturePlaylist
 * describe the entries, and libraryXml turns them into one document with tab indents and CR LF
 * line ends, passing every name through xmlEscaped. writeTextFile then puts the text on disk
 * unchanged. Optional fields become keys only when they are set, so a test can produce an export
 * that lacks a given key.
 */
#pragma once

#include <fstream>
#include <optional>
#include <string>
#include <vector>

// Library exports written by the tests, in the property-list form that music managers write.

struct FixtureTrack {
  // Written both as the key of the track's dict and as its Track ID value; playlist items refer to
  // tracks by this number.
  int id = 0;
  std::string name;
  std::string artist;
  std::optional<long long> totalTime;   ///< "Total Time" in milliseconds
  std::optional<std::string> location;  ///< "Location" as exported (a URL)
  std::optional<std::string> type;      ///< "Track Type": File, URL, Remote; absent in old exports
};

struct FixturePlaylist {
  std::string name;
  std::optional<std::vector<int>> items;  ///< absent: no "Playlist Items" key, as for an empty one
  bool master = false;
};

// Escapes only what element text needs: '&' becomes a numeric character reference, which a parser
// reads the same as a named one. Quotes pass through because no value goes into an attribute. For
// example, "R&B <live>" becomes "R&#38;B &lt;live&gt;".
inline std::string xmlEscaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&#38;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

inline std::string libraryXml(const std::vector<FixtureTrack>& tracks,
                              const std::vector<FixturePlaylist>& playlists) {
  // Only names and string values are escaped; integers and the fixed values are written inline as
  // they are.
  auto key = [](const std::string& name) { return "<key>" + xmlEscaped(name) + "</key>"; };
  auto string = [](const std::string& value) {
    return "<string>" + xmlEscaped(value) + "</string>";
  };
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\r\n"
      "<plist version=\"1.0\">\r\n<dict>\r\n"
      "\t<key>Major Version</key><integer>1</integer>\r\n"
      "\t<key>Application Version</key><string>12.5.1.21</string>\r\n"
      "\t<key>Tracks</key>\r\n\t<dict>\r\n";
  // Each track is a dict keyed by its id as text, so id 7 gives <key>7</key> followed by a dict
  // holding Track ID 7. Kind, Date Added and Compilation are the same for every track.
  for (const FixtureTrack& t : tracks) {
    const std::string id = std::to_string(t.id);
    xml += "\t\t" + key(id) + "\r\n\t\t<dict>\r\n";
    xml += "\t\t\t<key>Track ID</key><integer>" + id + "</integer>\r\n";
    xml += "\t\t\t" + key("Name") + string(t.name) + "\r\n";
    // An empty artist leaves out the Artist key rather than writing an empty string.
    if (!t.artist.empty()) xml += "\t\t\t" + key("Artist") + string(t.artist) + "\r\n";
    xml += "\t\t\t<key>Kind</key><string>MPEG audio file</string>\r\n";
    if (t.totalTime) {
      xml +=
          "\t\t\t<key>Total Time</key><integer>" + std::to_string(*t.totalTime) + "</integer>\r\n";
    }
    xml += "\t\t\t<key>Date Added</key><date>2016-09-16T17:51:00Z</date>\r\n";
    xml += "\t\t\t<key>Compilation</key><true/>\r\n";
    // Track Type and Location appear only when set; leaving them unset reproduces exports that
    // lack these keys.
    if (t.type) xml += "\t\t\t" + key("Track Type") + string(*t.type) + "\r\n";
    if (t.location) xml += "\t\t\t" + key("Location") + string(*t.location) + "\r\n";
    xml += "\t\t</dict>\r\n";
  }
  xml += "\t</dict>\r\n\t<key>Playlists</key>\r\n\t<array>\r\n";
  for (const FixturePlaylist& p : playlists) {
    xml += "\t\t<dict>\r\n\t\t\t" + key("Name") + string(p.name) + "\r\n";
    // A master playlist gets both Master true and Visible false.
    if (p.master) xml += "\t\t\t<key>Master</key><true/>\r\n\t\t\t<key>Visible</key><false/>\r\n";
    xml += "\t\t\t<key>All Items</key><true/>\r\n";
    // Two distinct cases: nullopt leaves out the key, while an empty vector writes an empty array.
    if (p.items) {
      xml += "\t\t\t<key>Playlist Items</key>\r\n\t\t\t<array>\r\n";
      for (const int id : *p.items) {
        xml += "\t\t\t\t<dict>\r\n\t\t\t\t\t<key>Track ID</key><integer>" + std::to_string(id) +
               "</integer>\r\n\t\t\t\t</dict>\r\n";
      }
      xml += "\t\t\t</array>\r\n";
    }
    xml += "\t\t</dict>\r\n";
  }
  xml += "\t</array>\r\n</dict>\r\n</plist>\r\n";
  return xml;
}

inline void writeTextFile(const std::string& path, const std::string& text) {
  // Binary mode keeps the CR LF line ends untranslated, and trunc replaces any existing file.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}
