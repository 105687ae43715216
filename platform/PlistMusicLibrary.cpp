/*
 * Serves the MusicLibrary interface from an exported property-list file. PlistMusicLibrary parses
 * the file into an immutable PlistLibrary held by shared pointer. Sources() parses it again only
 * when the file's stamp has changed. Each object down the walk (sources, playlists, tracks) copies
 * that shared pointer and keeps references into it, so those references stay valid for as long as
 * the object lives. Collections count from 1 and check their indexes with checkIndex.
 * connectMusicLibrary picks the file from an environment variable or from the user's music folder.
 */
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdlib>
#include <optional>

#include "platform/MusicLibrary.h"
#include "platform/PlistMusicLibraryData.h"

namespace {

// Every object keeps the reading it came from alive, so a walk in progress never sees a later
// reading of the file.
using Snapshot = std::shared_ptr<const PlistLibrary>;

// An empty collection (count 0) throws for every index, with "(1 to 0)" in the message.
void checkIndex(int index, size_t count, const char* what) {
  if (index < 1 || static_cast<size_t>(index) > count) {
    throw Exception(std::string("There is no ") + what + " " + std::to_string(index) +
                    " in the music library (1 to " + std::to_string(count) + ")");
  }
}

class PlistFileTrack : public LibraryFileTrack {
 public:
  // track_ points into the PlistLibrary that library_ keeps alive. index is the track's position
  // in its playlist, not in the library.
  PlistFileTrack(Snapshot library, const PlistTrack& track, int index)
      : library_(std::move(library)), track_(track), index_(index) {}

  int Index() override { return index_; }
  std::string Name() override { return track_.name; }
  std::string Artist() override { return track_.artist; }
  std::string Time() override {
    // A track without a usable Total Time shows an empty length.
    return track_.totalTimeMs ? plistTimeText(*track_.totalTimeMs) : std::string();
  }
  std::string Location() override { return plistLocationPath(track_.location); }

 private:
  Snapshot library_;
  const PlistTrack& track_;
  int index_;
};

class PlistLibraryTrack : public LibraryTrack {
 public:
  PlistLibraryTrack(Snapshot library, const PlistTrack& track, int index)
      : library_(std::move(library)), track_(track), index_(index) {}

  std::unique_ptr<LibraryFileTrack> asFileTrack() override {
    // The message matches what LibraryTrack::asFileTrack promises for a track that is not a file.
    if (!track_.isFile) throw Exception("Interface not supported");
    return std::make_unique<PlistFileTrack>(library_, track_, index_);
  }

 private:
  Snapshot library_;
  const PlistTrack& track_;
  int index_;
};

class PlistTrackCollection : public LibraryTrackCollection {
 public:
  PlistTrackCollection(Snapshot library, const PlistPlaylist& playlist)
      : library_(std::move(library)), playlist_(playlist) {}

  int Count() override { return static_cast<int>(playlist_.tracks.size()); }
  std::unique_ptr<LibraryTrack> Item(int index) override {
    checkIndex(index, playlist_.tracks.size(), "track");
    // playlist_.tracks holds only indexes that the reader resolved to existing tracks. index - 1
    // turns the 1-based position into a vector position.
    return std::make_unique<PlistLibraryTrack>(
        library_, library_->tracks[playlist_.tracks[index - 1]], index);
  }

 private:
  Snapshot library_;
  const PlistPlaylist& playlist_;
};

class PlistPlaylistItem : public LibraryPlaylist {
 public:
  PlistPlaylistItem(Snapshot library, const PlistPlaylist& playlist)
      : library_(std::move(library)), playlist_(playlist) {}

  std::string Name() override { return playlist_.name; }
  std::unique_ptr<LibraryTrackCollection> Tracks() override {
    return std::make_unique<PlistTrackCollection>(library_, playlist_);
  }

 private:
  Snapshot library_;
  const PlistPlaylist& playlist_;
};

class PlistPlaylistCollection : public LibraryPlaylistCollection {
 public:
  explicit PlistPlaylistCollection(Snapshot library) : library_(std::move(library)) {}

