// libFuzzer target for the exported-library reader. The input is the export file's bytes; the
// target opens it as the import window does and walks every playlist and track. Properties: the
// reader either throws an Exception or hands out a library whose every track can be shown.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/MusicLibrary.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

/// One file for the whole run, rewritten for each input and removed at exit.
class ExportFile {
 public:
  ExportFile() {
    const char* folder = std::getenv("TMPDIR");
    path_ = std::string(folder && *folder ? folder : "/tmp") + "/fuzz_plist_XXXXXX";
    const int fd = ::mkstemp(path_.data());
    if (fd < 0) std::abort();
    ::close(fd);
  }
  ~ExportFile() { ::unlink(path_.c_str()); }
  ExportFile(const ExportFile&) = delete;
  ExportFile& operator=(const ExportFile&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

const std::string& exportPath() {
  static const ExportFile file;
  return file.path();
}

void walk(MusicLibrary& library) {
  const auto source = library.Sources()->Item(1);
  const auto playlists = source->Playlists();
  const int playlistCount = playlists->Count();
  check(playlistCount >= 0);
  for (int p = 1; p <= playlistCount; ++p) {
    const auto playlist = playlists->Item(p);
    playlist->Name();
    const auto tracks = playlist->Tracks();
    const int trackCount = tracks->Count();
    check(trackCount >= 0);
    for (int t = 1; t <= trackCount; ++t) {
      std::unique_ptr<LibraryFileTrack> file;
      try {
        file = tracks->Item(t)->asFileTrack();
      } catch (const Exception&) {
        continue;  // not a file
      }
      check(file->Index() == t);
      file->Name();
      file->Artist();
      const std::string time = file->Time();
      check(time.empty() || time.find(':') != std::string::npos);
      file->Location();
    }
    // Indexes outside 1..Count() throw rather than read past the list.
    for (const int outside : {0, trackCount + 1}) {
      try {
        tracks->Item(outside);
        std::abort();
      } catch (const Exception&) {
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = exportPath();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  if (std::fclose(file) != 0) std::abort();

  std::unique_ptr<MusicLibrary> library;
  try {
    library = openPlistMusicLibrary(path);
  } catch (const Exception&) {
    return 0;
  }
  walk(*library);
  return 0;
}
