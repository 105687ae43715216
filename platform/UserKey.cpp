/*
 * Finds or makes the user's protection key of kUserKeyLength bytes. loadOrCreateUserKey tries the
 * base64 key file under the data folder first, then an item in the Secret Service found by its
 * purpose attribute. Failing both, it stores a fresh random key in the Secret Service, and it
 * falls back to a new key file when the service is missing, locked or refuses. loadOrCreateKeyFile
 * uses the file alone. Both start libsodium first, and their failures surface as
 * DataProtectionError.
 */
#include "platform/UserKey.h"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/DataProtection.h"

namespace {

constexpr char kAttribute[] = "purpose";
constexpr char kAttributeValue[] = "report-password";
constexpr char kLabel[] = "Tollmere report password key";

// Lookup and store share this one static schema, so both match items by the single string
// attribute kAttribute.
const SecretSchema* keySchema() {
  static const SecretSchema schema = {
      "org.tollmere.ProtectionKey",
      SECRET_SCHEMA_NONE,
      {{kAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

std::string toBase64(const std::string& bytes) {
  // The encoded length counts a trailing NUL, so the text is cut back to the C string afterwards;
  // a 32-byte key gives 45, then 44 characters.
  std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(std::strlen(text.c_str()));
  return text;
}

// The key from its base64 text; nullopt when the text is not a key.
std::optional<std::string> keyFromBase64(const std::string& text) {
  std::string key(kUserKeyLength, '\0');
  size_t length = 0;
  const char* end = nullptr;
  // A newline is skipped, so a key file's trailing newline passes; the decode must fill exactly
  // kUserKeyLength bytes and consume the whole text, so extra characters reject it.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(key.data()), key.size(), text.data(),
                        text.size(), "\n", &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      length != kUserKeyLength || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return key;
}

std::string newKey() {
  std::string key(kUserKeyLength, '\0');
  randombytes_buf(key.data(), key.size());
  return key;
}

std::string keyFolder() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is passed over for HOME, and a relative HOME throws.
  if (dataHome != nullptr && dataHome[0] == '/') return std::string(dataHome) + "/tollmere";
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') throw DataProtectionError("No home folder to keep the key in");
  return std::string(home) + "/.local/share/tollmere";
}

// Makes `path` and any missing parents, each new one private to the user.
void makeFolders(const std::string& path) {
  // The search starts at index 1 to skip the leading slash; for /a/b it makes /a, then /a/b on the
  // last pass, where find gives npos and substr takes the whole path.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      throw DataProtectionError("Cannot make the key folder " + part + ": " + std::strerror(errno));
    }
    if (slash == std::string::npos) return;
  }
}

std::optional<std::string> readKeyFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw DataProtectionError("Cannot read the key file " + path + ": " + std::strerror(errno));
  }
  // Reads one chunk of at most 256 bytes; a read error or an empty file leaves empty text, which
  // is then reported as damaged.
  std::string text(256, '\0');
  const ssize_t length = ::read(fd, text.data(), text.size());
  ::close(fd);
  text.resize(length > 0 ? static_cast<size_t>(length) : 0);
  std::optional<std::string> key = keyFromBase64(text);
  if (!key) throw DataProtectionError("The key file " + path + " is damaged");
  return key;
}

// Writes a new key file whole under a temporary name and links it into place, so that a key
// file is never seen half written and a key made meanwhile by another run is kept.
std::string createKeyFile(const std::string& folder, const std::string& path) {
  makeFolders(folder);
  std::string temporary = folder + "/key.XXXXXX";
  const int fd = ::mkstemp(temporary.data());  // mode 0600
  if (fd < 0) throw DataProtectionError("Cannot write the key file in " + folder + ": " + std::strerror(errno));
  const std::string key = newKey();
  const std::string text = toBase64(key) + "\n";
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                       ::fsync(fd) == 0;
  ::close(fd);
  // link fails with EEXIST rather than replace a key file that another run placed first.
  const bool linked = written && ::link(temporary.c_str(), path.c_str()) == 0;
  // errno is saved here because unlink can change it.
  const int linkError = errno;
  ::unlink(temporary.c_str());
  if (linked) return key;
  // Only a clean write that lost the race to EEXIST reads back the other run's key and returns it
  // in place of the fresh one.
  if (written && linkError == EEXIST) {
    if (std::optional<std::string> existing = readKeyFile(path)) return *existing;
  }
  throw DataProtectionError("Cannot write the key file " + path);
}

