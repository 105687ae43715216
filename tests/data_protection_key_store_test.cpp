// The protection against a Secret Service that never answers, on a private session bus
// (private_session_bus.sh) where the test starts the stand-in itself.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/DataProtection.h"
#include "tests/SilentService.h"

namespace {

class DataProtectionKeyStore : public testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
      GTEST_SKIP() << "needs a private session bus: run under private_session_bus.sh";
    setenv("XDG_DATA_HOME", qPrintable(dataHome_.path()), 1);
  }

  std::string keyFile() const { return dataHome_.filePath("tollmere/key").toStdString(); }

  QTemporaryDir dataHome_;
};

TEST_F(DataProtectionKeyStore, ASilentSecretServiceHoldsProtectNoLongerThanItsWait) {
  SilentService secrets({"org.freedesktop.secrets"});
  ASSERT_TRUE(secrets.ready());
  auto protection = createDataProtection();
  QElapsedTimer clock;
  clock.start();
  const QFuture<void> ready = protection->keyReady();
  EXPECT_LT(clock.elapsed(), 1000) << "keyReady() waited for the key";
  QThread::msleep(500);
  EXPECT_FALSE(ready.isFinished());

  clock.restart();
  const std::string stored = protection->protect("secret");
  const auto waited = std::chrono::milliseconds(clock.elapsed());
  // The bus gives up on a call after 25 s; the protection must not wait for that.
  EXPECT_LT(waited, DataProtection::kKeyStoreWait + std::chrono::seconds(10));
  EXPECT_TRUE(protection->isProtected(stored));
  struct stat info {};
  ASSERT_EQ(stat(keyFile().c_str(), &info), 0) << "no key file";
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  // The next run takes the key file without asking the Secret Service.
  auto next = createDataProtection();
  next->keyReady().waitForFinished();
  EXPECT_EQ(next->unprotect(stored), "secret");
  // Going away does not wait for the first one's fetch, still held by the silent service.
  protection.reset();
}

}  // namespace
