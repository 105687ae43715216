#pragma once

#include <memory>
#include <string>

#include "platform/Exception.h"

// The music library the import window reads: the operator's library of a music manager, walked
// from the application object down to one track. Collections count from 1 to Count(); an index
// outside that range throws. Every call may throw an Exception (for example when the library can
// no longer be read); texts are UTF-8. Objects handed out stay valid on their own: they keep the
// state of the library they were fetched from, even after it has been read again.
// Abstract so that the window can be built and tested without a particular library behind it.

/// A track that is a file: the values of one row of the import window.
class LibraryFileTrack {
 public:
  LibraryFileTrack() = default;
  LibraryFileTrack(const LibraryFileTrack&) = delete;
  LibraryFileTrack& operator=(const LibraryFileTrack&) = delete;
  virtual ~LibraryFileTrack() = default;

  /// The track's position in the playlist it was fetched from, counting from 1.
  virtual int Index() = 0;
  virtual std::string Name() = 0;
  virtual std::string Artist() = 0;
  /// The length as "m:ss", or "h:mm:ss" from one hour; empty when the library does not know it.
  virtual std::string Time() = 0;
  /// The local path of the file; empty when the library names none.
  virtual std::string Location() = 0;
};

class LibraryTrack {
 public:
  LibraryTrack() = default;
  LibraryTrack(const LibraryTrack&) = delete;
  LibraryTrack& operator=(const LibraryTrack&) = delete;
  virtual ~LibraryTrack() = default;

  /// The same track as a file track. Throws Exception("Interface not supported") when the track
  /// is not a file (a stream URL or a remote track).
  virtual std::unique_ptr<LibraryFileTrack> asFileTrack() = 0;
};

class LibraryTrackCollection {
 public:
  LibraryTrackCollection() = default;
  LibraryTrackCollection(const LibraryTrackCollection&) = delete;
  LibraryTrackCollection& operator=(const LibraryTrackCollection&) = delete;
  virtual ~LibraryTrackCollection() = default;

  virtual int Count() = 0;
  /// Track `index` in playlist order, 1 to Count().
  virtual std::unique_ptr<LibraryTrack> Item(int index) = 0;
};

class LibraryPlaylist {
 public:
  LibraryPlaylist() = default;
  LibraryPlaylist(const LibraryPlaylist&) = delete;
  LibraryPlaylist& operator=(const LibraryPlaylist&) = delete;
  virtual ~LibraryPlaylist() = default;

  virtual std::string Name() = 0;
  virtual std::unique_ptr<LibraryTrackCollection> Tracks() = 0;
};

class LibraryPlaylistCollection {
 public:
  LibraryPlaylistCollection() = default;
  LibraryPlaylistCollection(const LibraryPlaylistCollection&) = delete;
  LibraryPlaylistCollection& operator=(const LibraryPlaylistCollection&) = delete;
  virtual ~LibraryPlaylistCollection() = default;

  virtual int Count() = 0;
  /// Playlist `index` in the library's order, 1 to Count(); the whole-library playlist included.
  virtual std::unique_ptr<LibraryPlaylist> Item(int index) = 0;
};

class LibrarySource {
 public:
  LibrarySource() = default;
  LibrarySource(const LibrarySource&) = delete;
  LibrarySource& operator=(const LibrarySource&) = delete;
  virtual ~LibrarySource() = default;

  virtual std::unique_ptr<LibraryPlaylistCollection> Playlists() = 0;
};

class LibrarySourceCollection {
 public:
  LibrarySourceCollection() = default;
  LibrarySourceCollection(const LibrarySourceCollection&) = delete;
  LibrarySourceCollection& operator=(const LibrarySourceCollection&) = delete;
  virtual ~LibrarySourceCollection() = default;

  /// Source `index`, from 1; source 1 is the operator's own library.
  virtual std::unique_ptr<LibrarySource> Item(int index) = 0;
};

/// The application object: the connection to the library, held for the whole run.
class MusicLibrary {
 public:
  MusicLibrary() = default;
  MusicLibrary(const MusicLibrary&) = delete;
  MusicLibrary& operator=(const MusicLibrary&) = delete;
  virtual ~MusicLibrary() = default;

  /// The library's sources as they are now: each walk that starts here sees the current library.
  virtual std::unique_ptr<LibrarySourceCollection> Sources() = 0;
};

/// The library exported by a music manager as a property-list XML file ("iTunes Music
/// Library.xml", "iTunes Library.xml", "Library.xml") at `path`. Reads it at once and throws when
/// it is missing, unreadable or not such a library. Sources() reads the file again whenever it has
/// changed since the last reading, and throws when it can no longer be read.
std::unique_ptr<MusicLibrary> openPlistMusicLibrary(const std::string& path);

/// The operator's library: the file named by the environment variable TOLLMERE_LIBRARY when it is
/// set and not empty, else the first exported library file found in the usual places under the
/// user's music folder. Throws when there is none or it cannot be read.
std::unique_ptr<MusicLibrary> connectMusicLibrary();