  // The whole-library playlist is one of these entries, in the order the file lists it.
  int Count() override { return static_cast<int>(library_->playlists.size()); }
  std::unique_ptr<LibraryPlaylist> Item(int index) override {
    checkIndex(index, library_->playlists.size(), "playlist");
    return std::make_unique<PlistPlaylistItem>(library_, library_->playlists[index - 1]);
  }

 private:
  Snapshot library_;
};

// An exported file holds one source: the operator's own library.
class PlistSource : public LibrarySource {
 public:
  explicit PlistSource(Snapshot library) : library_(std::move(library)) {}

  std::unique_ptr<LibraryPlaylistCollection> Playlists() override {
    return std::make_unique<PlistPlaylistCollection>(library_);
  }

 private:
  Snapshot library_;
};

class PlistSourceCollection : public LibrarySourceCollection {
 public:
  explicit PlistSourceCollection(Snapshot library) : library_(std::move(library)) {}

  std::unique_ptr<LibrarySource> Item(int index) override {
    // A count of 1 means only index 1 is accepted.
    checkIndex(index, 1, "source");
    return std::make_unique<PlistSource>(library_);
  }

 private:
  Snapshot library_;
};

// What tells a rewritten file from the one read last: music managers rewrite the export in
// place or replace it, so the inode, the size and the modification time together.
struct FileStamp {
  dev_t device;
  ino_t inode;
  off_t size;
  time_t seconds;
  long nanoseconds;
  // The defaulted comparison checks every field, so any change in identity, size or modification
  // time counts as a new file.
  bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> stampOf(const std::string& path) {
  struct stat info {};
  // A file that cannot be stat'ed has no stamp. If it was read before, the stamps now differ, and
  // Sources() calls read(), which throws.
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileStamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec,
                   info.st_mtim.tv_nsec};
}

class PlistMusicLibrary : public MusicLibrary {
 public:
  explicit PlistMusicLibrary(std::string path) : path_(std::move(path)) { read(); }

  std::unique_ptr<LibrarySourceCollection> Sources() override {
    // Comparing the optionals also catches a stamp going from present to absent or the other way.
    if (stampOf(path_) != stamp_) read();
    return std::make_unique<PlistSourceCollection>(library_);
  }

 private:
  // On failure the last good reading stays, and the next walk tries the file again.
  void read() {
    // The stamp is taken before parsing. A rewrite that happens during the parse then leaves a
    // newer stamp on disk, and the next Sources() reads the file again.
    const std::optional<FileStamp> stamp = stampOf(path_);
    // readPlistLibrary throws before library_ or stamp_ is replaced.
    library_ = std::make_shared<const PlistLibrary>(readPlistLibrary(path_));
    stamp_ = stamp;
  }

  std::string path_;
  std::optional<FileStamp> stamp_;
  Snapshot library_;
};

std::string findLibraryFile() {
  // A non-empty value is used as it stands, without checking that the file exists. Opening it
  // reports any problem.
  if (const char* named = std::getenv("TOLLMERE_LIBRARY"); named && *named) return named;
  // Tried in this order, relative to the music folder. The first one that is a regular file wins.
  static const char* const kPlaces[] = {
      "iTunes/iTunes Music Library.xml", "iTunes/iTunes Library.xml", "Music/Library.xml",
      "iTunes Music Library.xml",        "iTunes Library.xml",        "Library.xml",
  };
  const QDir music(QStandardPaths::writableLocation(QStandardPaths::MusicLocation));
  for (const char* place : kPlaces) {
    const QString path = music.filePath(QString::fromUtf8(place));
    // encodeName gives the path in the local file-name encoding that stat and fopen expect.
    if (QFileInfo(path).isFile()) return QFile::encodeName(path).toStdString();
  }
  throw Exception("No exported music library was found in \"" + music.path().toStdString() +
                  "\"; TOLLMERE_LIBRARY can name one");
}

}  // namespace

// The constructor parses the file at once, so a missing or malformed file throws from this call.
std::unique_ptr<MusicLibrary> openPlistMusicLibrary(const std::string& path) {
  return std::make_unique<PlistMusicLibrary>(path);
}

std::unique_ptr<MusicLibrary> connectMusicLibrary() {
  return openPlistMusicLibrary(findLibraryFile());
}
