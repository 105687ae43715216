/*
 * Reads a playlist file and saves schedule files, each through openFolder on the path's folder
 * part. Reading uses the schedule reader when the bytes open as a schedule file, and the
 * foreign-playlist reader otherwise.
 */
#include "app/PlaylistFile.h"

#include "app/ForeignPlaylist.h"
#include "platform/Exception.h"
#include "platform/Folder.h"

namespace {

struct Place {
  std::string folder, name;
};

// Splits at the last slash: "a/b.m3u8" gives folder "a", "/x" gives folder "/", and a bare "x"
// gives folder ".".
Place placeOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

PlaylistContents readPlaylistFile(const std::string& path) {
  const Place place = placeOf(path);
  const std::optional<std::string> bytes = openFolder(place.folder)->read(place.name);
  if (!bytes) throw Exception("ファイルがありません: " + path);
  PlaylistContents contents;
  if (isScheduleFile(*bytes)) {
    contents.isSchedule = true;
    contents.rows = readScheduleFile(*bytes);
  } else {
    contents.clips = readForeignPlaylist(*bytes, path);
  }
  return contents;
}

void saveScheduleFile(const std::string& path, const ScheduleRows& rows,
                      const std::string& baseFolder) {
  const Place place = placeOf(path);
  openFolder(place.folder)->replace(place.name, writeScheduleFile(rows, baseFolder));
}
