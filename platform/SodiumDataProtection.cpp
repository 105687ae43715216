/*
 * Seals strings with XChaCha20-Poly1305 under a per-user key and stores them as the mark followed
 * by base64 text. unprotect reverses this and throws DataProtectionError on foreign, damaged or
 * wrongly keyed input. The key comes from loadOrCreateUserKey on a detached thread. keyReady
 * starts that fetch and returns a future, which finishes when the thread ends, with or without a
 * key. KeyFetch is shared by the object and the thread, so either may finish first. protect waits
 * only kKeyStoreWait for the key before turning to the key file, while unprotect waits as long as
 * the fetch takes.
 */
#include <gio/gio.h>
#include <sodium.h>

#include <QPromise>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "platform/DataProtection.h"
#include "platform/UserKey.h"

namespace {

// Marks the protected form; base64 never holds ':' or '-', so no encoded text starts like it.
constexpr std::string_view kMark = "tollmere-sealed-v1:";
// The sealed bytes are laid out as nonce, then ciphertext, then tag, so they are always nonce plus
// tag longer than the plain text.
constexpr size_t kNonceLength = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr size_t kTagLength = crypto_aead_xchacha20poly1305_ietf_ABYTES;
static_assert(crypto_aead_xchacha20poly1305_ietf_KEYBYTES == kUserKeyLength);

const unsigned char* bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// The fetch of the user's key, shared with the thread that runs it: that thread may outlive the
// protection object, blocked in a key store that never answers.
struct KeyFetch {
  // The cancellable is owned here and released in the destructor.
  KeyFetch() : cancellable(g_cancellable_new()) {}
  ~KeyFetch() {
    // Wipes the key before its memory is freed.
    if (key) sodium_memzero(key->data(), key->size());
    g_object_unref(cancellable);
  }

  GCancellable* const cancellable;
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;  // guarded by mutex, as are key and error
  std::optional<std::string> key;
  std::string error;
};

// XChaCha20-Poly1305 with a random nonce, the mark bound in as associated data.
class SodiumDataProtection final : public DataProtection {
 public:
  ~SodiumDataProtection() override {
    // Cancelling lets a fetch blocked in the key store return. The thread's own shared pointer
    // keeps KeyFetch alive until then.
    if (fetch_) g_cancellable_cancel(fetch_->cancellable);
    if (key_) sodium_memzero(key_->data(), key_->size());
  }

  QFuture<void> keyReady() override {
    // The future finishes when the fetch thread does, whether or not a key came back.
    startFetch();
    return ready_;
  }

  std::string protect(const std::string& plain) override {
    const std::string& key = userKey(kKeyStoreWait);
    std::string sealed(kNonceLength + plain.size() + kTagLength, '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    // A fresh random nonce is made for every call. It is stored in front of the ciphertext, so
    // unprotect can read it back.
    randombytes_buf(out, kNonceLength);
    unsigned long long sealedLength = 0;
    // The mark is bound in as associated data, so a text under any other prefix fails the tag
    // check.
    crypto_aead_xchacha20poly1305_ietf_encrypt(out + kNonceLength, &sealedLength, bytes(plain),
                                               plain.size(), bytes(kMark), kMark.size(),
                                               nullptr, out, bytes(key));
    // The encoded length counts a terminating NUL, which the resize below strips. For example, 10
    // plain bytes seal to 24 + 10 + 16 = 50 bytes, which encode to 68 characters.
    std::string text(sodium_base64_encoded_len(sealed.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), out, sealed.size(), sodium_base64_VARIANT_ORIGINAL);
    text.resize(std::strlen(text.c_str()));
    return std::string(kMark) + text;
  }

  bool isProtected(const std::string& stored) const override { return stored.starts_with(kMark); }

  std::string unprotect(const std::string& stored) override {
    if (!isProtected(stored)) throw DataProtectionError("The text is not in the protected form");
    const std::string_view text = std::string_view(stored).substr(kMark.size());
    // Decoded bytes are never more than the text's length, so this buffer is large enough.
    std::string sealed(text.size(), '\0');
    size_t sealedLength = 0;
    const char* end = nullptr;
    // Trailing characters that are not base64, or a result too short to hold a nonce and a tag,
    // count as damage.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(sealed.data()), sealed.size(), text.data(),
                          text.size(), nullptr, &sealedLength, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size() || sealedLength < kNonceLength + kTagLength) {
      throw DataProtectionError("The protected text is damaged");
    }
    // Waits for the fetch with no time limit.
    const std::string& key = userKey(std::nullopt);
    const auto* in = bytes(sealed);
    // For example, 50 sealed bytes give 50 - 24 - 16 = 10 plain bytes.
    std::string plain(sealedLength - kNonceLength - kTagLength, '\0');
    unsigned long long plainLength = 0;
    // A tag mismatch means a different key or altered bytes; the two cases are not told apart.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(plain.data()), &plainLength, nullptr, in + kNonceLength,
            sealedLength - kNonceLength, bytes(kMark), kMark.size(), in,
            bytes(key)) != 0) {
      throw DataProtectionError("The protected text cannot be read with this user's key");
    }
    return plain;
  }

 private:
  void startFetch() {
    // Each object starts one fetch at most, and every later call reuses it.
    if (fetch_) return;
    fetch_ = std::make_shared<KeyFetch>();
    QPromise<void> promise;
    promise.start();
    ready_ = promise.future();
    // The thread holds its own reference to KeyFetch and is detached, so destroying the object
    // never waits on it.
    std::thread([fetch = fetch_, promise = std::move(promise)]() mutable {
      std::optional<std::string> key;
      std::string error;
      try {
        key = loadOrCreateUserKey(fetch->cancellable);
      } catch (const DataProtectionError& e) {
        // Only DataProtectionError is turned into a stored error message.
        error = e.what();
      }
      {
        const std::lock_guard lock(fetch->mutex);
        fetch->key = std::move(key);
        fetch->error = std::move(error);
        // All three fields are set under the mutex, so a waiter sees either none or all of them.
        fetch->finished = true;
      }
      fetch->done.notify_all();
      // The future finishes after the result is stored, including on failure.
      promise.finish();
    }).detach();
  }

  // The fetched key; with `patience`, the key file's once the fetch has taken that long.
  const std::string& userKey(std::optional<std::chrono::milliseconds> patience) {
    // Once a key is cached, it is returned without touching the fetch.
    if (key_) return *key_;
    startFetch();
    std::unique_lock lock(fetch_->mutex);
    const auto finished = [this] { return fetch_->finished; };
    if (!patience) {
      fetch_->done.wait(lock, finished);
    } else if (!fetch_->done.wait_for(lock, *patience, finished)) {
      lock.unlock();
      key_ = loadOrCreateKeyFile();
      return *key_;
    }
    // A fetch that ended without a key throws the message that it stored.
    if (!fetch_->key) throw DataProtectionError(fetch_->error);
    key_ = fetch_->key;
    return *key_;
  }

  std::shared_ptr<KeyFetch> fetch_;
  QFuture<void> ready_;
  std::optional<std::string> key_;
};

}  // namespace

std::unique_ptr<DataProtection> createDataProtection() {
  return std::make_unique<SodiumDataProtection>();
}
