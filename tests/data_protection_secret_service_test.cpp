#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <sodium.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/DataProtection.h"

namespace {

namespace fs = std::filesystem;

// Runs only inside the private keyring session that data_protection_secret_service.sh sets up.
class DataProtectionSecretService : public testing::Test {
 protected:
  void SetUp() override {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (std::getenv("TOLLMERE_SECRET_SERVICE_TEST") == nullptr || dataHome == nullptr) {
      GTEST_SKIP() << "needs data_protection_secret_service.sh";
    }
    sessionDataHome_ = dataHome;
  }
  void TearDown() override { setenv("XDG_DATA_HOME", sessionDataHome_.c_str(), 1); }

  // A fresh $XDG_DATA_HOME, so that only the Secret Service is shared between its users.
  fs::path useDataHome(const std::string& name) {
    const fs::path folder = sessionDataHome_ / ("case-" + name);
    fs::create_directories(folder);
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    return folder;
  }

  fs::path sessionDataHome_;
};

TEST_F(DataProtectionSecretService, KeepsTheKeyInTheSecretService) {
  const fs::path first = useDataHome("first");
  const std::string stored = createDataProtection()->protect("パスワード & more");
  EXPECT_FALSE(fs::exists(first / "tollmere" / "key"));

  // Another data folder of the same user finds the same key through the Secret Service.
  useDataHome("second");
  EXPECT_EQ(createDataProtection()->unprotect(stored), "パスワード & more");

  GError* error = nullptr;
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("purpose"), const_cast<char*>("report-password"));
  GList* items = secret_service_search_sync(nullptr, nullptr, attributes,
                                            SECRET_SEARCH_ALL, nullptr, &error);
  g_hash_table_unref(attributes);
  ASSERT_EQ(error, nullptr) << error->message;
  EXPECT_EQ(g_list_length(items), 1u);
  g_list_free_full(items, g_object_unref);
}

TEST_F(DataProtectionSecretService, AnExistingKeyFileIsPreferred) {
  const fs::path withFile = useDataHome("with-file");
  fs::create_directories(withFile / "tollmere");
  // A key file left by a run that had no Secret Service.
  std::ofstream(withFile / "tollmere" / "key") << "MTIzNDU2Nzg5MDEyMzQ1Njc4OTAxMjM0NTY3ODkwMTI=\n";
  const std::string stored = createDataProtection()->protect("secret");
  EXPECT_EQ(createDataProtection()->unprotect(stored), "secret");

  useDataHome("without-file");
  EXPECT_THROW(createDataProtection()->unprotect(stored), DataProtectionError);
}

}  // namespace
