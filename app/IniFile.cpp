/*
 * Parses, queries, edits and writes INI text held as sections of raw lines. The constructor and
 * load turn bytes into sections_. readString and writeString both go through findSection and
 * findLine, which search from the end so that the last equal name wins. text serialises the
 * sections, and save writes that text through a temporary file renamed over the target.
 */
#include "app/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Exception.h"

namespace {

// Space, tab, CR, LF and every other control byte count as blank.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

std::string trim(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

// CP932 lead-byte ranges: a byte in them begins a two-byte character.
bool isLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Letter case folded on CP932 bytes: the trail byte of a double-byte character is left alone,
// since it may fall on an ASCII letter.
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto c = static_cast<unsigned char>(a[i]);
    // A lead byte and its trail byte must match exactly, so a trail byte that looks like 'a' never
    // matches 'A'. A lead byte in last place falls through to the single-byte comparison.
    if (isLeadByte(c) && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    const auto d = static_cast<unsigned char>(b[i]);
    const auto upper = [](unsigned char x) { return x >= 'a' && x <= 'z' ? x - 'a' + 'A' : x; };
    if (upper(c) != upper(d)) return false;
  }
  return true;
}

std::string systemError(const char* what, const std::string& path, int error) {
  return std::string(what) + " \"" + path + "\". " + std::strerror(error);
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

IniFile::IniFile(std::string_view bytes) {
  // Anything after the first zero byte is ignored. Without a zero byte, find returns npos and the
  // whole text stays.
  bytes = bytes.substr(0, bytes.find('\0'));
  Section* current = nullptr;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string line = trim(bytes.substr(start, end - start));
    // CR LF counts as one ending. A lone CR or LF also ends a line, and any empty lines this
    // produces are dropped below.
    start = end + (bytes.substr(end, 2) == "\r\n" ? 2 : 1);

    if (line.empty() || line[0] == ';') continue;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      // The name is trimmed inside the brackets: "[ Main ]" gives "Main".
      sections_.push_back({trim(std::string_view(line).substr(1, line.size() - 2)), {}});
      current = &sections_.back();
      continue;
    }
    // Lines before the first section header are dropped.
    if (current == nullptr) continue;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) {
      current->lines.push_back(line);
    } else {
      // Spaces around the first '=' are removed: " Key = v " is stored as "Key=v".
      current->lines.push_back(trim(std::string_view(line).substr(0, equals)) + "=" +
                               trim(std::string_view(line).substr(equals + 1)));
    }
  }
}

IniFile IniFile::load(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file is not an error.
    if (errno == ENOENT) return IniFile();
    throw Exception(systemError("Cannot open file", path, errno));
  }
  std::string bytes;
  char buffer[8192];
  for (;;) {
    const ssize_t length = ::read(fd, buffer, sizeof buffer);
    if (length < 0) {
      // errno is saved before close, which may change it.
      const int error = errno;
      ::close(fd);
      throw Exception(systemError("Cannot read file", path, error));
    }
    if (length == 0) break;
    bytes.append(buffer, static_cast<size_t>(length));
  }
  ::close(fd);
  return IniFile(bytes);
}

size_t IniFile::findSection(const std::string& name) const {
  for (size_t i = sections_.size(); i > 0; --i) {
    if (sameName(sections_[i - 1].name, name)) return i - 1;
  }
  return kNone;
}

size_t IniFile::findLine(const Section& section, const std::string& key) {
  for (size_t i = section.lines.size(); i > 0; --i) {
    const std::string& line = section.lines[i - 1];
    const size_t equals = line.find('=');
    if (equals != std::string::npos && sameName(std::string_view(line).substr(0, equals), key)) {
      return i - 1;
    }
  }
  return kNone;
}

std::string IniFile::readString(const std::string& section, const std::string& key,
                                const std::string& fallback) const {
  const size_t found = findSection(section);
  if (found == kNone) return fallback;
  const size_t line = findLine(sections_[found], key);
  if (line == kNone) return fallback;
  const std::string& text = sections_[found].lines[line];
  // The value is everything after the first '=': "a=b=c" reads "b=c".
  return text.substr(text.find('=') + 1);
}

void IniFile::writeString(const std::string& section, const std::string& key,
                          const std::string& value) {
  size_t found = findSection(section);
  if (found == kNone) {
    // A new section goes at the end, named exactly as passed.
    sections_.push_back({section, {}});
    found = sections_.size() - 1;
  }
  std::vector<std::string>& lines = sections_[found].lines;
  const size_t line = findLine(sections_[found], key);
  if (line == kNone) {
    lines.push_back(key + "=" + value);
  } else {
    // The line takes the key's spelling as passed, not the spelling already in the file.
    lines[line] = key + "=" + value;
  }
}

std::string IniFile::text() const {
  std::string bytes;
  for (const Section& section : sections_) {
    bytes += "[" + section.name + "]\r\n";
    for (const std::string& line : section.lines) bytes += line + "\r\n";
    bytes += "\r\n";
  }
  return bytes;
}

void IniFile::save(const std::string& path) const {
  mode_t mode = 0600;
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0) {
    // A read-only file stays as it is, although the rename below could replace it.
    if (::access(path.c_str(), W_OK) != 0) throw Exception(systemError("Cannot create file", path, errno));
    // Keeps all permission bits, including the setuid, setgid and sticky bits.
    mode = existing.st_mode & 07777;
  }
  const std::string folder = folderOf(path);
  // mkstemp fills in the XXXXXX. Putting the file beside the target keeps the rename within one
  // file system.
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) throw Exception(systemError("Cannot create file", path, errno));

  const std::string bytes = text();
  size_t written = 0;
  int error = 0;
  while (written < bytes.size()) {
    const ssize_t length = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (length < 0) {
      error = errno;
      break;
    }
    written += static_cast<size_t>(length);
  }
  // The mode is set, and the data flushed, before the rename makes the file visible under the real
  // name.
  if (error == 0 && (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    throw Exception(systemError("Cannot write file", path, error));
  }
  // Make the rename itself last through a crash.
  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // If the folder cannot be opened, nothing more is done: the new file is already in place.
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
}
