/*
 * Parses a property-list library export in one streaming pass with expat. A stack of Frames
 * follows the open dict and array elements. Each frame's Role comes from its parent's role and
 * key, and the content of an Ignored container is skipped. Only the text of wanted leaf values is
 * buffered and stored. Tracks are appended as they close and indexed by their Track ID key.
 * Playlist items are first collected as raw IDs, then resolved to track positions after the whole
 * file has been read. Problems inside expat's callbacks only stop the parser, and read() then
 * throws them.
 */
#include <expat.h>
#include <strings.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "platform/Exception.h"
#include "platform/PlistMusicLibraryData.h"

namespace {

// Expat rather than Qt's stream reader: a library of 50,000 tracks is some 90 MB of XML, and
// expat reads it in well under half the time.

constexpr size_t kChunk = 1 << 18;

// What a dict or array of the export stands for; everything under an Ignored one is skipped.
enum class Role { Plist, Root, Tracks, Track, Playlists, Playlist, Items, Item, Ignored };

// One frame per open dict or array. In a dict, key keeps the latest key read, which names the
// value that follows.
struct Frame {
  Frame(Role role, bool isDict) : role(role), isDict(isDict) {}
  Role role;
  bool isDict;
  bool keyPending = false;  ///< a dict's key has been read and its value not yet
  std::string key;
};

// Only these value types are ever captured. Any other element in a value's place is consumed as a
// leaf and not kept.
bool isLeafValue(std::string_view name) {
  return name == "string" || name == "integer" || name == "real" || name == "date" ||
         name == "data" || name == "true" || name == "false";
}

// Trims surrounding whitespace, then rejects empty text, trailing junk and out-of-range numbers: "
// 42\n" gives 42, while "12a" and "" give nullopt.
std::optional<std::int64_t> integer(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Exports give the kind as "Track Type"; old ones do not, and then the location's scheme tells.
bool isFileTrack(const std::optional<std::string>& trackType, const std::string& location) {
  // When a Track Type is present it alone decides: any value other than "File" is not a file.
  // Without one, a track with an empty location or a location whose scheme is "file:" in any case
  // counts as a file.
  if (trackType) return *trackType == "File";
  return location.empty() || strncasecmp(location.c_str(), "file:", 5) == 0;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
struct ParserFree {
  void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

class Reader {
 public:
  explicit Reader(const std::string& path) : path_(path) {}

  PlistLibrary read() {
    // The unique_ptr closes the file on every way out, including the throws below.
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path_.c_str(), "rb"));
    if (!file) {
      throw Exception("The music library \"" + path_ +
                      "\" cannot be opened: " + std::strerror(errno));
    }
    // A fresh parser is created for each read, with the encoding taken from the document.
    parser_.reset(XML_ParserCreate(nullptr));
    if (!parser_) throw Exception("The music library \"" + path_ + "\" cannot be read: no memory");
    XML_SetUserData(parser_.get(), this);
    XML_SetElementHandler(parser_.get(), &Reader::onStart, &Reader::onEnd);
    XML_SetCharacterDataHandler(parser_.get(), &Reader::onText);

    bool last = false;
    while (!last) {
      // Expat hands out its own buffer, so fread fills it without a separate copy.
      void* buffer = XML_GetBuffer(parser_.get(), kChunk);
      if (!buffer) fail(XML_ErrorString(XML_GetErrorCode(parser_.get())));
      const size_t length = std::fread(buffer, 1, kChunk, file.get());
      if (std::ferror(file.get())) fail(std::strerror(errno));
      // A short read marks the final chunk. A file whose size is an exact multiple of kChunk ends
      // with one more read of 0 bytes, parsed as the final, empty chunk.
      last = length < kChunk;
      if (XML_ParseBuffer(parser_.get(), static_cast<int>(length), last) != XML_STATUS_OK) {
        // After stop(), the parser reports only that it was halted, so the reason that stop()
        // recorded is reported in its place.
        if (!problem_.empty()) fail(problem_);
        fail(XML_ErrorString(XML_GetErrorCode(parser_.get())));
      }
    }
    // A well-formed plist counts as a library only if it has a root dict and either a Tracks dict
    // or a Playlists array in it.
    if (!sawRoot_ || !sawSection_) {
      throw Exception("\"" + path_ + "\" is not an exported music library");
    }
    resolvePlaylistItems();
    return std::move(library_);
  }

 private:
  [[noreturn]] void fail(const std::string& reason) {
    // The line number is the parser's current position, which after the last chunk is the end of
    // the file.
    throw Exception("The music library \"" + path_ + "\" cannot be read: " + reason + " (line " +
                    std::to_string(XML_GetCurrentLineNumber(parser_.get())) + ")");
  }

  // Stops the parser; read() reports the problem. Exceptions must not cross expat's C frames.
  void stop(std::string problem) {
    // Only the first problem is kept. Handlers check problem_ and do nothing once it is set.
    if (problem_.empty()) problem_ = std::move(problem);
    XML_StopParser(parser_.get(), XML_FALSE);
  }

  // The user data set in read() is this Reader. These static functions only pass each call on to
  // the member that handles it.
  static void XMLCALL onStart(void* self, const XML_Char* name, const XML_Char**) {
    static_cast<Reader*>(self)->start(name);
  }
  static void XMLCALL onEnd(void* self, const XML_Char* name) {
    static_cast<Reader*>(self)->end(name);
  }
  static void XMLCALL onText(void* self, const XML_Char* text, int length) {
    auto* reader = static_cast<Reader*>(self);
    // Expat may deliver one value's text in several pieces, so they are appended. Text outside a
    // captured leaf is dropped.
    if (reader->capturing_) reader->text_.append(text, static_cast<size_t>(length));
  }

  void start(std::string_view name) {
    if (!problem_.empty()) return;
    // The first element must be plist.
    if (stack_.empty() && leafDepth_ == 0) {
      if (name != "plist") return stop("the document is not a property list");
      stack_.emplace_back(Role::Plist, false);
      return;
    }
    // Markup nested inside a key or value only deepens the count and is skipped along with the
    // value.
    if (leafDepth_ > 0) {  // markup inside a value: skipped with it
      ++leafDepth_;
      return;
    }
    Frame& parent = stack_.back();
    if (parent.isDict) {
      // In a dict, keys and values alternate. Any element other than key where a key is due stops
      // the parse.
      if (!parent.keyPending) {
        if (name != "key")
          return stop("a dict holds <" + std::string(name) + "> where a key belongs");
        beginLeaf(true);
        return;
      }
      // The key is consumed by this value but stays in parent.key, where childRole and wanted read
      // it.
      parent.keyPending = false;
    } else if (name == "key") {
      return stop("a key outside a dict");
    }
    if (name == "dict" || name == "array") {
      const bool dict = name == "dict";
      const Role role = childRole(parent, dict);
      // childRole gives Track only when the key is an integer, so the dereference in beginTrack
      // has a value.
      if (role == Role::Track) beginTrack(parent.key);
      if (role == Role::Playlist) beginPlaylist();
      // emplace_back may reallocate the stack, which leaves the parent reference dangling.
      stack_.emplace_back(role, dict);  // `parent` is not to be used after this
      return;
    }
    // For example, an <integer> under a track's "Total Time" key is captured, while a <string>
    // under any other track key is consumed without being kept.
    beginLeaf(isLeafValue(name) && wanted(parent));
  }

  void end(std::string_view name) {
    if (!problem_.empty()) return;
    // Closing markup nested inside a leaf.
    if (leafDepth_ > 1) {
      --leafDepth_;
      return;
    }
    // Closing the leaf itself. A key arms its dict for the next value. A value is stored under the
    // key already held.
    if (leafDepth_ == 1) {
      leafDepth_ = 0;
      capturing_ = false;
      Frame& parent = stack_.back();
      if (name == "key") {
        parent.key.assign(text_);
        parent.keyPending = true;
      } else {
        storeValue(parent);
      }
      return;
    }
    if (stack_.empty()) return;
    Frame frame = std::move(stack_.back());
    stack_.pop_back();
    // A dict that closes right after a key is malformed.
    if (frame.isDict && frame.keyPending) return stop("the key \"" + frame.key + "\" has no value");
    // A track is added only when its dict closes, after all of its values have been seen.
    if (frame.role == Role::Track) endTrack();
  }

  // For example, the root's "Tracks" dict becomes Tracks, and its child under key "123" becomes a
  // Track. A child under a non-numeric key is Ignored. Children of an Ignored container are
  // Ignored too, through the default case.
  Role childRole(const Frame& parent, bool dict) {
    switch (parent.role) {
      case Role::Plist:
        // Any dict directly under plist counts as the root.
        if (dict) sawRoot_ = true;
        return dict ? Role::Root : Role::Ignored;
      case Role::Root: {
        const Role role = dict && parent.key == "Tracks"       ? Role::Tracks
                          : !dict && parent.key == "Playlists" ? Role::Playlists
                                                               : Role::Ignored;
        if (role != Role::Ignored) sawSection_ = true;
        return role;
      }
      case Role::Tracks:
        return dict && integer(parent.key) ? Role::Track : Role::Ignored;
      case Role::Playlists:
        return dict ? Role::Playlist : Role::Ignored;
      case Role::Playlist:
        return !dict && parent.key == "Playlist Items" ? Role::Items : Role::Ignored;
      case Role::Items:
        return dict ? Role::Item : Role::Ignored;
      default:
        return Role::Ignored;
    }
  }

  // Only the few values the window shows are kept as text.
  static bool wanted(const Frame& parent) {
    const std::string& key = parent.key;
    switch (parent.role) {
      case Role::Track:
        return key == "Name" || key == "Artist" || key == "Total Time" || key == "Location" ||
               key == "Track Type";
      case Role::Playlist:
        return key == "Name";
      case Role::Item:
        return key == "Track ID";
      default:
        return false;
    }
  }

  void beginLeaf(bool capture) {
    leafDepth_ = 1;
    capturing_ = capture;
    text_.clear();
  }

  // A repeated key overwrites the earlier value. A Total Time that is not a non-negative integer
  // leaves the length unknown.
  void storeValue(const Frame& parent) {
    if (!wanted(parent)) return;
    const std::string& key = parent.key;
    if (parent.role == Role::Track) {
      if (key == "Name")
        track_.name = text_;
      else if (key == "Artist")
        track_.artist = text_;
      else if (key == "Location")
        track_.location = text_;
      else if (key == "Track Type")
        trackType_ = text_;
      else if (const auto ms = integer(text_); ms && *ms >= 0)
        track_.totalTimeMs = ms;
    } else if (parent.role == Role::Playlist) {
      // Playlists do not nest, so the most recently begun playlist is the one being read.
      library_.playlists.back().name = text_;
    } else if (const auto id = integer(text_)) {
      pendingItems_.back().push_back(*id);
    }
  }

  void beginTrack(const std::string& key) {
    // Resetting here keeps the values and Track Type of the previous track from carrying over.
    track_ = {};
    trackType_.reset();
    trackId_ = *integer(key);
  }

  void endTrack() {
    track_.isFile = isFileTrack(trackType_, track_.location);
    // When two tracks share an ID, both are kept, but the map points to the later one. Items
    // naming that ID resolve to it.
    trackIndex_[trackId_] = static_cast<std::uint32_t>(library_.tracks.size());
    library_.tracks.push_back(std::move(track_));
  }

  void beginPlaylist() {
    // The two vectors grow together, so pendingItems_[p] holds the items of playlists[p].
    library_.playlists.emplace_back();
    pendingItems_.emplace_back();
  }

  // Track IDs are resolved once the whole file is read, so the order of the two sections does not
  // matter. An item naming a track the export does not hold has nothing to show and is dropped.
  void resolvePlaylistItems() {
    for (size_t p = 0; p < library_.playlists.size(); ++p) {
      auto& tracks = library_.playlists[p].tracks;
      // Reserves the upper bound, since dropped items only make the list shorter.
      tracks.reserve(pendingItems_[p].size());
      for (const std::int64_t id : pendingItems_[p]) {
        const auto it = trackIndex_.find(id);
        if (it != trackIndex_.end()) tracks.push_back(it->second);
      }
    }
  }

  std::string path_;
  std::unique_ptr<XML_ParserStruct, ParserFree> parser_;
  std::string problem_;
  std::vector<Frame> stack_;
  int leafDepth_ = 0;  ///< inside a key or value element, counting nested markup
  bool capturing_ = false;
  // The text of the current leaf, valid only while capturing_ is set.
  std::string text_;
  bool sawRoot_ = false;
  bool sawSection_ = false;

  PlistTrack track_;
  std::optional<std::string> trackType_;
  std::int64_t trackId_ = 0;
  PlistLibrary library_;
  // Maps each track's ID, taken from its key in the Tracks dict, to its position in
  // library_.tracks.
  std::unordered_map<std::int64_t, std::uint32_t> trackIndex_;
  // Raw Track IDs of each playlist in file order, waiting for resolvePlaylistItems.
  std::vector<std::vector<std::int64_t>> pendingItems_;
};

}  // namespace

// A new Reader for each call, so no parse state carries over from one reading to the next.
PlistLibrary readPlistLibrary(const std::string& path) { return Reader(path).read(); }