enum class Answer { kFound, kNone, kNoService };

void throwWhenCancelled(GCancellable* cancellable) {
  if (g_cancellable_is_cancelled(cancellable)) throw DataProtectionError("The key was no longer wanted");
}

// Looks the key up, asking the user to unlock it when needed. A key that stays locked counts as
// no service: a new key stored over it would make what it protected unreadable for good.
Answer lookUpSecretServiceKey(std::string& key, GCancellable* cancellable) {
  GError* error = nullptr;
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>(kAttribute), const_cast<char*>(kAttributeValue));
  // One blocking call asks the service to unlock matching items and load their secrets.
  const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
  GList* items =
      secret_service_search_sync(nullptr, keySchema(), attributes, flags, cancellable, &error);
  g_hash_table_unref(attributes);
  // Any search error counts as no service, unless it came from cancelling, which throws instead.
  if (error != nullptr) {
    g_error_free(error);
    throwWhenCancelled(cancellable);
    return Answer::kNoService;
  }
  if (items == nullptr) return Answer::kNone;
  SecretValue* value = secret_item_get_secret(static_cast<SecretItem*>(items->data));
  const char* text = value != nullptr ? secret_value_get_text(value) : nullptr;
  std::optional<std::string> found;
  if (text != nullptr) found = keyFromBase64(text);
  // The value and the list are released before the returns below, so every exit frees them.
  if (value != nullptr) secret_value_unref(value);
  g_list_free_full(items, g_object_unref);
  if (text == nullptr) return Answer::kNoService;
  if (!found) throw DataProtectionError("The key in the Secret Service is damaged");
  key = std::move(*found);
  return Answer::kFound;
}

bool storeSecretServiceKey(const std::string& key, GCancellable* cancellable) {
  GError* error = nullptr;
  const std::string text = toBase64(key);
  const gboolean stored =
      secret_password_store_sync(keySchema(), SECRET_COLLECTION_DEFAULT, kLabel, text.c_str(),
                                 cancellable, &error, kAttribute, kAttributeValue, nullptr);
  if (error != nullptr) g_error_free(error);
  // Cancellation is checked after the call, so a cancelled store throws instead of falling back to
  // a key file.
  throwWhenCancelled(cancellable);
  return stored;
}

void startSodium() {
  if (sodium_init() < 0) throw DataProtectionError("The encryption library cannot start");
}

}  // namespace

std::string loadOrCreateUserKey(GCancellable* cancellable) {
  startSodium();
  const std::string folder = keyFolder();
  const std::string path = folder + "/key";
  // An existing key file wins over the Secret Service, so a user who once fell back to the file
  // keeps that key.
  if (std::optional<std::string> key = readKeyFile(path)) return *key;
  std::string key;
  switch (lookUpSecretServiceKey(key, cancellable)) {
    case Answer::kFound:
      return key;
    case Answer::kNone:
      key = newKey();
      // A refused store falls through to the key file, which gets another new key; the one made
      // here is dropped.
      if (storeSecretServiceKey(key, cancellable)) return key;
      break;
    case Answer::kNoService:
      break;
  }
  return createKeyFile(folder, path);
}

std::string loadOrCreateKeyFile() {
  startSodium();
  const std::string folder = keyFolder();
  const std::string path = folder + "/key";
  if (std::optional<std::string> key = readKeyFile(path)) return *key;
  return createKeyFile(folder, path);
}
