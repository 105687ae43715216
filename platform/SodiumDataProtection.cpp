#include <sodium.h>

#include <cstring>
#include <optional>
#include <string_view>

#include "platform/DataProtection.h"
#include "platform/UserKey.h"

namespace {

// Marks the protected form; base64 never holds ':' or '-', so no encoded text starts like it.
constexpr std::string_view kMark = "tollmere-sealed-v1:";
constexpr size_t kNonceLength = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr size_t kTagLength = crypto_aead_xchacha20poly1305_ietf_ABYTES;
static_assert(crypto_aead_xchacha20poly1305_ietf_KEYBYTES == kUserKeyLength);

const unsigned char* bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// XChaCha20-Poly1305 with a random nonce, the mark bound in as associated data.
class SodiumDataProtection final : public DataProtection {
 public:
  ~SodiumDataProtection() override {
    if (key_) sodium_memzero(key_->data(), key_->size());
  }

  std::string protect(const std::string& plain) override {
    const std::string& key = userKey();
    std::string sealed(kNonceLength + plain.size() + kTagLength, '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    randombytes_buf(out, kNonceLength);
    unsigned long long sealedLength = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(out + kNonceLength, &sealedLength, bytes(plain),
                                               plain.size(), bytes(kMark), kMark.size(),
                                               nullptr, out, bytes(key));
    std::string text(sodium_base64_encoded_len(sealed.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), out, sealed.size(), sodium_base64_VARIANT_ORIGINAL);
    text.resize(std::strlen(text.c_str()));
    return std::string(kMark) + text;
  }

  bool isProtected(const std::string& stored) const override { return stored.starts_with(kMark); }

  std::string unprotect(const std::string& stored) override {
    if (!isProtected(stored)) throw DataProtectionError("The text is not in the protected form");
    const std::string_view text = std::string_view(stored).substr(kMark.size());
    std::string sealed(text.size(), '\0');
    size_t sealedLength = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(sealed.data()), sealed.size(), text.data(),
                          text.size(), nullptr, &sealedLength, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size() || sealedLength < kNonceLength + kTagLength) {
      throw DataProtectionError("The protected text is damaged");
    }
    const std::string& key = userKey();
    const auto* in = bytes(sealed);
    std::string plain(sealedLength - kNonceLength - kTagLength, '\0');
    unsigned long long plainLength = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(plain.data()), &plainLength, nullptr, in + kNonceLength,
            sealedLength - kNonceLength, bytes(kMark), kMark.size(), in,
            bytes(key)) != 0) {
      throw DataProtectionError("The protected text cannot be read with this user's key");
    }
    return plain;
  }

 private:
  const std::string& userKey() {
    if (!key_) key_ = loadOrCreateUserKey();
    return *key_;
  }

  std::optional<std::string> key_;
};

}  // namespace

std::unique_ptr<DataProtection> createDataProtection() {
  return std::make_unique<SodiumDataProtection>();
}
