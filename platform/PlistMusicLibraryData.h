#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// What the import window needs of one track of an exported library, as the file holds it.
struct PlistTrack {
  std::string name;
  std::string artist;
  std::optional<std::int64_t> totalTimeMs;
  std::string location;  ///< the URL as exported, still percent-encoded
  bool isFile = true;
};

struct PlistPlaylist {
  std::string name;
  std::vector<std::uint32_t> tracks;  ///< indexes into PlistLibrary::tracks, in playlist order
};

struct PlistLibrary {
  std::vector<PlistTrack> tracks;
  std::vector<PlistPlaylist> playlists;  ///< in file order
};

/// Reads the property-list export at `path` with a streaming parser. Throws Exception when the
/// file cannot be opened, is not well-formed XML or is not a library export.
PlistLibrary readPlistLibrary(const std::string& path);

/// "m:ss", or "h:mm:ss" from one hour, of a length in milliseconds (whole seconds, rounded down).
std::string plistTimeText(std::int64_t milliseconds);

/// The local path of an exported location. A file URL loses its scheme and its "localhost" host
/// and is percent-decoded plainly ("+" stays "+"); a Windows drive path keeps its drive letter
/// ("D:/Music/..."); a URL of another scheme is returned as it stands.
std::string plistLocationPath(const std::string& location);
